// Tags whose counts announce more than their bytes hold: refused from the counts before Little
// CMS reads them, since it allocates (and clears) what a tag announces before it finds the bytes
// missing. Profiles reach the program from any peer on the network, so a few kilobytes must never
// cost hundreds of megabytes.
#include "PeakMemory.h"
#include "ProfileFixtures.h"

#include "colormodel/profile/CLProfile.h"
#include "platform/graphics/IccTagCounts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

namespace mv {
namespace {

using test::makeRGBProfile;
using test::RGBProfileRecipe;

// A tag of this type: the signature, 4 reserved bytes, then big-endian words, zero-padded to
// `size` bytes when that is larger.
Data tag(const char (&type)[5], std::initializer_list<uint32_t> words, size_t size = 0) {
    Data bytes(8, 0);
    test::putBE32(bytes, 0, IccSignature(type));
    for (const uint32_t word : words) {
        bytes.resize(bytes.size() + 4);
        test::putBE32(bytes, bytes.size() - 4, word);
    }
    if (bytes.size() < size) bytes.resize(size, 0);
    return bytes;
}

constexpr uint32_t kMillions = 33554432;  // records, entries or samples that no small tag holds

TEST(ProfileTagCountsTest, CountsLargerThanTheirTagsAreRefusedBeforeTheLibraryAllocates) {
    const uint32_t mluc = IccSignature("mluc"), curv = IccSignature("curv");
    const struct {
        const char* what;
        const char (&signature)[5];
        Data tag;
        const char* reason;
    } cases[] = {
        // The 76-byte text that cost 400 MB and more than a second.
        {"multi-localised text", "desc", tag("mluc", {kMillions, 12}, 76),
         "its multi-localised text announces 33554432 records, more than its 76 bytes hold"},
        {"text description", "desc", tag("desc", {0x10000000}, 90), "its text description announces 268435456 characters"},
        {"curve", "kTRC", tag("curv", {0x08000000}, 64), "its curve announces 134217728 entries"},
        {"parametric curve", "gTRC", tag("para", {4u << 16}, 20),
         "its parametric curve holds fewer parameters than its function type 4 needs"},
        // B curves of an A-to-B table, M curves of a B-to-A table.
        {"table's curve", "A2B0", tag("mAB ", {0x03030000, 32, 0, 0, 0, 0, curv, 0, 0x08000000}, 64),
         "its curve announces 134217728 entries"},
        {"B-to-A table's curve", "B2A0", tag("mBA ", {0x03030000, 0, 0, 32, 0, 0, curv, 0, 0x08000000}, 64),
         "its curve announces 134217728 entries"},
        {"8-bit table", "A2B1", tag("mft1", {0x03032000}, 600), "its tables are larger than the tag"},
        // A curve set with one segmented curve of one sampled segment; a matrix element.
        {"sampled curve segment", "D2B0",
         tag("mpet", {0x00010001, 1, 24, 44, IccSignature("cvst"), 0, 0x00010001, 20, 24, IccSignature("curf"), 0,
                      0x00010000, IccSignature("samf"), 0, 0x04000000}),
         "its sampled curve segment announces 67108864 samples"},
        {"matrix element", "D2B1", tag("mpet", {0x00030003, 1, 24, 12, IccSignature("matf"), 0, 0x10001000}),
         "its matrix element announces 16781312 coefficients"},
        {"named colours", "ncl2", tag("ncl2", {0, 0x01000000, 3}, 100), "its named-colour list announces 16777216 colours"},
        {"colorant table", "clrt", tag("clrt", {0x10000000}, 50), "its colorant table announces 268435456 colorants"},
        {"colorant order", "clro", tag("clro", {0x10000000}, 16), "its colorant order announces 268435456 colorants"},
        {"profile sequence", "pseq", tag("pseq", {0x00400000}, 64), "its profile sequence announces 4194304 profiles"},
        // One profile whose manufacturer's name is a text announcing millions of records.
        {"profile sequence's text", "pseq", tag("pseq", {1, 0, 0, 0, 0, 0, mluc, 0, kMillions, 12}, 64),
         "its multi-localised text announces 33554432 records"},
        {"profile identifier's text", "psid", tag("psid", {1, 20, 32, 0, 0, 0, 0, mluc, 0, kMillions, 12}),
         "its multi-localised text announces 33554432 records"},
        // A record of name, value and display name; the display name is the text, from its count on
        // as Little CMS reads it.
        {"dictionary's display name", "meta", tag("dict", {1, 24, 0, 0, 0, 0, 40, 8, kMillions, 12}),
         "its multi-localised text announces 33554432 records, more than its 8 bytes hold"},
        {"dictionary", "meta", tag("dict", {kMillions, 16}, 64), "its dictionary announces 33554432 entries"},
        {"under-colour removal", "bfd ", tag("bfd ", {0x10000000}, 64),
         "its under-colour removal curve announces 268435456 entries"},
        {"rendering dictionary names", "crdi", tag("crdi", {4, 0, 0x10000000}, 64),
         "its rendering dictionary name announces 268435456 characters"},
        {"chromaticities", "chrm", tag("chrm", {0xFFFF0000}, 36), "its chromaticities announces 65535 channels"},
    };
    for (const auto& c : cases) {
        RGBProfileRecipe recipe;
        recipe.rawTags = {{IccSignature(c.signature), c.tag}};
        const Data bytes = makeRGBProfile(recipe);
        Error error;
        const double growth = test::peakGrowthMB([&] { EXPECT_FALSE(CLProfile::initWithData(bytes, &error)) << c.what; });
        EXPECT_EQ(error.code, kCLProfileDamagedTag) << c.what;
        const std::string text = error.localizedDescription();
        EXPECT_NE(text.find("The profile's tag '" + std::string(c.signature) + "' is damaged: "), std::string::npos)
            << c.what << ": " << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << c.what << ": " << text;
        EXPECT_LT(growth, 20.0) << c.what << ": the peak memory rose while the profile was refused";
    }
}

// Structures that entries reach through offsets, as bytes: each writes its entries' offsets from
// where its own type signature lies.
void appendBE32(Data& bytes, uint32_t word) {
    bytes.resize(bytes.size() + 4);
    test::putBE32(bytes, bytes.size() - 4, word);
}

void append(Data& bytes, const Data& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

// A segmented curve of formula segments (gamma 2.2), the break points evenly spaced.
Data segmentedCurve(uint16_t segments) {
    Data curve = tag("curf", {uint32_t(segments) << 16});
    for (uint16_t i = 1; i < segments; ++i) {
        const float breakPoint = float(i) / float(segments);
        uint32_t word;
        std::memcpy(&word, &breakPoint, 4);
        appendBE32(curve, word);
    }
    for (uint16_t i = 0; i < segments; ++i) append(curve, tag("parf", {0, 0x400CCCCD, 0x3F800000, 0, 0}));
    return curve;
}

// `count` entries of (offset, size), all naming the one structure that follows them.
Data sharingEntries(Data head, uint32_t count, const Data& shared, uint32_t sharedSize) {
    const uint32_t at = uint32_t(head.size()) + 8 * count;
    for (uint32_t i = 0; i < count; ++i) {
        appendBE32(head, at);
        appendBE32(head, sharedSize);
    }
    append(head, shared);
    return head;
}

Data curveSet(uint16_t curves, const Data& curve) {
    return sharingEntries(tag("cvst", {uint32_t(curves) << 16 | curves}), curves, curve, uint32_t(curve.size()));
}

Data processingElements(uint32_t elements, const Data& element) {
    return sharingEntries(tag("mpet", {0x00030003, elements}), elements, element, uint32_t(element.size()));
}

// A multi-localised text of `records` records that all name one string.
Data sharedText(uint32_t records) {
    Data text = tag("mluc", {records, 12});
    for (uint32_t i = 0; i < records; ++i) {
        appendBE32(text, 0x656E5553);  // "enUS"
        appendBE32(text, 2);
        appendBE32(text, 16 + 12 * records);
    }
    appendBE32(text, 0x00410000);
    return text;
}

// Identifiers: a 16-byte profile ID, then the text.
Data sequenceIdentifiers(uint32_t profiles, const Data& text) {
    Data identifier(16, 0);
    append(identifier, text);
    return sharingEntries(tag("psid", {profiles}), profiles, identifier, uint32_t(identifier.size()));
}

// Records without name or value whose display name and display value are one text.
Data dictionaryOfOneText(uint32_t records, const Data& text) {
    Data dictionary = tag("dict", {records, 32});
    const uint32_t at = 16 + 32 * records;
    for (uint32_t i = 0; i < records; ++i)
        for (const uint32_t word : {0u, 0u, 0u, 0u, at, uint32_t(text.size()), at, uint32_t(text.size())})
            appendBE32(dictionary, word);
    append(dictionary, text);
    return dictionary;
}

// Entries that all name one structure: the structure is checked once however many name it, and
// the work that reading it anew for every entry would cost (as the library reads) is held to a
// budget of the profile's size: a few are read, thousands refused in words. Counted in steps and
// items, not in time.
TEST(ProfileTagCountsTest, EntriesNamingOneStructureAreWalkedOnceAndHeldToABudget) {
    const struct {
        const char* what;
        const char (&signature)[5];
        Data tag;
        uint64_t distinctItems;  // what walking each structure once visits
        bool read;
    } cases[] = {
        {"three elements naming one curve set of three curves naming one curve", "D2B0",
         processingElements(3, curveSet(3, segmentedCurve(200))), 3 + 3 + 200, true},
        {"thousands of elements naming one curve set", "D2B0", processingElements(4000, curveSet(15, segmentedCurve(500))),
         4000 + 15 + 500, false},
        {"the same in a private tag", "zzzz", processingElements(4000, curveSet(15, segmentedCurve(500))),
         4000 + 15 + 500, false},
        {"a few identifiers naming one text", "psid", sequenceIdentifiers(40, sharedText(1000)), 40 + 1000, true},
        {"thousands of identifiers naming one text", "psid", sequenceIdentifiers(4000, sharedText(4000)), 4000 + 4000,
         false},
        {"a few dictionary records naming one text", "meta", dictionaryOfOneText(20, sharedText(1000)), 20 * 4 + 1000,
         true},
        {"thousands of dictionary records naming one text", "meta", dictionaryOfOneText(2000, sharedText(4000)),
         2000 * 4 + 4000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RGBProfileRecipe recipe;
        recipe.rawTags = {{IccSignature(c.signature), c.tag}};
        const Data bytes = makeRGBProfile(recipe);
        Error error;
        IccTagWork work(0);
        const IccProfilePtr profile = LoadIccProfileFromMemory(bytes.data(), bytes.size(), &error, &work);
        EXPECT_EQ(bool(profile), c.read) << error.localizedDescription();
        // The description's one record and the tags without offsets besides.
        EXPECT_LE(work.itemsVisited(), c.distinctItems + 4);
        if (c.read) {
            EXPECT_LE(work.steps(), work.stepLimit());
        } else {
            EXPECT_EQ(error.code, kCLProfileDamagedTag);
            EXPECT_NE(error.localizedDescription().find("reading it would cost more work than a profile of " +
                                                        std::to_string(bytes.size()) + " bytes may take"),
                      std::string::npos)
                << error.localizedDescription();
        }
    }
}

// Tag-table entries that share one tag's bytes: the tag is checked once, as the library reads it
// once; forty entries cost what one does.
TEST(ProfileTagCountsTest, TagsSharingTheirBytesAreCheckedOnce) {
    RGBProfileRecipe recipe;
    recipe.rawTags = {{IccSignature("psid"), sequenceIdentifiers(40, sharedText(1000))}};
    Data bytes = makeRGBProfile(recipe);
    IccTagWork once(0);
    ASSERT_TRUE(LoadIccProfileFromMemory(bytes.data(), bytes.size(), nullptr, &once));
    for (uint32_t i = 0; i < 40; ++i) bytes = test::withSharedTag(bytes, 0x70000000u + i, IccSignature("psid"));
    Error error;
    IccTagWork shared(0);
    ASSERT_TRUE(LoadIccProfileFromMemory(bytes.data(), bytes.size(), &error, &shared)) << error.localizedDescription();
    EXPECT_EQ(shared.itemsVisited(), once.itemsVisited());
    EXPECT_EQ(shared.steps(), once.steps());
    // Forty times that work would be past the budget.
    EXPECT_GT(40 * once.steps(), shared.stepLimit());
}

// Little CMS reads no more than 15 channels; a processing element that announces more is refused
// before its curves are walked.
TEST(ProfileTagCountsTest, ProcessingElementsOfMoreThanFifteenChannelsAreRefused) {
    const struct {
        const char* what;
        Data tag;
        const char* reason;
    } cases[] = {
        {"curve set", processingElements(1, curveSet(16, segmentedCurve(1))),
         "its curve set element has 16 curves, more than 15"},
        {"element list", tag("mpet", {0x00100003, 0}), "its processing elements have 16 inputs and 3 outputs"},
        {"matrix", processingElements(1, tag("matf", {0x00030010}, 12 + 4 * (16 * 3 + 16))),
         "its matrix element has 3 inputs and 16 outputs"},
    };
    for (const auto& c : cases) {
        RGBProfileRecipe recipe;
        recipe.rawTags = {{IccSignature("zzzz"), c.tag}};
        Error error;
        EXPECT_FALSE(CLProfile::initWithData(makeRGBProfile(recipe), &error)) << c.what;
        EXPECT_NE(error.localizedDescription().find(c.reason), std::string::npos) << c.what << ": "
                                                                                  << error.localizedDescription();
    }
}

// A profile with a sound tag of every type that has counts, written by Little CMS itself (the
// text descriptions of older profiles are read from the system's profiles below).
Data everyCountedTag() {
    cmsHPROFILE profile = cmsCreateLab4Profile(nullptr);  // A-to-B and B-to-A tables with curves
    const auto text = [](const wchar_t* value) {
        cmsMLU* mlu = cmsMLUalloc(nullptr, 2);
        cmsMLUsetWide(mlu, "en", "US", value);
        cmsMLUsetWide(mlu, "de", "DE", value);
        return mlu;
    };
    cmsMLU* description = text(L"Every counted tag");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);

    cmsSEQ* sequence = cmsAllocProfileSequenceDescription(nullptr, 2);
    for (cmsUInt32Number i = 0; i < 2; ++i) {
        sequence->seq[i].Manufacturer = text(L"Maker");
        sequence->seq[i].Model = text(L"Model");
        sequence->seq[i].Description = text(L"Profile");
    }
    cmsWriteTag(profile, cmsSigProfileSequenceDescTag, sequence);
    cmsWriteTag(profile, cmsSigProfileSequenceIdTag, sequence);

    cmsNAMEDCOLORLIST* colors = cmsAllocNamedColorList(nullptr, 3, 3, "", "");
    cmsUInt16Number pcs[3] = {0, 0x8000, 0x8000}, device[cmsMAXCHANNELS] = {};
    for (const char* name : {"red", "green", "blue"}) cmsAppendNamedColor(colors, name, pcs, device);
    cmsWriteTag(profile, cmsSigColorantTableTag, colors);
    cmsWriteTag(profile, cmsSigNamedColor2Tag, colors);
    cmsUInt8Number order[cmsMAXCHANNELS];
    std::memset(order, 0xFF, sizeof order);
    order[0] = 2, order[1] = 1, order[2] = 0;
    cmsWriteTag(profile, cmsSigColorantOrderTag, order);

    cmsHANDLE dictionary = cmsDictAlloc(nullptr);
    cmsDictAddEntry(dictionary, L"name", L"value", description, description);
    cmsWriteTag(profile, cmsSigMetaTag, dictionary);

    // Multi-process elements: a curve set of segmented curves (a formula and a sampled segment),
    // a matrix and a grid of floats.
    float samples[5] = {0.5f, 0.6f, 0.7f, 0.8f, 1.0f};
    cmsCurveSegment segments[2] = {};
    segments[0] = {-1e22f, 0.5f, 6, {1, 1, 0, 0}, 0, nullptr};
    segments[1] = {0.5f, 1.0f, 0, {}, 5, samples};
    cmsToneCurve* curve = cmsBuildSegmentedToneCurve(nullptr, 2, segments);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const cmsFloat64Number matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, curves));
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocMatrix(nullptr, 3, 3, matrix, nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocCLutFloat(nullptr, 3, 3, 3, nullptr));
    cmsWriteTag(profile, cmsSigDToB0Tag, pipeline);

    // A B-to-A table with all its parts: curves, a matrix, curves, a grid, curves.
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* gammas[3] = {gamma, gamma, gamma};
    const cmsFloat64Number offset[3] = {0, 0, 0};
    cmsPipeline* table = cmsPipelineAlloc(nullptr, 3, 3);
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, gammas));
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocMatrix(nullptr, 3, 3, matrix, offset));
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, gammas));
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 5, 3, 3, nullptr));
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, gammas));
    cmsWriteTag(profile, cmsSigBToA0Tag, table);

    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Data bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsPipelineFree(pipeline);
    cmsPipelineFree(table);
    cmsFreeToneCurve(gamma);
    cmsFreeToneCurve(curve);
    cmsDictFree(dictionary);
    cmsFreeNamedColorList(colors);
    cmsFreeProfileSequenceDescription(sequence);
    cmsMLUfree(description);
    cmsCloseProfile(profile);
    return bytes;
}

// The checks follow the format's layouts, nested texts and curves included: sound tags of every
// counted type are read.
TEST(ProfileTagCountsTest, SoundTagsOfEveryCountedTypeAreRead) {
    const Data bytes = everyCountedTag();
    for (const char* signature : {"A2B0", "B2A0", "pseq", "psid", "clrt", "ncl2", "clro", "meta", "D2B0"})
        EXPECT_TRUE(IccRawTag(bytes, IccSignature(*reinterpret_cast<const char(*)[5]>(signature)))) << signature;
    Error error;
    const auto read = CLProfile::initWithData(bytes, &error);
    ASSERT_TRUE(read) << error.localizedDescription();
    EXPECT_EQ(read->name(), "Every counted tag");
}

// Little CMS reads no more than 100 tags; a table listing more is refused before any is checked.
TEST(ProfileTagCountsTest, TagTablesLongerThanTheLibraryReadsAreRefused) {
    Data bytes = makeRGBProfile();
    const Data privateTag = test::textTag("private");
    while (test::getBE32(bytes, 128) < 100) bytes = test::withAddedTag(bytes, 0x70000000u + test::getBE32(bytes, 128), privateTag);
    Error error;
    EXPECT_TRUE(CLProfile::initWithData(bytes, &error)) << error.localizedDescription();
    bytes = test::withAddedTag(bytes, 0x70000000u + 100, privateTag);
    EXPECT_FALSE(CLProfile::initWithData(bytes, &error));
    EXPECT_EQ(error.code, kCLProfileBadTagTable);
    EXPECT_NE(error.localizedDescription().find("lists 101 tags, more than the 100 the ICC library reads"),
              std::string::npos)
        << error.localizedDescription();
}

}  // namespace
}  // namespace mv
