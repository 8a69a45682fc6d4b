// The per-document cache that makes equal texts of one document share one string object. It
// lives in the libxml2 document's _private pointer from the document's making to its release.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace mv {

using SharedString = std::shared_ptr<const std::string>;

class XMLStringCache {
public:
    static void attach(xmlDocPtr doc);
    static void detach(xmlDocPtr doc);
    // The cache of the document, or nullptr when it has none.
    static XMLStringCache* of(xmlDocPtr doc);

    SharedString stringFor(const xmlChar* utf8);

    // djb2 over the bytes read as signed 8-bit values, with 32-bit wrap-around.
    static uint32_t djb2(std::string_view bytes);

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return djb2(s); }
    };
    std::unordered_map<std::string, SharedString, Hash, std::equal_to<>> strings_;
};

}  // namespace mv
