/*
 * Checks that a guide survives the way through its file: a Guide held in memory is written as a
 * deck, opened again through the Fandeck calls and compared value by value in
 * expectGuideReadsBack. The same helper compares the decks of the built bundle with what the
 * guidegen functions produce now, so a changed generator needs its deck built again. The last test
 * opens no deck and checks the generated colours against the colour engine. The tests on shipped
 * guides find their folders through MV_BUILD_DIR and MV_SOURCE_DIR.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "GuideFixtures.h"
#include "GuideWriter.h"
#include "SampleGuides.h"
#include "colormodel/Fandeck.h"
#include "colormodel/InternalFandeckLazy.h"
#include "engine/api/ColorEngine.h"

namespace mv {
namespace {

namespace fs = std::filesystem;
using guidegen::Guide;
using guidegen::GuideColour;

// Keyed by book order, so values can be looked up by place whatever order the walk reported them
// in.
struct Walk {
    std::map<int, std::array<double, 3>> values;
};

std::map<int, std::array<double, 3>> enumerate(FandeckRef guide, FandeckValueKind kind) {
    Walk walk;
    const int ran = FandeckEnumerateValues(
        guide, kind,
        [](FandeckRef, FandeckValueKind, int bookOrder, const double v[3], void* data) {
            static_cast<Walk*>(data)->values[bookOrder] = {v[0], v[1], v[2]};
            return 1;
        },
        &walk);
    EXPECT_EQ(ran, 1);
    return walk.values;
}

// Every colour of `expected` comes back from the file with its values and texts, and every
// other place of its pages is a spacer.
void expectGuideReadsBack(FandeckRef guide, const Guide& expected) {
    // The fatal assertions need a function that returns void, and they leave this helper, not the
    // calling test.
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(FandeckGetUniqueName(guide), expected.uniqueName);
    EXPECT_EQ(FandeckGetName(guide), expected.name);
    EXPECT_EQ(FandeckGetMaxPatchPerPage(guide), expected.colorsPerPage);
    int start = 0, end = 0, step = 0;
    // Equal start and end values mark a guide without a spectral range, for which the call must
    // return false.
    EXPECT_EQ(guide->GetSpectralRange(start, end, step), expected.nmStart != expected.nmEnd);
    if (expected.nmStart != expected.nmEnd) {
        EXPECT_EQ(std::vector<int>({start, end, step}),
                  (std::vector<int>{expected.nmStart, expected.nmEnd, expected.nmStep}));
    }
    int places = 0;
    for (const GuideColour& c : expected.colours) places = std::max(places, c.bookOrder);
    // Rounds up to full pages: with the last colour at place 7 and three to a page, (7 + 2) / 3
    // gives 3 pages, so the loop below visits places 1 to 9.
    const unsigned pages = unsigned((places + expected.colorsPerPage - 1) / expected.colorsPerPage);
    ASSERT_EQ(FandeckGetNumberOfPages(guide), pages);

    const auto lab = enumerate(guide, 0), lch = enumerate(guide, 1), rgb = enumerate(guide, 2);
    EXPECT_EQ(lab.size(), expected.colours.size());
    std::map<int, const GuideColour*> byPlace;
    for (const GuideColour& c : expected.colours) byPlace[c.bookOrder] = &c;
    for (int place = 1; place <= int(pages) * expected.colorsPerPage; ++place) {
        SwatchRef swatch = FandeckGetSwatchForBookOrder(guide, place);
        const auto found = byPlace.find(place);
        if (found == byPlace.end()) {
            // Spacers share one blank swatch, so comparing the handles is enough.
            EXPECT_EQ(swatch, BlankSwatchGet()) << place;
            continue;
        }
        const GuideColour& c = *found->second;
        ASSERT_NE(swatch, BlankSwatchGet()) << place;
        EXPECT_EQ(SwatchGetNumber(swatch), c.number);
        EXPECT_EQ(SwatchGetDisplayName(swatch), c.name);
        EXPECT_EQ(SwatchGetCompany(swatch), c.company);
        EXPECT_EQ(SwatchGetPageNumDisplay(swatch), c.pageLabel);
        EXPECT_EQ(SwatchGetHTML(swatch), c.html);
        // Pages count from 1: place 5 at three to a page gives 4 / 3 + 1 = 2.
        EXPECT_EQ(SwatchGetPage(swatch), (place - 1) / expected.colorsPerPage + 1);
        double values[4] = {};
        ASSERT_TRUE(SwatchGetValues(swatch, 0, 3, values));
        for (int i = 0; i < 3; ++i) {
            // A colour record reads its values as text, which keeps 15 significant digits.
            EXPECT_NEAR(values[i], c.lab[size_t(i)], 1e-9) << place;
            EXPECT_DOUBLE_EQ(lab.at(place)[size_t(i)], c.lab[size_t(i)]) << place;
            EXPECT_DOUBLE_EQ(rgb.at(place)[size_t(i)], c.rgb[size_t(i)]) << place;
        }
        // L is left out because LCh shares it with Lab, which is compared above.
        EXPECT_DOUBLE_EQ(lch.at(place)[1], c.lch[1]) << place;
        EXPECT_DOUBLE_EQ(lch.at(place)[2], c.lch[2]) << place;
        const std::vector<double>& reflectance = guide->GetSwatchForBookOrder(place)->GetSpectralData();
        // Fatal, since the loop below indexes both lists with one counter.
        ASSERT_EQ(reflectance.size(), c.reflectance.size()) << place;
        for (size_t i = 0; i < reflectance.size(); ++i) EXPECT_DOUBLE_EQ(reflectance[i], c.reflectance[i]) << place;
        // Kind 3 is CMYK and takes room for four values. For a colour without it the call must
        // return false, and values is then not looked at.
        EXPECT_EQ(SwatchGetValues(swatch, 3, 4, values), c.cmyk.has_value()) << place;
        if (c.cmyk) {
            EXPECT_EQ(values[3], (*c.cmyk)[3]) << place;
        }
    }
}

TEST(GuideRoundTripTest, AWrittenGuideReadsBackAsWritten) {
    Guide guide;
    guide.name = "Round Trip";
    guide.uniqueName = "test.round-trip";
    guide.colorsPerPage = 3;
    guide.verticalCover = {'%', 'P', 'D', 'F', 1};
    guide.horizontalCover = {'%', 'P', 'D', 'F', 2, 3};
    // At three to a page these leave a gap at the end of page 1, fill only the middle of page 2
    // and only the start of page 3, so spacers occur before, between and after colours.
    for (int place : {1, 2, 5, 7}) {
        GuideColour c;
        c.bookOrder = place;
        c.number = "RT " + std::to_string(place);
        // The name holds both kinds of quote, so a writer that pasted texts unescaped into its SQL
        // would fail here.
        c.name = "Colour \"" + std::to_string(place) + "\" 'quoted'";
        c.company = "VELTORA";
        c.pageLabel = "p" + std::to_string((place - 1) / 3 + 1);
        c.html = "#0A0B0C";
        // One third does not come back exactly from 15 digits, which is why the swatch's own
        // values are compared within 1e-9 and the walked ones more strictly.
        c.lab = {50.0 + place, -1.25 * place, 1.0 / 3};
        c.lch = {50.0 + place, 7.5, 123.456};
        c.rgb = {10.0 * place, 20, 254};
        if (place != 5) c.cmyk = std::array<double, 4>{1, 2, 3, 4.5 + place};
        c.reflectance = {0.125, 0.5};
        guide.colours.push_back(c);
    }
    const std::string path = test::scratchPath("roundtrip.deck");
    std::string error;
    ASSERT_TRUE(guidegen::writeGuideFile(path, guide, error)) << error;

    FandeckRef opened = FandeckOpen(path.c_str());
    expectGuideReadsBack(opened, guide);
    int size = 0;
    const uint8_t* cover = FandeckGetHorizontalCover(opened, &size);
    // The two covers differ in length and content, so a size of 6 also proves that they were not
    // swapped.
    ASSERT_EQ(size, 6);
    EXPECT_EQ(std::vector<uint8_t>(cover, cover + size), guide.horizontalCover);
    FandeckRelease(opened);
}

class ShippedGuidesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* build = std::getenv("MV_BUILD_DIR");
        ASSERT_NE(build, nullptr);
        bundle_ = fs::path(build) / "resources";
        std::ifstream order(bundle_ / "FandeckOrder.plist");
        const std::string text((std::istreambuf_iterator<char>(order)), std::istreambuf_iterator<char>());
        // Each pass skips the 8 characters of the opening tag and takes the text up to the next
        // angle bracket: with the tag at 0 and HueCircle behind it, the name is the 9 characters
        // from 8 to 16. If the list cannot be read, names_ stays empty and the count check in the
        // first test fails.
        for (size_t at = text.find("<string>"); at != std::string::npos; at = text.find("<string>", at)) {
            at += 8;
            names_.push_back(text.substr(at, text.find('<', at) - at));
        }
    }
    // A copy, so that the reader can never remove a file of the bundle.
    FandeckRef open(const std::string& name) {
        const fs::path copy = test::scratchPath(name + ".deck");
        fs::copy_file(bundle_ / "Decks" / (name + ".deck"), copy, fs::copy_options::overwrite_existing);
        return FandeckOpen(copy.c_str());
    }
    fs::path bundle_;
    std::vector<std::string> names_;
};

TEST_F(ShippedGuidesTest, EveryListedGuideOpensWithItsCovers) {
    ASSERT_GE(names_.size(), 3u);
    std::set<std::string> uniqueNames;
    unsigned largest = 0;
    for (const std::string& name : names_) {
        FandeckRef guide = open(name);
        ASSERT_NE(guide, nullptr) << name;
        uniqueNames.insert(FandeckGetUniqueName(guide));
        EXPECT_EQ(FandeckGetMaxPatchPerPage(guide), 7);
        // Counts places, spacers included. At seven to a page the 2000 asked for below needs a
        // guide of at least 286 pages.
        largest = std::max(largest, FandeckGetNumberOfPages(guide) * 7);
        int size = 0;
        const uint8_t* cover = FandeckGetHorizontalCover(guide, &size);
        // Fatal, as the first four bytes of the cover are read next.
        ASSERT_GT(size, 4) << name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(cover), 4), "%PDF");
        // The picture is filed under the guide's unique name, not under its name in the list.
        EXPECT_TRUE(fs::exists(bundle_ / "FandeckHorizontalCovers" / (std::string(FandeckGetUniqueName(guide)) + ".png")));
        FandeckRelease(guide);
    }
    EXPECT_EQ(uniqueNames.size(), names_.size());
    EXPECT_GE(largest, 2000u);
}

TEST_F(ShippedGuidesTest, TheShippedGuidesHoldWhatTheGeneratorMade) {
    const fs::path source = fs::path(std::getenv("MV_SOURCE_DIR")) / "resources" / "guides";
    const std::pair<const char*, Guide> expected[] = {
        {"HueCircle", guidegen::hueCircleGuide()},
        {"CentroidAtlas", guidegen::centroidGuide((source / "iscc-nbs-centroids.tsv").string())},
        {"NeutralSteps", guidegen::neutralGuide()},
        {"SpectralRamps", guidegen::spectralGuide()},
    };
    for (const auto& [name, guide] : expected) {
        FandeckRef opened = open(name);
        expectGuideReadsBack(opened, guide);
        FandeckRelease(opened);
    }
}

TEST(ShippedGuideValuesTest, AgreeWithTheColourEngine) {
    // A chip's Lab is what the engine makes of its sRGB (or, for a measured curve, of its
    // reflectance, its sRGB then showing it within a rounding step), LCh follows from Lab and the
    // HTML text from sRGB; so a photo of a chip's sRGB finds the chip.
    const fs::path source = fs::path(std::getenv("MV_SOURCE_DIR")) / "resources" / "guides";
    const Guide guides[] = {guidegen::hueCircleGuide(),
                            guidegen::centroidGuide((source / "iscc-nbs-centroids.tsv").string()),
                            guidegen::neutralGuide(), guidegen::spectralGuide()};
    size_t measured = 0;
    for (const Guide& guide : guides) {
        for (const GuideColour& c : guide.colours) {
            const RGBTriple rgb{c.rgb[0], c.rgb[1], c.rgb[2]};
            const LabTriple lab{c.lab[0], c.lab[1], c.lab[2]};
            LabTriple fromRGB{};
            ASSERT_EQ(ConvertRGBToLab(&rgb, &fromRGB), 1);
            LChTriple lch{};
            ASSERT_EQ(ConvertLabToLCh(&lab, &lch), 1);
            EXPECT_DOUBLE_EQ(lch.C, c.lch[1]) << c.number;
            EXPECT_DOUBLE_EQ(lch.h, c.lch[2]) << c.number;
            // Room for the number sign, six hex digits and the terminating zero: sRGB 10, 11, 12
            // prints as #0A0B0C. The casts cut off fractions, so the text describes the colour
            // fully when its channels are whole numbers.
            char html[8];
            std::snprintf(html, sizeof html, "#%02X%02X%02X", int(c.rgb[0]), int(c.rgb[1]), int(c.rgb[2]));
            EXPECT_EQ(c.html, html);
            if (c.reflectance.empty()) {
                // Exactly zero, not merely close: the generated Lab has to be the engine's own
                // result for this sRGB, unrounded.
                EXPECT_EQ(CalculateDeltaE(&fromRGB, &lab), 0.0) << c.number;
                continue;
            }
            ++measured;
            // Fatal, because the copy below writes one element per sample into an array made for
            // 36.
            ASSERT_EQ(c.reflectance.size(), 36u);
            ReflectanceCurve36 curve{};
            std::copy(c.reflectance.begin(), c.reflectance.end(), curve.values);
            LabTriple fromCurve{};
            ASSERT_EQ(ConvertSpectralToLab(&curve, &fromCurve), 1);
            EXPECT_LT(CalculateDeltaE(&fromCurve, &lab), 1e-9) << c.number;
            EXPECT_LE(CalculateDeltaE(&fromRGB, &lab), 1.5) << c.number;
        }
    }
    // Proves that the branch for measured curves ran for a good number of colours and was not
    // passed over in silence.
    EXPECT_GT(measured, 200u);
}

}  // namespace
}  // namespace mv
