// The semantic search's reply reader: both documents, the XPath queries, the curve reading and
// the colour conversion of whatever numbers arrive (no guide, so nothing is matched).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "online/search/SemanticSearchReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    mv::ParseSemanticSearchResult(body, nullptr);
    return 0;
}
