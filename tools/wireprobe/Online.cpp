// The online services' formats: the social clients' JSON library (parsed as the clients parse
// replies, written back by its writer) and the semantic search's reply.
#include <cstdio>
#include <string_view>

#include "WireProbe.h"
#include "online/json/SMJSON.h"
#include "online/search/SemanticSearchReply.h"

namespace wireprobe {

namespace {

int refuse(const mv::SMJSON& json) {
    // The trace, innermost error first.
    for (const mv::Error& error : *json.errorTrace())
        std::fprintf(stderr, "wireprobe: JSON error %lld: %s\n", static_cast<long long>(error.code),
                     error.localizedDescription().c_str());
    return kRefused;
}

}  // namespace

int json(const mv::Data& input) {
    mv::SMJSON json;
    const auto value = json.objectWithString(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
    if (!value) return refuse(json);
    const auto text = json.stringWithObject(*value);
    if (!text) return refuse(json);
    std::fwrite(text->data(), 1, text->size(), stdout);
    std::fputc('\n', stdout);
    return kAccepted;
}

int searchReply(const mv::Data& input) {
    const auto elements = mv::ReadSemanticSearchReply(
        std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
    if (elements.empty()) {
        std::fprintf(stderr, "wireprobe: no spectral element in the reply\n");
        return kRefused;
    }
    for (const mv::SpectralElement& element : elements) {
        if (element.points == 0) {
            std::printf("0\n");
            continue;
        }
        mv::LabTriple lab{};
        mv::ConvertSpectralToLab(&element.curve, &lab);
        std::printf("%d %.2f %.2f %.2f\n", element.points, lab.L, lab.a, lab.b);
    }
    return kAccepted;
}

}  // namespace wireprobe
