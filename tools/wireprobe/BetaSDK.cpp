// The beta-testing SDK's JSON decoder, encoder and MessagePack packer, and its description of the
// machine and the build.
#include <cstdio>

#include "WireProbe.h"
#include "betasdk/TFApplicationInformation.h"
#include "betasdk/TFInformationDictionaries.h"
#include "betasdk/TFMessagePack.h"
#include "betasdk/TrialFrameJSONDecoder.h"
#include "betasdk/TrialFrameJXDictionary.h"
#include "betasdk/TrialFrameJXSerializer.h"
#include "platform/foundation/RunLoop.h"

namespace wireprobe {

namespace {

mv::betasdk::JXRef decode(const mv::Data& input) {
    mv::Error error;
    // Through the data call: it takes an empty file as empty text, to be refused as no JSON.
    auto object = mv::betasdk::TrialFrameJSONDecoder::decoder()->objectWithData(&input, &error);
    if (!object) std::fprintf(stderr, "wireprobe: %s\n", error.localizedDescription().c_str());
    return object;
}

// The value encoded as JSON text and a newline on standard output.
int printJSON(const mv::betasdk::JXRef& object, uint32_t options) {
    mv::Error error;
    const auto text = mv::betasdk::JXCollectionSerializing().JSONStringWithOptions(options, &error, object);
    if (!text) {
        std::fprintf(stderr, "wireprobe: %s\n", error.localizedDescription().c_str());
        return kRefused;
    }
    std::fwrite(text->data(), 1, text->size(), stdout);
    std::fputc('\n', stdout);
    return kAccepted;
}

}  // namespace

int jx(const mv::Data& input) {
    const auto object = decode(input);
    return object ? printJSON(object, 0) : kRefused;
}

int msgpack(const mv::Data& input) {
    const auto object = decode(input);
    if (!object) return kRefused;
    const auto packed = mv::betasdk::TFMessagePack().convertArray(object);
    if (!packed) {
        std::fprintf(stderr, "wireprobe: the value could not be packed\n");
        return kRefused;
    }
    std::fwrite(packed->data(), 1, packed->size(), stdout);
    return kAccepted;
}

int sdkInfo() {
    mv::RunLoop::ensureApplication();  // the reachability watcher lives on the main loop
    using namespace mv::betasdk;
    const JXRef description = JKDictionaryCreate(
        {{JXString::make("device_info"), tf_make_device_information(std::nullopt)},
         {JXString::make("bundle_info"),
          tf_make_bundle_information(TFApplicationInformation::infoDictionary(), std::string())}},
        false);
    return printJSON(description, JXSerializeOptionPretty);
}

}  // namespace wireprobe
