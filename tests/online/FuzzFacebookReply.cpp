// The social network's reply bodies as the requests read them: "true", "false" or JSON that may
// describe an error. An error never comes with a result, and every error is of the client's domain.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "online/facebook/FBRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<mv::Error> error;
    const mv::Value result =
        mv::FBRequest::parseJsonResponse(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (error && (!result.isNull() || error->domain != mv::kFacebookErrorDomain)) std::abort();
    if (!result.isNull() && !result.isArray() && !result.isDictionary()) std::abort();
    return 0;
}
