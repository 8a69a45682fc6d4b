// The social clients' JSON library: parsed as the clients parse replies, written back by its writer.
#include <cstdio>
#include <string_view>

#include "WireProbe.h"
#include "online/json/SMJSON.h"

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

}  // namespace wireprobe
