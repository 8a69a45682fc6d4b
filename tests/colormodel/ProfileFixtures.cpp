#include "ProfileFixtures.h"
#include "TaggedPhotos.h"

#include "platform/foundation/Paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

namespace mv::test {

void putBE16(Data& bytes, size_t offset, uint16_t value) {
    bytes.at(offset) = uint8_t(value >> 8);
    bytes.at(offset + 1) = uint8_t(value);
}

uint32_t getBE32(const Data& bytes, size_t offset) {
    return uint32_t(bytes.at(offset)) << 24 | uint32_t(bytes.at(offset + 1)) << 16 |
           uint32_t(bytes.at(offset + 2)) << 8 | bytes.at(offset + 3);
}

std::optional<size_t> tagEntryOffset(const Data& profile, uint32_t signature) {
    const uint32_t count = getBE32(profile, 128);
    for (uint32_t i = 0; i < count; ++i)
        if (getBE32(profile, 132 + 12 * i) == signature) return 132 + 12 * i;
    return std::nullopt;
}

Data vcgtTag(uint16_t channels, uint16_t entries, uint16_t bytesPerEntry,
             const std::function<uint16_t(int, int)>& entry) {
    Data tag(18);
    putBE32(tag, 0, IccSignature("vcgt"));
    putBE16(tag, 12, channels);
    putBE16(tag, 14, entries);
    putBE16(tag, 16, bytesPerEntry);
    // Absurd counts get a short table: the tag itself need not hold what they claim.
    const size_t total = std::min<size_t>(size_t(channels) * entries, 3 * 1024);
    for (size_t i = 0; i < total; ++i) {
        const uint16_t v = entry(int(i / entries), int(i % entries));
        if (bytesPerEntry == 1) {
            tag.push_back(uint8_t(v >> 8));
        } else {
            tag.push_back(uint8_t(v >> 8));
            tag.push_back(uint8_t(v));
        }
    }
    return tag;
}

Data textDescriptionTag(const std::string& ascii) {
    Data tag(12);
    putBE32(tag, 0, IccSignature("desc"));
    putBE32(tag, 8, uint32_t(ascii.size() + 1));
    tag.insert(tag.end(), ascii.begin(), ascii.end());
    tag.push_back(0);
    tag.resize(tag.size() + 4 + 4 + 2 + 1 + 67, 0);  // no Unicode, no ScriptCode
    return tag;
}

Data textTag(const std::string& text) {
    Data tag(8);
    putBE32(tag, 0, IccSignature("text"));
    tag.insert(tag.end(), text.begin(), text.end());
    tag.push_back(0);
    return tag;
}

Data mlucTag(const char* language, const char* country, const std::u16string& text) {
    Data tag(28);
    putBE32(tag, 0, IccSignature("mluc"));
    putBE32(tag, 8, 1);
    putBE32(tag, 12, 12);
    tag[16] = uint8_t(language[0]);
    tag[17] = uint8_t(language[1]);
    tag[18] = uint8_t(country[0]);
    tag[19] = uint8_t(country[1]);
    putBE32(tag, 20, uint32_t(2 * text.size()));
    putBE32(tag, 24, 28);
    for (char16_t c : text) {
        tag.push_back(uint8_t(c >> 8));
        tag.push_back(uint8_t(c));
    }
    return tag;
}

namespace {

// The profile with one more tag-table entry of this signature at the table's end (the tags' offsets
// moved by its 12 bytes), pointing nowhere yet; gives where the entry lies.
size_t insertTableEntry(Data& bytes, uint32_t signature) {
    const uint32_t count = getBE32(bytes, 128);
    const size_t tableEnd = 132 + 12 * size_t(count);
    bytes.insert(bytes.begin() + long(tableEnd), 12, 0);
    for (uint32_t i = 0; i < count; ++i) putBE32(bytes, 132 + 12 * i + 4, getBE32(bytes, 132 + 12 * i + 4) + 12);
    putBE32(bytes, tableEnd, signature);
    putBE32(bytes, 128, count + 1);
    putBE32(bytes, 0, uint32_t(bytes.size()));
    return tableEnd;
}

}  // namespace

Data withAddedTag(const Data& profile, uint32_t signature, const Data& tag) {
    Data bytes = profile;
    const size_t entry = insertTableEntry(bytes, signature);
    bytes.resize((bytes.size() + 3) & ~size_t(3), 0);
    putBE32(bytes, entry + 4, uint32_t(bytes.size()));
    putBE32(bytes, entry + 8, uint32_t(tag.size()));
    bytes.insert(bytes.end(), tag.begin(), tag.end());
    putBE32(bytes, 0, uint32_t(bytes.size()));
    return bytes;
}

Data withSharedTag(const Data& profile, uint32_t signature, uint32_t sharedWith) {
    Data bytes = profile;
    const auto shared = tagEntryOffset(bytes, sharedWith);
    if (!shared) return bytes;
    const uint32_t offset = getBE32(bytes, *shared + 4), size = getBE32(bytes, *shared + 8);
    const size_t entry = insertTableEntry(bytes, signature);
    putBE32(bytes, entry + 4, offset + 12);
    putBE32(bytes, entry + 8, size);
    return bytes;
}

Data dictionaryTag(uint32_t nameSize, size_t filler) {
    Data tag(32, 0);
    putBE32(tag, 0, IccSignature("dict"));
    putBE32(tag, 8, 1);    // one record
    putBE32(tag, 12, 16);  // of name and value
    putBE32(tag, 16, 32);
    putBE32(tag, 20, nameSize);
    tag.resize(32 + filler, 'A');
    return tag;
}

Data makeRGBProfile(const RGBProfileRecipe& recipe) {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsSetDeviceClass(profile, cmsProfileClassSignature(recipe.deviceClass));
    std::u16string description(recipe.description.begin(), recipe.description.end());
    // Every tag is written once: Little CMS frees a replaced tag by its old type.
    std::map<uint32_t, Data> tags = {{IccSignature("desc"), mlucTag("en", "US", description)}};
    for (const auto& [signature, bytes] : recipe.rawTags) tags[signature] = bytes;
    for (const auto& [signature, bytes] : tags) {
        cmsWriteTag(profile, cmsTagSignature(signature), nullptr);
        cmsWriteRawTag(profile, cmsTagSignature(signature), bytes.data(), cmsUInt32Number(bytes.size()));
    }
    return savedProfile(profile);
}

std::filesystem::path bundleProfile(const char* name) { return pathForResource(name, "icc"); }

Data readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, const Data& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace mv::test
