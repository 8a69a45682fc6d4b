// ICC profiles: reading, identity, texts, dates, the video-card gamma table, saving and the
// refusal of damaged profiles.
#include "ProfileFixtures.h"

#include "colormodel/profile/CLProfile.h"
#include "platform/foundation/FileManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace mv {
namespace {

using test::makeRGBProfile;
using test::putBE32;
using test::RGBProfileRecipe;

// Each getter is held as a plain function pointer, so the loop can call it twice and compare the
// results. The signatures are four characters, so short ones carry a trailing space.
TEST(CLProfileTest, BundleHoldsTheFourDefaultsAndTheDeviceProfile) {
    struct Case {
        std::shared_ptr<CLProfile> (*get)();
        const char* colorSpace;
    } cases[] = {{CLProfile::defaultLabProfile, "Lab "},
                 {CLProfile::defaultRGBProfile, "RGB "},
                 {CLProfile::defaultCMYKProfile, "CMYK"},
                 {CLProfile::defaultGrayProfile, "GRAY"},
                 {CLProfile::defaultPhoneProfile, "RGB "}};
    for (const auto& c : cases) {
        const auto profile = c.get();
        ASSERT_TRUE(profile) << c.colorSpace;
        // IccSignature takes a reference to an array of five chars, while the table holds plain
        // pointers; the cast restores the array type. It is valid only because each string in the
        // table is exactly four characters and its terminator.
        EXPECT_EQ(profile->colorSpace(), IccSignature(*reinterpret_cast<const char(*)[5]>(c.colorSpace)));
        // Comparing two shared pointers compares addresses, so a second profile read from the same
        // bytes would fail here even though isEqual might accept it.
        EXPECT_EQ(profile, c.get()) << "read once and cached";
        EXPECT_TRUE(profile->path());
        EXPECT_EQ(profile->profileID().size(), 16u);
    }
    const auto phone = CLProfile::defaultPhoneProfile();
    EXPECT_EQ(phone->deviceClass(), IccSignature("mntr"));
    EXPECT_EQ(phone->name(), "Phone Display");
    EXPECT_EQ(CLProfile::defaultRGBProfile()->numberOfSamples(), 3u);
    EXPECT_EQ(CLProfile::defaultCMYKProfile()->numberOfSamples(), 4u);
    EXPECT_EQ(CLProfile::defaultGrayProfile()->numberOfSamples(), 1u);
}

TEST(CLProfileTest, ProfileIDIsTheMD5OfTheBytesWhateverTheHeaderStored) {
    Data bytes = makeRGBProfile();
    // Bytes 84 to 99 of an ICC header are the profile ID. Filling them with a wrong value shows
    // that loading replaces a stored ID with the computed one instead of keeping it.
    for (size_t i = 84; i < 100; ++i) bytes[i] = 0x5A;
    const auto profile = CLProfile::initWithData(bytes);
    ASSERT_TRUE(profile);
    const auto id = ComputeIccProfileID(bytes);
    cmsProfileID stored;
    // The ID is read back through Little CMS from the open handle, so this checks the header the
    // library holds, not the input bytes.
    cmsGetHeaderProfileID(profile->profile(), stored.ID8);
    EXPECT_TRUE(std::equal(id.begin(), id.end(), stored.ID8));

    // Flags, intent and the ID itself do not count.
    Data other = bytes;
    // Byte 44 lies in the flags (44 to 47), byte 67 ends the rendering intent (64 to 67) and byte
    // 90 lies in the ID (84 to 99). The ICC standard hashes these three fields as zeros, so
    // changing them must leave the result alone.
    other[44] = 1;
    other[67] = 2;
    other[90] = 7;
    EXPECT_EQ(ComputeIccProfileID(other), id);
    // Byte 200 is past the 128-byte header, so it counts towards the hash. This copy is only
    // hashed, never opened, so it does not matter whether it is still a readable profile.
    other[200] ^= 1;
    EXPECT_NE(ComputeIccProfileID(other), id);

    // Equal bytes: equal objects and hashes; the ID text keeps one digit per byte.
    const auto twin = CLProfile::initWithData(bytes);
    // The twin is a separate object made from the same bytes, so equality has to come from
    // content. Objects that compare equal must also hash equal, or hashed containers would hold
    // both.
    EXPECT_TRUE(profile->isEqual(twin.get()));
    EXPECT_EQ(profile->hash(), twin->hash());
    EXPECT_FALSE(profile->isEqual(nullptr));
    EXPECT_FALSE(profile->isEqual(CLProfile::defaultRGBProfile().get()));
}

TEST(CLProfileTest, ProfileIDTextKeepsTheHighDigitOfEachByte) {
    const uint8_t id[16] = {0xAB, 0x01, 0xFF, 0x10, 0x9C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7E};
    // One digit for each of the 16 bytes, and the terminator.
    char text[17];
    // 0xAB gives 'a', 0x01 gives '0', 0xFF gives 'f', and the last byte, 0x7E, gives '7'. The low
    // digits are dropped, so different IDs can share one text: it cannot stand in for the 16 bytes
    // when identity matters.
    EXPECT_STREQ(FormatIccProfileID(text, id), "a0f1900000000007");
}

TEST(CLProfileTest, NamesAndCopyrightsFollowTheirTagTypes) {
    struct Case {
        const char* what;
        Data desc, cprt;
        std::optional<std::string> name, copyright;
    } cases[] = {
        {"mluc en/US", test::mlucTag("en", "US", u"Büro"), test::mlucTag("en", "US", u"Free"), "Büro", "Free"},
        {"mluc without en/US", test::mlucTag("de", "DE", u"Anzeige"), test::mlucTag("de", "DE", u"Frei"),
         std::nullopt, std::nullopt},
        {"textDescription", test::textDescriptionTag("Old Display"), test::textDescriptionTag("Old"), "Old Display",
         std::nullopt},
        {"text", test::textTag("Plain"), test::textTag("Copyright \xC2\xA9 2013"), "Plain", "Copyright © 2013"},
        {"text not UTF-8", test::textTag("x"), test::textTag("\xFF\xFE"), "x", std::nullopt},
    };
    for (const auto& c : cases) {
        RGBProfileRecipe recipe;
        recipe.rawTags = {{IccSignature("desc"), c.desc}, {IccSignature("cprt"), c.cprt}};
        const auto profile = CLProfile::initWithData(makeRGBProfile(recipe));
        ASSERT_TRUE(profile) << c.what;
        EXPECT_EQ(profile->name(), c.name) << c.what;
        EXPECT_EQ(profile->copyright(), c.copyright) << c.what;
    }
}

TEST(CLProfileTest, CreationDateIsReadInUTC) {
    Data bytes = makeRGBProfile();
    const uint16_t fields[] = {2013, 5, 2, 14, 30, 0};
    // The header keeps the date from byte 24 on as six big-endian 16-bit numbers: year, month,
    // day, hour, minute and second.
    for (size_t i = 0; i < 6; ++i) test::putBE16(bytes, 24 + 2 * i, fields[i]);
    const auto profile = CLProfile::initWithData(bytes);
    ASSERT_TRUE(profile);
    // The fields lie 15827 days and 52200 seconds after the epoch: 15827 × 86400 + 52200 =
    // 1367505000. A reading in local time would be off by the machine's offset, and would go
    // unnoticed on a machine set to UTC.
    EXPECT_EQ(profile->creationDate(), Date::fromUnixSeconds(1367505000));
}

TEST(CLProfileTest, VideoCardGammaTableMapsScreenValues) {
    // Entry i of channel c: a distinct value for every entry of every channel.
    const auto entry = [](int c, int i) { return uint16_t(i * 256 + c * 7); };
    RGBProfileRecipe recipe;
    recipe.rawTags = {{IccSignature("vcgt"), test::vcgtTag(3, 256, 2, entry)}};
    const auto profile = CLProfile::initWithData(makeRGBProfile(recipe));
    ASSERT_TRUE(profile);

    float rgb[3] = {1.0f, 0.5f, 0.0f};
    // The three values are replaced in place, each from its own channel's table.
    profile->lookupRGB(rgb);
    EXPECT_EQ(rgb[0], float(entry(0, 255)) / 65535.0f);
    EXPECT_EQ(rgb[1], float(entry(1, 127)) / 65535.0f) << "0.5 × 255 = 127.5 reads entry 127";
    EXPECT_EQ(rgb[2], float(entry(2, 0)) / 65535.0f);
    EXPECT_EQ(profile->lookupGreen(1.0f), float(entry(1, 255)) / 65535.0f);
    // Values outside 0 to 1 read the ends of the table.
    EXPECT_EQ(profile->lookupBlue(1.7f), float(entry(2, 255)) / 65535.0f);
    EXPECT_EQ(profile->lookupRed(-3.0f), float(entry(0, 0)) / 65535.0f);
    // NaN fails every ordered comparison, and converting it to an integer is undefined in C++, so
    // it has to be caught before an index is made from it. It reads the first entry.
    EXPECT_EQ(profile->lookupRed(NAN), float(entry(0, 0)) / 65535.0f);

    // A constant table of the largest value shows the scale: 65535 must come out as exactly 1,
    // whatever the input.
    recipe.rawTags = {{IccSignature("vcgt"), test::vcgtTag(3, 256, 2, [](int, int) { return uint16_t(65535); })}};
    EXPECT_EQ(CLProfile::initWithData(makeRGBProfile(recipe))->lookupRed(0.3f), 1.0f);
}

TEST(CLProfileTest, UnsupportedGammaTablesLeaveValuesUnchanged) {
    // The ramp falls from 65535, so using a table by mistake would show: 0.25 would read entry 63
    // and give 65472 / 65535, about 0.999, instead of staying 0.25.
    const auto ramp = [](int, int i) { return uint16_t(65535 - i); };
    Data truncated = test::vcgtTag(3, 256, 2, ramp);
    // The whole tag takes 18 + 3 × 256 × 2 = 1554 bytes. Cut to 1000, its counts still look right
    // but the last tables are missing.
    truncated.resize(1000);
    Data formula = test::vcgtTag(3, 256, 2, ramp);
    // The word at byte 8 selects the kind of table; 1 stands for a formula, so the counts that
    // follow must not be read as those of a table.
    putBE32(formula, 8, 1);
    const struct {
        const char* what;
        Data tag;
    } cases[] = {{"1024 entries", test::vcgtTag(3, 1024, 2, ramp)},
                 {"1-byte entries", test::vcgtTag(3, 256, 1, ramp)},
                 {"absurd counts", test::vcgtTag(65535, 65535, 65535, ramp)},
                 {"one channel", test::vcgtTag(1, 256, 2, ramp)},
                 {"tables cut short", truncated},
                 {"formula type", formula},
                 {"header only", Data(truncated.begin(), truncated.begin() + 12)}};
    for (const auto& c : cases) {
        RGBProfileRecipe recipe;
        recipe.rawTags = {{IccSignature("vcgt"), c.tag}};
        const auto profile = CLProfile::initWithData(makeRGBProfile(recipe));
        // An unusable gamma table does not make the profile unreadable: it still opens, and the
        // lookups return their input.
        ASSERT_TRUE(profile) << c.what;
        float rgb[3] = {0.25f, 0.5f, 1.0f};
        profile->lookupRGB(rgb);
        EXPECT_EQ(rgb[0], 0.25f) << c.what;
        EXPECT_EQ(rgb[1], 0.5f) << c.what;
        EXPECT_EQ(rgb[2], 1.0f) << c.what;
        EXPECT_EQ(profile->lookupRed(0.75f), 0.75f) << c.what;
    }
}

// Changes the offset, the size or both in one tag's table entry and returns the altered copy;
// nullopt leaves a field as it is. An entry is 12 bytes: signature, offset at 4, size at 8. The
// tag must exist, since the entry's position is used unchecked.
Data withTagEntry(Data bytes, uint32_t signature, std::optional<uint32_t> offset, std::optional<uint32_t> size) {
    const auto entry = test::tagEntryOffset(bytes, signature);
    if (offset) putBE32(bytes, *entry + 4, *offset);
    if (size) putBE32(bytes, *entry + 8, *size);
    return bytes;
}

// Table tags whose colour tables announce far more than the tag holds are refused from their
// counts, before the library sees them: it would allocate and clear up to half a gigabyte for
// each (about a second of work for a few kilobytes) before finding the bytes missing.
TEST(CLProfileTest, TablesLargerThanTheirTagsAreRefusedBeforeTheyAreParsed) {
    const auto withTable = [](uint32_t signature, Data tag) {
        RGBProfileRecipe recipe;
        // The padding leaves room for the fixed fields and for the 64 bytes the multi-process
        // element claims, so the refusal comes from the table's size and not from a tag that ends
        // too early.
        tag.resize(tag.size() + 64);
        recipe.rawTags = {{signature, tag}};
        return makeRGBProfile(recipe);
    };
    const Data identity = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
    // 3 inputs, 15 outputs and 255 grid points a side announce 255³ × 15 = 248,720,625 entries of
    // 2 bytes each.
    Data lut16 = {'m', 'f', 't', '2', 0, 0, 0, 0, 3, 15, 255, 0};
    lut16.insert(lut16.end(), identity.begin(), identity.end());
    lut16.insert(lut16.end(), {0, 2, 0, 2});
    // The offset 32 names the colour table, and the zero offsets leave out the curves and the
    // matrix. The table's header gives 255 points for each of the 3 inputs and 2 bytes an entry,
    // the same size as above.
    Data lutAToB = {'m', 'A', 'B', ' ', 0, 0, 0, 0, 3, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32,
                    0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0};
    // One element at byte 24, a grid of 255 points a side with 3 outputs. Its entries are 4-byte
    // floats: 255³ × 3 × 4 is about 199 million bytes.
    Data multiProcess = {'m', 'p', 'e', 't', 0, 0, 0, 0, 0, 3, 0, 3, 0, 0, 0, 1, 0, 0, 0, 24, 0, 0, 0, 64,
                         'c', 'l', 'u', 't', 0, 0, 0, 0, 0, 3, 0, 3, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The tags are held by reference to the locals above, which outlive the loop. The second case
    // puts an 'mAB ' body under a B-to-A signature, so the check has to go by the type inside the
    // tag.
    const struct {
        const char* what;
        uint32_t signature;
        const Data& tag;
    } cases[] = {
        {"16-bit table", IccSignature("A2B0"), lut16},
        {"A-to-B table", IccSignature("B2A1"), lutAToB},
        {"multi-process elements", IccSignature("D2B0"), multiProcess},
    };
    for (const auto& c : cases) {
        Error error;
        EXPECT_FALSE(CLProfile::initWithData(withTable(c.signature, c.tag), &error)) << c.what;
        EXPECT_EQ(error.code, kCLProfileDamagedTag) << c.what;
        EXPECT_NE(error.localizedDescription().find("its tables are larger than the tag"), std::string::npos)
            << c.what << ": " << error.localizedDescription();
    }
    // The same kinds with tables that fit are read.
    RGBProfileRecipe fits;
    Data small = lut16;
    small[9] = 3;
    small[10] = 2;
    // With 3 outputs and 2 grid points a side, the tag needs 2 entries for each of 3 input curves,
    // 2³ × 3 = 24 grid entries and 2 for each of 3 output curves: 36 entries, 72 bytes. This tag
    // is not padded, so a limit that is too strict would refuse it.
    small.resize(small.size() + 2 * (2 * 3 + 8 * 3 + 2 * 3));
    fits.rawTags = {{IccSignature("A2B0"), small}};
    Error error;
    EXPECT_TRUE(CLProfile::initWithData(makeRGBProfile(fits), &error)) << error.localizedDescription();
}

TEST(CLProfileTest, DamagedProfilesAreRefusedWithAReason) {
    const Data good = makeRGBProfile();
    const uint32_t length = uint32_t(good.size());
    Data noMagic = good;
    noMagic[36] = 'x';
    Data bigSize = good;
    // The first header word is the profile's own length. One byte more than is present counts as
    // truncated, while 100, less than the 128-byte header, means that this is no profile at all.
    putBE32(bigSize, 0, length + 1);
    Data tinySize = good;
    putBE32(tinySize, 0, 100);
    Data manyTags = good;
    // At 12 bytes an entry, this count would need a tag table of over 3 GB.
    putBE32(manyTags, 128, 0x10000000);
    // Gives where a tag's data begin, from the offset field of its table entry, so the cases below
    // can alter the data themselves.
    const auto tagData = [&](const char(&sig)[5]) { return test::getBE32(good, *test::tagEntryOffset(good, IccSignature(sig)) + 4); };
    // A parametric curve of a function type that does not exist.
    Data unknownCurve = good;
    test::putBE16(unknownCurve, tagData("rTRC") + 8, 9);
    // A curve that claims 2^31 entries in a tag of a few bytes.
    Data hugeCurve = good;
    putBE32(hugeCurve, tagData("gTRC"), IccSignature("curv"));
    // The byte count must be worked out in more than 32 bits: 12 + 2 × 0x7FFFFFFF wraps round to
    // 10 there, which would seem to fit the tag. The wrapping offset below is alike: 0xFFFFFFF0 +
    // 0x20 becomes 0x10.
    putBE32(hugeCurve, tagData("gTRC") + 8, 0x7FFFFFFF);
    const struct {
        const char* what;
        Data bytes;
        int64_t code;
    } cases[] = {
        {"empty", {}, kCLProfileNotAProfile},
        {"header only", Data(good.begin(), good.begin() + 100), kCLProfileNotAProfile},
        {"no 'acsp'", noMagic, kCLProfileNotAProfile},
        {"truncated", Data(good.begin(), good.end() - 1), kCLProfileTruncated},
        {"size past the end", bigSize, kCLProfileTruncated},
        {"size smaller than a header", tinySize, kCLProfileNotAProfile},
        {"absurd tag count", manyTags, kCLProfileBadTagTable},
        {"tag offset past the end", withTagEntry(good, IccSignature("rXYZ"), length - 4, std::nullopt),
         kCLProfileBadTagTable},
        {"tag size past the end", withTagEntry(good, IccSignature("wtpt"), std::nullopt, length), kCLProfileBadTagTable},
        {"offset and size wrapping round", withTagEntry(good, IccSignature("cprt"), 0xFFFFFFF0u, 0x20),
         kCLProfileBadTagTable},
        {"tag inside the tag table", withTagEntry(good, IccSignature("desc"), 132, std::nullopt), kCLProfileBadTagTable},
        {"tags overlapping", withTagEntry(good, IccSignature("rXYZ"), tagData("wtpt") + 4, std::nullopt),
         kCLProfileBadTagTable},
        {"curve of an unknown type", unknownCurve, kCLProfileDamagedTag},
        {"curve with a huge count", hugeCurve, kCLProfileDamagedTag},
    };
    for (const auto& c : cases) {
        Error error;
        EXPECT_FALSE(CLProfile::initWithData(c.bytes, &error)) << c.what;
        EXPECT_EQ(error.domain, kCLProfileErrorDomain) << c.what;
        // The code tells callers which stage refused the profile: the header, its length, the tag
        // table or one tag's content. Moving a check earlier or later can change the code for the
        // same bytes.
        EXPECT_EQ(error.code, c.code) << c.what << ": " << error.localizedDescription();
        EXPECT_FALSE(error.localizedDescription().empty()) << c.what;
    }
}

// A dictionary whose name claims 4 GB used to reach Little CMS's dictionary reader as the profile
// opened, which then overran the heap (a crash in a build without sanitizers). Each test runs in
// a process of its own, so such a crash fails this test alone.
TEST(CLProfileTest, TagsNothingReadsAreCheckedButNotParsed) {
    const Data good = makeRGBProfile();
    Error error;
    EXPECT_FALSE(CLProfile::initWithData(
        test::withAddedTag(good, IccSignature("meta"), test::dictionaryTag(0xFFFFFFFE, 100000)), &error));
    EXPECT_EQ(error.code, kCLProfileDamagedTag);
    EXPECT_NE(error.localizedDescription().find("'meta'"), std::string::npos) << error.localizedDescription();

    // A sound dictionary, a private tag with a signature beyond the library's enumeration and a
    // damaged tag of a kind nothing reads are kept, and saved byte for byte.
    Data garbage(40, 0xEE);
    // The type signature is a known one but the rest is filler, so parsing this tag would not give
    // a sensible value. It must pass through untouched.
    putBE32(garbage, 0, IccSignature("XYZ "));
    const struct {
        uint32_t signature;
        Data tag;
    } kept[] = {{IccSignature("meta"), test::dictionaryTag(8, 8)},
                {0xF1E2D3C4u, test::textTag("private")},
                {IccSignature("targ"), garbage}};
    Data bytes = good;
    // Each call adds to the result of the one before, so a single profile carries all three tags.
    for (const auto& k : kept) bytes = test::withAddedTag(bytes, k.signature, k.tag);
    const auto profile = CLProfile::initWithData(bytes, &error);
    ASSERT_TRUE(profile) << error.localizedDescription();
    EXPECT_EQ(profile->name(), "Display");
    // Saving goes through the library's handle, not the input bytes, so it shows that tags which
    // were never parsed survive in what the library writes.
    const auto saved = SaveIccProfile(profile->profile());
    ASSERT_TRUE(saved);
    for (const auto& k : kept) {
        const auto tag = IccRawTag(*saved, k.signature);
        ASSERT_TRUE(tag) << k.signature;
        EXPECT_EQ(Data(tag->begin(), tag->end()), k.tag) << k.signature;
    }
}

// The profiles the system's packages ship are read, all but two named-colour palettes of colord
// whose 'B2A0' table Little CMS finds corrupt (a table transforms would use, so reading only the
// tags the system uses still refuses them, as reading every tag did).
TEST(CLProfileTest, TheSystemsProfilesAreRead) {
    size_t count = 0;
    std::set<std::string> refused;
    // The iterator throws when the folder is missing, so the test needs the system's profile
    // packages installed. The extensions are compared with case, so a file ending in .ICC is
    // passed over.
    for (const auto& entry : std::filesystem::recursive_directory_iterator("/usr/share/color/icc")) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".icc" && extension != ".icm")) continue;
        ++count;
        Error error;
        if (!CLProfile::initWithFilename(entry.path(), &error)) {
            refused.insert(entry.path().filename().string());
            EXPECT_EQ(error.code, kCLProfileDamagedTag) << entry.path();
            EXPECT_NE(error.localizedDescription().find("'B2A0'"), std::string::npos) << error.localizedDescription();
        }
    }
    // A floor on the count keeps the test from passing on a system where few profiles are
    // installed.
    EXPECT_GE(count, 50u);
    // The set must match exactly: a newly refused profile fails the test, and so does one of these
    // two being accepted or not being installed.
    EXPECT_EQ(refused, (std::set<std::string>{"Crayons.icc", "x11-colors.icc"}));
}

TEST(CLProfileTest, FilesAreReadAndWritten) {
    Error error;
    EXPECT_FALSE(CLProfile::initWithFilename("/nonexistent/x.icc", &error));
    EXPECT_EQ(error.code, kCLProfileUnreadable);

    RGBProfileRecipe recipe;
    recipe.description = "Office.v2";
    recipe.rawTags = {{IccSignature("vcgt"), test::vcgtTag(3, 256, 2, [](int, int i) { return uint16_t(i * 200); })}};
    const auto profile = CLProfile::initWithData(makeRGBProfile(recipe));
    ASSERT_TRUE(profile);
    // Asking for the path of a profile made from bytes writes it to the profiles folder. The file
    // is named after the description, whose part after the dot gives way to the extension:
    // "Office.v2" becomes "Office.icc".
    const auto path = profile->path();
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, CLProfile::profilesFolder() / "Office.icc");
    EXPECT_EQ(profile->path(), path) << "written once";
    // Exactly one file means that the second call wrote no other copy, and also that the folder
    // held no profiles when the test began.
    EXPECT_EQ(CLProfile::profilePaths().size(), 1u);

    // The saved file is the same profile, its gamma table kept byte for byte.
    const auto reread = CLProfile::initWithFilename(*path);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->path(), path);
    EXPECT_EQ(reread->name(), "Office.v2");
    EXPECT_EQ(reread->deviceClass(), IccSignature("mntr"));
    EXPECT_EQ(reread->lookupRed(1.0f), profile->lookupRed(1.0f));
    // The tag is 18 bytes of header (signature, reserved word, kind and three 16-bit counts) and 3
    // × 256 × 2 = 1536 bytes of entries.
    EXPECT_EQ(IccRawTag(reread->profileData(), IccSignature("vcgt"))->size(), 18u + 1536u);

    // A missing folder is not created: the write reports failure.
    EXPECT_FALSE(profile->writeToFilename("/nonexistent/folder/x.icc", &error));
}

}  // namespace
}  // namespace mv
