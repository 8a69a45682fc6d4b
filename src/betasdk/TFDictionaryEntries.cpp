/*
 * Converts between lists of named entries and dictionary objects, and looks up single values by
 * type; a reference that is null or of another class reads as empty rather than failing.
 */
#include "betasdk/TFDictionaryEntries.h"

#include "betasdk/TrialFrameJXDictionary.h"

namespace mv::betasdk {

JXRef tf_make_dictionary(const TFEntries& entries, bool isMutable) {
    std::vector<std::pair<JXRef, JXRef>> members;
    for (const auto& [key, value] : entries)
        if (value) members.emplace_back(JXString::make(key), value);
    return JKDictionaryCreate(std::move(members), isMutable);
}

TFEntries tf_entries_of(const JXRef& dictionary) {
    TFEntries entries;
    if (const auto* d = dynamic_cast<const TrialFrameJXDictionary*>(dictionary.get())) {
        std::vector<JXRef> objects, keys;
        d->getObjects(&objects, &keys);
        // getObjects fills two parallel lists, so index i pairs a key with its value.
        for (size_t i = 0; i < keys.size(); ++i) entries.emplace_back(keys[i]->description(), objects[i]);
    }
    return entries;
}

std::optional<std::string> tf_text_for_key(const JXRef& dictionary, const char* key) {
    const auto* d = dynamic_cast<const TrialFrameJXDictionary*>(dictionary.get());
    const auto* text = d ? dynamic_cast<const JXString*>(d->objectForKey(key).get()) : nullptr;
    return text ? std::optional<std::string>(text->utf8()) : std::nullopt;
}

// The pointer returned does not own the number, and the local reference ends with this call. The
// caller must keep the dictionary, and the entry in it, for as long as it uses the result.
const JXNumber* tf_number_for_key(const JXRef& dictionary, const char* key) {
    const auto* d = dynamic_cast<const TrialFrameJXDictionary*>(dictionary.get());
    const JXRef value = d ? d->objectForKey(key) : nullptr;
    return value ? dynamic_cast<const JXNumber*>(value.get()) : nullptr;
}

}  // namespace mv::betasdk
