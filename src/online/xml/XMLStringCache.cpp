/*
 * Interns the texts of a document in a map hung on its _private pointer, so repeated texts return
 * the same shared string.
 */
#include "online/xml/XMLStringCache.h"

namespace mv {

void XMLStringCache::attach(xmlDocPtr doc) { doc->_private = new XMLStringCache; }

void XMLStringCache::detach(xmlDocPtr doc) {
    delete of(doc);
    doc->_private = nullptr;
}

XMLStringCache* XMLStringCache::of(xmlDocPtr doc) {
    return doc ? static_cast<XMLStringCache*>(doc->_private) : nullptr;
}

SharedString XMLStringCache::stringFor(const xmlChar* utf8) {
    const std::string_view key(reinterpret_cast<const char*>(utf8));
    // The view is looked up directly, so a hit allocates nothing.
    if (const auto it = strings_.find(key); it != strings_.end()) return it->second;
    auto string = std::make_shared<const std::string>(key);
    strings_.emplace(std::string(key), string);
    return string;
}

uint32_t XMLStringCache::djb2(std::string_view bytes) {
    uint32_t h = 5381;
    // The single byte 0xFF counts as -1: 5381 * 33 - 1 = 177572.
    for (const char c : bytes) h = h * 33 + uint32_t(int32_t(static_cast<signed char>(c)));
    return h;
}

}  // namespace mv
