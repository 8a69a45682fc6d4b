#pragma once
// Profiles made with Little CMS for the profile tests, and the byte surgery that damages them.
#include "colormodel/profile/IccProfile.h"
#include "TaggedPhotos.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace mv::test {

// A matrix-shaper RGB profile (sRGB) of the given class with an "en"/"US" description, and
// optionally extra raw tags.
struct RGBProfileRecipe {
    std::string description = "Display";
    uint32_t deviceClass = IccSignature("mntr");
    std::vector<std::pair<uint32_t, Data>> rawTags;
};
Data makeRGBProfile(const RGBProfileRecipe& recipe = {});

// The raw bytes of a 'vcgt' table tag with the given counts; entry(channel, index) gives values.
Data vcgtTag(uint16_t channels, uint16_t entries, uint16_t bytesPerEntry,
             const std::function<uint16_t(int, int)>& entry);
// A textDescription ('desc' type) tag, a 'text' tag and a multiLocalizedUnicode tag with one entry.
Data textDescriptionTag(const std::string& ascii);
Data textTag(const std::string& text);
Data mlucTag(const char* language, const char* country, const std::u16string& text);

// The profile with one more tag, added by rewriting its tag table: for signatures that Little
// CMS would not take (private ones) and for tags it must not parse.
Data withAddedTag(const Data& profile, uint32_t signature, const Data& tag);
// The profile with one more tag-table entry that shares the bytes of the tag `sharedWith`.
Data withSharedTag(const Data& profile, uint32_t signature, uint32_t sharedWith);
// A dictionary ('dict' type, as in a 'meta' tag) with one record whose name claims `nameSize`
// bytes at offset 32 of the tag, followed by `filler` bytes.
Data dictionaryTag(uint32_t nameSize, size_t filler);

// Big-endian writes into profile bytes (putBE32: TaggedPhotos.h).
void putBE16(Data& bytes, size_t offset, uint16_t value);
uint32_t getBE32(const Data& bytes, size_t offset);
// The offset of a tag's entry in the tag table, or none.
std::optional<size_t> tagEntryOffset(const Data& profile, uint32_t signature);

// The bundle's profile file of that resource name.
std::filesystem::path bundleProfile(const char* name);
Data readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const Data& bytes);

}  // namespace mv::test
