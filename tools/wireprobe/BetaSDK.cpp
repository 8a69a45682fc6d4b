// The beta-testing SDK's JSON decoder, encoder and MessagePack packer.
#include <cstdio>

#include "WireProbe.h"
#include "betasdk/TFMessagePack.h"
#include "betasdk/TrialFrameJSONDecoder.h"
#include "betasdk/TrialFrameJXSerializer.h"

namespace wireprobe {

namespace {

mv::betasdk::JXRef decode(const mv::Data& input) {
    mv::Error error;
    auto object = mv::betasdk::TrialFrameJSONDecoder::decoder()->objectWithUTF8String(input.data(), input.size(), &error);
    if (!object) std::fprintf(stderr, "wireprobe: %s\n", error.localizedDescription().c_str());
    return object;
}

}  // namespace

int jx(const mv::Data& input) {
    const auto object = decode(input);
    if (!object) return kRefused;
    mv::Error error;
    const auto text = mv::betasdk::JXCollectionSerializing().JSONStringWithOptions(0, &error, object);
    if (!text) {
        std::fprintf(stderr, "wireprobe: %s\n", error.localizedDescription().c_str());
        return kRefused;
    }
    std::fwrite(text->data(), 1, text->size(), stdout);
    std::fputc('\n', stdout);
    return kAccepted;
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

}  // namespace wireprobe
