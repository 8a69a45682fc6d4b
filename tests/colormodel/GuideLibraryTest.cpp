// The guide list and guide objects over the sample guides of the build's bundle.
#include <algorithm>
#include <atomic>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "ChildProcesses.h"
#include "colormodel/CLColor.h"
#include "colormodel/CLLibrary.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/UIPDF.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

// Looks a bundled guide up in the shared list, so a test gets the same object, with the same
// caches, as through veltoraFandecks(): the list test below compares the two by pointer. An
// unknown identifier is recorded as a test failure under its own text.
std::shared_ptr<CLLibrary> guide(std::string_view identifier) {
    auto found = CLLibrary::veltoraFandeckWithIdentifier(identifier);
    EXPECT_TRUE(found) << identifier;
    return found;
}

TEST(GuideList, BundleGuidesInOrderCopiedOnce) {
    const auto& guides = CLLibrary::veltoraFandecks();
    ASSERT_EQ(guides.size(), 4u);
    EXPECT_EQ(guides[0]->name(), "Hue Circle");
    EXPECT_EQ(guides[1]->name(), "Centroid Atlas");
    EXPECT_EQ(guides[2]->name(), "Neutral Steps");
    EXPECT_EQ(guides[3]->name(), "Spectral Ramps");
    // Spacers count as colours, so the number of colours is a whole number of pages: a guide of 7
    // a page whose last page holds 3 real colours still counts 7 for that page.
    EXPECT_EQ(guides[0]->numberOfColors(), guides[0]->numberOfPages() * guides[0]->numberOfColorsPerPage());
    EXPECT_TRUE(fs::exists(CLLibrary::fandecksFolder() / "HueCircle.deck"));
    EXPECT_TRUE(fs::exists(CLLibrary::fandecksHorizontalCoverFolder() / "myveltora.hue-circle.png"));
    // The same address means that the second call returned the list already made. The tests here
    // keep references to it and rely on that.
    EXPECT_EQ(&CLLibrary::veltoraFandecks(), &guides);
    // Four guides have the indices 0 to 3, so 4 is the first one past the end and answers null, as
    // an unknown identifier does.
    EXPECT_EQ(CLLibrary::veltoraFandeckAtIndex(4), nullptr);
    EXPECT_EQ(CLLibrary::veltoraFandeckWithName("Neutral Steps"), guides[2]);
    EXPECT_EQ(CLLibrary::veltoraFandeckWithIdentifier("myveltora.centroid-atlas"), guides[1]);
    EXPECT_EQ(CLLibrary::veltoraFandeckWithIdentifier("nothing"), nullptr);
    EXPECT_TRUE(guides[1]->pdfCoverImage());
    EXPECT_GT(guides[1]->pdfCoverImage()->numberOfPages(), 0u);
}

// A file in the guide folder that differs from the bundle's guide of its name is copied again:
// another guide under that name, or the guide with 4 KB of its colour pages garbled (its record
// intact, so it would be listed with its colours and none of them could be read).
TEST(GuideList, AnInstalledGuideThatDiffersFromTheBundlesIsCopiedAgain) {
    // The wrong files have to be in place before the first call that makes the list, because that
    // call does the copying. The folder must not hold these two names yet, since fs::copy_file
    // without options throws when its target exists.
    const fs::path folder = CLLibrary::fandecksFolder();
    fs::create_directories(folder);
    fs::copy_file(resourceDirectory() / "Decks" / "NeutralSteps.deck", folder / "HueCircle.deck");
    fs::copy_file(resourceDirectory() / "Decks" / "SpectralRamps.deck", folder / "SpectralRamps.deck");
    Data garbled = readFile(folder / "SpectralRamps.deck").value();
    // With more than 12288 bytes the garbled block, which starts 8192 bytes before the end, begins
    // after byte 4096, so the first 4 KB of the file stay as they were.
    ASSERT_GT(garbled.size(), 3 * 4096u);
    // The file keeps its length, so a comparison of sizes alone would take it for the bundle's
    // guide. The cast keeps the low 8 bits: an index of 2 would give 262 - 256 = 6.
    for (size_t i = garbled.size() - 2 * 4096; i < garbled.size() - 4096; ++i) garbled[i] = uint8_t(i * 131);
    ASSERT_TRUE(writeFileAtomically(folder / "SpectralRamps.deck", garbled));

    // This first call finds both files and has to replace them before it opens any guide.
    const auto& guides = CLLibrary::veltoraFandecks();
    ASSERT_EQ(guides.size(), 4u);
    for (const char* name : {"HueCircle.deck", "SpectralRamps.deck"})
        EXPECT_EQ(readFile(folder / name), readFile(resourceDirectory() / "Decks" / name)) << name;
    EXPECT_EQ(guides[0]->identifier(), "myveltora.hue-circle");
    const auto ramps = CLLibrary::veltoraFandeckWithName("Spectral Ramps");
    ASSERT_TRUE(ramps);
    // Equal bytes on disk do not show that the listed guide reads the new copy. Reading its last
    // colour and searching for that colour's number goes through the guide object itself.
    const unsigned last = unsigned(ramps->numberOfColors()) - 1;
    const auto colour = ramps->colorInBookOrderAtIndex(last);
    ASSERT_TRUE(colour);
    EXPECT_FALSE(ramps->searchForColorsInBookOrderWithContent(colour->veltoraNumber).empty());
}

TEST(GuideList, PurgeBeforeTheListDoesNothing) {
    // This call has to come before anything in the process makes the list. The purge must neither
    // fail without a list nor leave behind an empty one that the next call would return.
    CLLibrary::purgeAll();
    EXPECT_EQ(CLLibrary::veltoraFandecks().size(), 4u);
}

// A purge that keeps one guide leaves what it has read (its cover among it) and drops the others'.
TEST(GuideList, APurgeKeepsTheGuideItIsToldToKeep) {
    const auto ramps = CLLibrary::veltoraFandeckWithName("Spectral Ramps");
    const auto hue = CLLibrary::veltoraFandeckWithName("Hue Circle");
    ASSERT_TRUE(ramps && hue);
    // Both covers are read before the purge and compared by pointer after it: the same pointer
    // means that the guide kept its picture, another one that it made the picture again.
    const auto rampsCover = ramps->coverImage(), hueCover = hue->coverImage();
    ASSERT_TRUE(rampsCover && hueCover);
    CLLibrary::purgeAll(ramps.get());
    EXPECT_EQ(ramps->coverImage(), rampsCover);
    EXPECT_NE(hue->coverImage(), hueCover);
}

// A bundled guide's cover, which the main screen shows in its first frame, is the bundle's own
// picture, read in the program: no reader is started on the way to the first frame.
TEST(GuideList, ABundledGuidesCoverIsReadWithoutAReader) {
    const auto hue = CLLibrary::veltoraFandeckWithName("Hue Circle");
    ASSERT_TRUE(hue);
    // Takes both ways to the cover, the read ahead in the background and the direct call, before
    // looking for child processes. A reader started by either of them would fail the last check.
    hue->readCoverInBackground();
    const auto cover = hue->coverImage();
    ASSERT_TRUE(cover);
    // The width is compared with the bundle's picture loaded by name, which ties the cover to that
    // file without fixing a number of pixels here.
    EXPECT_EQ(cover->size().width, UIImage::imageNamed("FandeckHorizontalCovers/myveltora.hue-circle.png")->size().width);
    EXPECT_TRUE(test::childProcesses().empty()) << "a picture reader was started";
}

TEST(GuideObject, EmptyAndUnopenable) {
    // A guide made without a file has no colours but still answers 7 colours a page, so a caller
    // that divides an index by the page size does not divide by zero.
    CLLibrary empty;
    EXPECT_EQ(empty.numberOfColors(), 0u);
    EXPECT_EQ(empty.numberOfColorsPerPage(), 7u);
    EXPECT_EQ(empty.colorInBookOrderAtIndex(0), nullptr);
    EXPECT_EQ(CLLibrary::initWithFilename("/nonexistent/guide.deck"), nullptr);
}

// Every reader answers its neutral value out of range, a negative index included.
TEST(GuideObject, ReadersOutOfRange) {
    const auto atlas = guide("myveltora.centroid-atlas");
    // The two indices lie just outside the range on either side. The number of colours is also
    // past the last page, as there are fewer pages than colours, so it serves for the page reader
    // at the end of the loop too.
    for (const int index : {-1, int(atlas->numberOfColors())}) {
        EXPECT_EQ(atlas->labCacheInBookOrderAtIndex(index), nullptr);
        EXPECT_EQ(atlas->LChCacheInBookOrderAtIndex(index), nullptr);
        EXPECT_EQ(atlas->sRGBCacheInBookOrderAtIndex(index), nullptr);
        EXPECT_EQ(atlas->displayRGBCacheInBookOrderAtIndex(index), nullptr);
        EXPECT_EQ(atlas->centroidCacheInBookOrderAtIndex(index), 0);
        EXPECT_EQ(atlas->centroidGroupcheInBookOrderAtIndex(index), 0);
        // Out of range counts as a spacer, so a loop that skips spacers passes over such an index
        // instead of using the null that the value readers return for it.
        EXPECT_TRUE(atlas->isSpacerCacheInBookOrderAtIndex(index));
        // Identifiers and book orders answer -1 here and not 0, while the centroid readers above
        // answer 0, which no real group uses.
        EXPECT_EQ(atlas->databaseIdentifierCacheInBookOrderAtIndex(index), -1);
        EXPECT_EQ(atlas->bookOrderAtIndex(index), -1);
        EXPECT_TRUE(atlas->displayColorsInBookOrderForPageAtIndex(index).empty());
    }
    EXPECT_EQ(atlas->colorInBookOrderAtIndex(atlas->numberOfColors()), nullptr);
    // Database identifiers count from 1 and indices from 0: identifier 1 is the colour at index 0,
    // and the last valid identifier equals the number of colours. So 0 and the number plus 1 are
    // the nearest values outside.
    EXPECT_EQ(atlas->colorWithDatabaseIdentifier(0), nullptr);
    EXPECT_EQ(atlas->colorWithDatabaseIdentifier(int(atlas->numberOfColors()) + 1), nullptr);
    EXPECT_EQ(atlas->colorWithDatabaseIdentifier(1), atlas->colorInBookOrderAtIndex(0));
}

// The atlas starts each hue family on a new page, so pages end in spacers.
TEST(GuideObject, SpacersAndPages) {
    const auto atlas = guide("myveltora.centroid-atlas");
    int spacer = -1;
    // Stops at the first spacer, since the condition ends the loop once `spacer` is no longer
    // negative. The assertion after it guards the index before it is cast to unsigned.
    for (int i = 0; i < int(atlas->numberOfColors()) && spacer < 0; ++i)
        if (atlas->isSpacerCacheInBookOrderAtIndex(i)) spacer = i;
    ASSERT_GE(spacer, 0);
    // A spacer has its own place in the Lab cache, with values that add up to 0. That differs from
    // an index out of range, for which the reader returns null.
    const double* lab = atlas->labCacheInBookOrderAtIndex(spacer);
    EXPECT_EQ(lab[0] + lab[1] + lab[2], 0.0);
    // A spacer is also a colour object, marked as one and without a number. Asking twice returns
    // the same object, so the guide keeps spacers like other colours.
    const auto color = atlas->colorInBookOrderAtIndex(unsigned(spacer));
    ASSERT_TRUE(color);
    EXPECT_TRUE(color->veltoraIsSpacer);
    EXPECT_TRUE(color->veltoraNumber.empty());
    EXPECT_EQ(atlas->colorInBookOrderAtIndex(unsigned(spacer)), color);

    const unsigned perPage = atlas->numberOfColorsPerPage();
    // Page and slot come from dividing the index by the page size: with 7 a page, index 19 is slot
    // 5 of page 2. The display list has null in a spacer's slot, so the slots after it keep their
    // positions.
    const auto page = atlas->displayColorsInBookOrderForPageAtIndex(int(unsigned(spacer) / perPage));
    ASSERT_EQ(page.size(), perPage);
    EXPECT_EQ(page[unsigned(spacer) % perPage], nullptr);
    // Slot 0 must hold a colour: a family begins at the top of a page, so spacers fill the rest of
    // a page that has been started.
    EXPECT_TRUE(page[0]);
    // The other page list has a full page of entries as well. The page index equal to the number
    // of pages is the first one past the end and gives an empty list, not a shortened page.
    EXPECT_EQ(atlas->colorsInBookOrderInPage(unsigned(spacer) / perPage).size(), perPage);
    EXPECT_TRUE(atlas->colorsInBookOrderInPage(atlas->numberOfPages()).empty());

    // Index 13 is the fourteenth colour, as indices count from 0; with 7 a page it would be the
    // last slot of page 1. The two lookups must lead from the colour object back to this index.
    const auto thirteenth = atlas->colorInBookOrderAtIndex(13);
    EXPECT_EQ(atlas->pageInBookOrderForColor(*thirteenth), int(13 / perPage));
    EXPECT_EQ(atlas->indexInBookOrderOfColor(*thirteenth), 13u);
    // A new CLColor belongs to no guide, so it has neither an index nor a page. The two lookups
    // report this differently: kCLNotFound for the unsigned index, -1 for the signed page.
    EXPECT_EQ(atlas->indexInBookOrderOfColor(CLColor()), kCLNotFound);
    EXPECT_EQ(atlas->pageInBookOrderForColor(CLColor()), -1);
    // A page has the page name of its first colour. An index that was not found can be passed on
    // as it is and gives an empty name.
    EXPECT_EQ(atlas->pageNameAtIndex(0), atlas->colorInBookOrderAtIndex(0)->veltoraPageName);
    EXPECT_EQ(atlas->pageNameAtIndex(kCLNotFound), "");
    EXPECT_EQ(atlas->randomColor(), nullptr);
}

TEST(GuideObject, ColourValuesFromTheGuide) {
    const auto hue = guide("myveltora.hue-circle");
    // Index 10 has the identifier 11 and the book order 11, because both count from 1.
    const auto color = hue->colorInBookOrderAtIndex(10);
    ASSERT_TRUE(color);
    EXPECT_FALSE(color->veltoraIsSpacer);
    EXPECT_EQ(color->veltoraDatabaseIdentifier, 11);
    EXPECT_EQ(color->veltoraBookOrder, 11);
    EXPECT_EQ(color->veltoraFandeckIdentifier, "myveltora.hue-circle");
    EXPECT_FALSE(color->veltoraNumber.empty());
    const double* lab = hue->labCacheInBookOrderAtIndex(10);
    // Exact equality is intended: the colour must carry the very number of the Lab cache, with no
    // conversion between them.
    EXPECT_EQ(color->veltoraLabD502()->L, lab[0]);
    EXPECT_EQ(color->veltoraCentroidGroup, hue->centroidGroupcheInBookOrderAtIndex(10));
    // A real colour has a group of at least 1; 0 is what the group reader answers for an index out
    // of range.
    EXPECT_GE(color->veltoraCentroidGroup, 1);
    const double* srgb = hue->sRGBCacheInBookOrderAtIndex(10);
    // Channels are cut off, not rounded: 127.6 gives 127. The small addend catches products that
    // fall just short of a whole number through floating point error, so 127.9999999999 becomes
    // 128 and not 127.
    EXPECT_EQ(color->veltorasRGBRed(), int(srgb[0] * 255 + 1e-9));
    // The guide's HTML text is not six characters: it is made from the sRGB triple.
    char html[7];
    // Two upper-case hex digits for each channel, so 255, 128, 0 gives FF8000; six digits and the
    // terminator fill the seven bytes exactly.
    std::snprintf(html, sizeof html, "%02X%02X%02X", color->veltorasRGBRed(), color->veltorasRGBGreen(),
                  color->veltorasRGBBlue());
    EXPECT_EQ(color->veltoraHTML, html);
    // Without a display profile the display colours are the sRGB ones.
    EXPECT_FLOAT_EQ(hue->displayRGBCacheInBookOrderAtIndex(10)[1], float(srgb[1]));
}

TEST(GuideObject, PurgeRefillsTheSameValues) {
    const auto hue = guide("myveltora.hue-circle");
    const auto before = hue->colorInBookOrderAtIndex(100);
    // Copied by value, so the comparison after the purge does not depend on storage that belongs
    // to a colour or to the guide.
    const LabTriple lab = *before->veltoraLabD502();
    hue->purge();
    // No explicit load is needed after a purge: the first read fills the caches again, with
    // exactly the same doubles.
    const double* again = hue->labCacheInBookOrderAtIndex(100);
    EXPECT_EQ(again[0], lab.L);
    EXPECT_EQ(again[2], lab.b);
    const auto after = hue->colorInBookOrderAtIndex(100);
    // The colour object is made anew, so pointers do not identify a colour across a purge. isEqual
    // does, as it goes by the guide and the database identifier.
    EXPECT_NE(after, before);
    EXPECT_TRUE(after->isEqual(before.get()));
}

TEST(GuideLookups, SearchByNumberAndText) {
    const auto hue = guide("myveltora.hue-circle");
    const auto color = hue->colorInBookOrderAtIndex(42);
    EXPECT_EQ(hue->searchForColorInBookOrderWithNumber(color->veltoraNumber), color);
    // Without its last character the number must find nothing in an exact search, so the colour at
    // index 42 has to be one whose shortened number is not itself a number of the guide.
    const std::string prefix = color->veltoraNumber.substr(0, color->veltoraNumber.size() - 1);
    EXPECT_EQ(hue->searchForColorInBookOrderWithNumber(prefix), nullptr);
    // The second argument admits numbers that merely begin with the text. Several may do so, and
    // therefore the result is checked for its prefix and not for being the colour at index 42.
    const auto byPrefix = hue->searchForColorInBookOrderWithNumber(prefix, true);
    ASSERT_TRUE(byPrefix);
    EXPECT_TRUE(byPrefix->veltoraNumber.starts_with(prefix));
    // A content search may return further colours that match the name, so the test asks whether
    // the colour is among them and not for an exact list.
    const auto content = hue->searchForColorsInBookOrderWithContent(color->veltoraName);
    EXPECT_NE(std::find(content.begin(), content.end(), color), content.end());
    EXPECT_TRUE(hue->searchForColorsInBookOrderWithContent("no such colour").empty());
}

// The nearest colour is the smallest colour difference among the guide colours of the query's
// colour-name family, as a scan of all colours finds it.
TEST(GuideLookups, NearestWithinTheFamily) {
    const auto hue = guide("myveltora.hue-circle");
    for (int k = 0; k < 200; ++k) {
        // Spreads 200 repeatable queries over L from 20 to 89 and over a and b from -70 to 69,
        // stepping by numbers that mix the three channels: k = 1 gives 57, -17, -41 and k = 3
        // gives 61, -51, 17.
        const LabTriple query{20.0 + (k * 37) % 70, double((k * 53) % 140) - 70, double((k * 29) % 140) - 70};
        const int family = GetCentroidGroup(FindNearestCentroid(&query));
        // Stays kCLNotFound when the guide has no colour in the query's family, and the lookup
        // must then answer the same instead of taking a colour of another family.
        unsigned expected = kCLNotFound;
        double best = 0;
        for (unsigned i = 0; i < hue->numberOfColors(); ++i) {
            if (hue->isSpacerCacheInBookOrderAtIndex(int(i)) || hue->centroidGroupcheInBookOrderAtIndex(int(i)) != family)
                continue;
            const double* lab = hue->labCacheInBookOrderAtIndex(int(i));
            const LabTriple own{lab[0], lab[1], lab[2]};
            const double difference = CalculateDeltaE(&query, &own);
            // The strict comparison keeps the lowest index among equal differences. The lookup has
            // to settle ties in the same way, because the indices are compared and not the
            // differences.
            if (expected == kCLNotFound || difference < best) expected = i, best = difference;
        }
        EXPECT_EQ(hue->bestMatchingColorIndexForLab(&query), expected) << k;
    }
    const auto color = hue->colorInBookOrderAtIndex(500);
    EXPECT_EQ(hue->bestMatchingColorForLab(color->veltoraLabD502()), color);
    // With the colour itself passed over, the next best one has to come from the same family.
    const auto other = hue->bestMatchingColorForLab(color->veltoraLabD502(), color.get());
    ASSERT_TRUE(other);
    EXPECT_NE(other, color);
    EXPECT_EQ(other->veltoraCentroidGroup, color->veltoraCentroidGroup);
    EXPECT_EQ(CLLibrary::bestMatchingColorInLibrary(nullptr, color->veltoraLabD502()), nullptr);
}

// The colour to pass over is one of the guide searched: the same book order in another guide is
// another colour, and the cross references must still find it.
TEST(GuideLookups, DisregardedColourOnlyInItsOwnGuide) {
    const auto atlas = guide("myveltora.centroid-atlas");
    // Index 0 must be a real colour, because a spacer could not be the nearest match that the test
    // looks for.
    const auto target = atlas->colorInBookOrderAtIndex(0);
    ASSERT_TRUE(target && !target->veltoraIsSpacer);
    const LabTriple* lab = target->veltoraLabD502();
    // The probe is built by hand with the target's Lab values, identifier and book order, so the
    // one thing that changes between the two lookups is the guide it claims to belong to.
    CLColor probe;
    const double values[3] = {lab->L, lab->a, lab->b};
    probe.setVeltoraLabD502(values);
    probe.veltoraDatabaseIdentifier = probe.veltoraBookOrder = target->veltoraBookOrder;
    probe.veltoraFandeckIdentifier = "myveltora.hue-circle";
    // Under the other guide's identifier the probe rules nothing out, and the target, at a
    // difference of 0, is found. Under the atlas's own identifier the same numbers name the
    // target, and it is passed over.
    EXPECT_EQ(atlas->bestMatchingColorForLab(lab, &probe), target);
    probe.veltoraFandeckIdentifier = atlas->identifier();
    EXPECT_NE(atlas->bestMatchingColorForLab(lab, &probe), target);
}

TEST(GuideLookups, NearestOfAnSRGBColourNearestFirst) {
    const auto hue = guide("myveltora.hue-circle");
    const auto color = hue->colorInBookOrderAtIndex(700);
    const int* rgb = color->veltorasRGB();
    // The three channels are whole numbers from 0 to 255 and the last argument is the number of
    // colours wanted.
    const auto five = CLLibrary::bestMatchingColorsInLibrary(hue, rgb[0], rgb[1], rgb[2], 5);
    ASSERT_EQ(five.size(), 5u);
    LabTriple lab{};
    // Converts the same channels, still on the scale of 0 to 255, so the order of the list is
    // judged against the query and not against the guide colour.
    const RGBTriple query{double(rgb[0]), double(rgb[1]), double(rgb[2])};
    ConvertRGBToLab(&query, &lab);
    // Comparing the four neighbouring pairs is enough to show that five colours are sorted. Equal
    // differences are allowed.
    for (size_t k = 1; k < five.size(); ++k)
        EXPECT_LE(CalculateDeltaE(&lab, five[k - 1]->veltoraLabD502()), CalculateDeltaE(&lab, five[k]->veltoraLabD502()));
    EXPECT_EQ(CLLibrary::bestMatchingColorInLibrary(hue, rgb[0], rgb[1], rgb[2]), five[0]);
    EXPECT_TRUE(CLLibrary::bestMatchingColorsInLibrary(hue, rgb[0], rgb[1], rgb[2], 0).empty());
    bool called = false;
    // The form with a callback must have called it before it returns: `called` is read straight
    // afterwards and no run loop turns in between. The last call has to be the finished one with
    // both colours.
    CLLibrary::bestMatchingColorsInLibrary(hue, rgb[0], rgb[1], rgb[2], 2, [&](const CLColorList& list, bool done) {
        called = done && list.size() == 2;
    });
    EXPECT_TRUE(called);
}

TEST(GuideLookups, NearestToAnLChQueryUsesAWindowWithoutHueWrap) {
    const auto hue = guide("myveltora.hue-circle");
    const auto color = hue->colorInBookOrderAtIndex(300);
    // A query with the exact LCh values of a guide colour must return that colour.
    EXPECT_EQ(CLLibrary::bestMatchingColorInLibrary(hue, color->veltoraLch()), color);
    // The circle's first hue is 0: a query just below 360 is 350 or more away from it.
    const auto red = hue->colorInBookOrderAtIndex(6);
    ASSERT_LT(red->veltoraLch()->h, 1.0);
    // Keeps lightness and chroma and changes the hue alone. Around the circle 359.9 is at most 1.1
    // away from the red's hue, but as plain numbers they are more than 358.9 apart.
    const LChTriple wrapped{red->veltoraLch()->L, red->veltoraLch()->C, 359.9};
    const auto found = CLLibrary::bestMatchingColorInLibrary(hue, &wrapped);
    // Finding nothing is a valid result. If there is a colour, its hue must be near the query on
    // the number line, above 340, which rules out the red at the other end.
    if (found) {
        EXPECT_GT(found->veltoraLch()->h, 340.0);
    }
}

// Pixels A, R, G, B; every second pixel in each direction from the last one is sampled.
std::vector<uint8_t> argbImage(unsigned width, unsigned height, const std::function<std::array<int, 3>(unsigned, unsigned)>& at) {
    // The rows follow each other without padding. Widening to size_t before multiplying keeps the
    // product out of 32-bit arithmetic, here and in the offset below: pixel 1, 1 of a picture 2
    // wide starts at byte (1 * 2 + 1) * 4 = 12.
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const auto rgb = at(x, y);
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            p[0] = 255, p[1] = uint8_t(rgb[0]), p[2] = uint8_t(rgb[1]), p[3] = uint8_t(rgb[2]);
        }
    return pixels;
}

TEST(GuideExtraction, SamplingOfSmallPictures) {
    const auto hue = guide("myveltora.hue-circle");
    const auto color = hue->colorInBookOrderAtIndex(900);
    const int* rgb = color->veltorasRGB();
    const auto one = argbImage(1, 1, [&](unsigned, unsigned) { return std::array{rgb[0], rgb[1], rgb[2]}; });
    // The last argument is an upper limit: one pixel gives one colour although five are allowed.
    const auto fromOne = hue->extractColorsFromARGBData(one.data(), 1, 1, 5);
    ASSERT_EQ(fromOne.size(), 1u);
    EXPECT_EQ(fromOne[0], CLLibrary::bestMatchingColorInLibrary(hue, rgb[0], rgb[1], rgb[2]));
    // Of a 2 × 2 picture only the pixel at row 1, column 1 counts.
    const auto four = argbImage(2, 2, [&](unsigned x, unsigned y) {
        // The other three pixels are blue, so if one of them were sampled it could add a colour or
        // shift the result away from that of the single pixel.
        return x == 1 && y == 1 ? std::array{rgb[0], rgb[1], rgb[2]} : std::array{0, 0, 255};
    });
    EXPECT_EQ(hue->extractColorsFromARGBData(four.data(), 2, 2, 5), fromOne);
    // A width of 0 gives an empty list, although the pointer refers to a real pixel.
    EXPECT_TRUE(hue->extractColorsFromARGBData(one.data(), 0, 1, 5).empty());
    // The same pixels stored B, G, R, A.
    const std::vector<uint8_t> bgra{uint8_t(rgb[2]), uint8_t(rgb[1]), uint8_t(rgb[0]), 255};
    EXPECT_EQ(hue->extractColorsFromBGRAData(bgra.data(), 1, 1, 5), fromOne);
}

// Five flat patches of guide colours of five families, with a little noise, of five sizes: the
// five colours come back, the largest patch first.
TEST(GuideExtraction, FivePatchesGiveTheirGuideColours) {
    const auto hue = guide("myveltora.hue-circle");
    // Patch colours whose noisy versions all match one guide colour, each of another family.
    std::vector<CLColorRef> chosen;
    // Holds the RGB values to paint, while `chosen` holds the guide colour that they match. The
    // two lists grow together, so patch i is expected to give chosen[i].
    std::vector<std::array<int, 3>> patches;
    // Tries the indices 3, 40, 77 and so on until five patches are found; the stride takes the
    // search through the guide faster than neighbouring colours would.
    for (unsigned i = 3; i < hue->numberOfColors() && chosen.size() < 5; i += 37) {
        const int* rgb = hue->colorInBookOrderAtIndex(i)->veltorasRGB();
        const auto target = CLLibrary::bestMatchingColorInLibrary(hue, rgb[0], rgb[1], rgb[2]);
        bool stable = target != nullptr;
        // Checks the same shifts, with green moved the opposite way and the same clamping, that
        // the picture below uses as noise. The shift of 0 is already covered by `target`. So each
        // pixel value a patch can contain matches the one guide colour.
        for (int d : {-2, -1, 1, 2})
            stable = stable && CLLibrary::bestMatchingColorInLibrary(hue, std::clamp(rgb[0] + d, 0, 255),
                                                                     std::clamp(rgb[1] - d, 0, 255),
                                                                     std::clamp(rgb[2] + d, 0, 255)) == target;
        bool newFamily = stable;
        // Compares the family with those already chosen, so two patches cannot be merged or
        // confused within one family.
        for (const auto& other : chosen)
            newFamily = newFamily && other->veltoraCentroidGroup != target->veltoraCentroidGroup;
        if (!newFamily) continue;
        chosen.push_back(target);
        patches.push_back({rgb[0], rgb[1], rgb[2]});
    }
    ASSERT_EQ(chosen.size(), 5u);
    // Columns of widths 40, 32, 24, 16, 8 of a picture 120 wide.
    const unsigned edges[] = {40, 72, 96, 112, 120};
    const auto pixels = argbImage(120, 50, [&](unsigned x, unsigned y) {
        size_t patch = 0;
        while (x >= edges[patch]) ++patch;
        const auto& rgb = patches[patch];
        // Gives a shift from -2 to 2: column 3 of row 1 has 34 % 5 = 4 and so 2. The conversion to
        // int comes before the subtraction, as an unsigned 0 - 2 would wrap around.
        const int d = int((x * 7 + y * 13) % 5) - 2;
        return std::array{std::clamp(rgb[0] + d, 0, 255), std::clamp(rgb[1] - d, 0, 255), std::clamp(rgb[2] + d, 0, 255)};
    });
    // The patches have the full height of the picture, so their widths decide how many samples
    // each one gets and thereby the order of the result.
    EXPECT_EQ(hue->extractColorsFromARGBData(pixels.data(), 120, 50, 5), chosen);
    // A lower limit must keep the colours of the two largest patches, in the same order.
    const auto two = hue->extractColorsFromARGBData(pixels.data(), 120, 50, 2);
    EXPECT_EQ(two, CLColorList(chosen.begin(), chosen.begin() + 2));
}

// The cover is the PNG of the cover folder, or else the horizontal cover's page with rounded corners.
TEST(GuidePictures, Covers) {
    const auto& guides = CLLibrary::veltoraFandecks();
    const auto fromFile = guides[0]->coverImage();
    ASSERT_TRUE(fromFile);
    // The second call returns the picture already read and not a new one.
    EXPECT_EQ(guides[0]->coverImage(), fromFile);
    // The file has to go before this guide's cover is asked for the first time; a cover already
    // held would hide that the file is missing.
    fs::remove(CLLibrary::fandecksHorizontalCoverFolder() / (guides[1]->identifier() + ".png"));
    const auto drawn = guides[1]->coverImage();
    ASSERT_TRUE(drawn);
    const QImage& pixels = drawn->CGImageRef()->qImage();
    EXPECT_EQ(pixels.pixelColor(0, 0).alpha(), 0);  // cut off by the rounded corner
    // The middle of the second row is opaque, so the transparent pixel above comes from the corner
    // and not from a picture that is empty.
    EXPECT_EQ(pixels.pixelColor(pixels.width() / 2, 1).alpha(), 255);
    // Purging a loaded guide drops its cover; one not loaded keeps it.
    guides[0]->purge();
    EXPECT_EQ(guides[0]->coverImage(), fromFile);
    // The load makes the difference between the two purges: the first found no caches and left the
    // cover, this one finds them and drops it too.
    guides[0]->loadCacheIfNeeded();
    guides[0]->purge();
    EXPECT_NE(guides[0]->coverImage(), fromFile);
}

TEST(GuidePictures, IndexStripsAndMosaic) {
    const auto neutral = guide("myveltora.neutral-steps");
    const unsigned n = neutral->numberOfColors();
    EXPECT_EQ(neutral->indexImageOfSize(0, 10), nullptr);
    // A width of twice the number of colours gives each colour a band of 2 points, so the place of
    // a colour can be worked out directly.
    const auto strip = neutral->indexImageOfSize(2.0 * n, 4);
    const auto reversed = neutral->reversedIndexImageOfSize(2.0 * n, 4);
    ASSERT_TRUE(strip && reversed);
    const float scale = strip->scale();  // pixels per point: the bands are 2 points wide
    EXPECT_EQ(strip->CGImageRef()->qImage().width(), int(std::ceil(2.0 * n * scale)));
    for (unsigned i = 0; i < n; i += 5) {
        const float* rgb = neutral->displayRGBCacheInBookOrderAtIndex(int(i));
        const QColor expected = QColor::fromRgbF(rgb[0], rgb[1], rgb[2]);
        // Band i runs from point 2i to 2i + 2, so its middle is 2i + 1: for i = 5 at a scale of 2
        // that is pixel 22. Sampling the middle keeps clear of the edges between bands.
        EXPECT_EQ(strip->CGImageRef()->qImage().pixelColor(int((2 * i + 1) * scale), 2).rgb(), expected.rgb()) << i;
        // In the reversed strip colour i stands in band n - 1 - i: of ten colours the first would
        // have its middle at point 19.
        EXPECT_EQ(reversed->CGImageRef()->qImage().pixelColor(int((2 * (n - 1 - i) + 1) * scale), 2).rgb(), expected.rgb())
            << i;
    }

    const auto hue = guide("myveltora.hue-circle");
    const int* rgb = hue->colorInBookOrderAtIndex(1234)->veltorasRGB();
    // One flat colour makes the expected result independent of how the mosaic divides the picture.
    QImage flat(300, 200, QImage::Format_RGB32);
    flat.fill(QColor(rgb[0], rgb[1], rgb[2]));
    const auto mosaic = hue->veltoraMosaicFromImage(*UIImage::imageWithCGImage(CGImage::create(flat, CGColorSpace::deviceRGB())));
    ASSERT_TRUE(mosaic);
    const QImage& out = mosaic->CGImageRef()->qImage();
    EXPECT_EQ(out.size(), flat.size());
    // The mosaic has to show the nearest guide colour, which need not have the channels that were
    // painted.
    const auto nearest = CLLibrary::bestMatchingColorInLibrary(hue, rgb[0], rgb[1], rgb[2]);
    EXPECT_EQ(out.pixelColor(150, 100), QColor(nearest->veltorasRGBRed(), nearest->veltorasRGBGreen(), nearest->veltorasRGBBlue()));
}

// Each band drawn to the right edge over the ones before it: what the strip must look like.
QImage stripPaintedOverlapping(CLLibrary& guide, double width, double height, float scale, bool reversed) {
    // Fractions of a pixel round up, so a width of 97.3 points at a scale of 1 gives 98 pixels.
    const auto canvas = CGBitmapContext::createWithSize(size_t(std::ceil(width * scale)), size_t(std::ceil(height * scale)),
                                                        CGColorSpace::deviceRGB(), CGImageAlphaInfo::NoneSkipLast);
    const size_t n = guide.numberOfColors();
    canvas->draw([&](CGContext& context) {
        // Without antialiasing a pixel takes the colour of one band and no blend of two, which the
        // exact comparison of the pictures needs.
        context.setShouldAntialias(false);
        context.scaleCTM(scale, scale);
        for (size_t i = 0; i < n; ++i) {
            const float* rgb = guide.displayRGBCacheInBookOrderAtIndex(int(reversed ? n - 1 - i : i));
            const float components[4] = {rgb[0], rgb[1], rgb[2], 1};
            context.setFillColor(CGColor::create(CGColorSpace::deviceRGB(), components).get());
            // The left edge is worked out in double and then narrowed, and the width reaches past
            // the right end of the canvas. Later bands cover the surplus, so there are no gaps,
            // and a pixel touched by several bands shows the last of them.
            context.fillRect(CGRectMake(float(double(i) * width / double(n)), 0, float(width), float(height)));
        }
    });
    return canvas->makeImage()->qImage();
}

TEST(GuidePictures, IndexStripsMatchBandsPaintedOverEachOther) {
    for (const auto& guide : CLLibrary::veltoraFandecks()) {
        // The sizes include a fractional width and one with far more colours than pixels: the Hue
        // Circle has at least 1235 colours, so on 3 points more than 400 bands share each point.
        for (const auto& [width, height] : std::vector<std::pair<double, double>>{{320, 31}, {320, 7}, {97.3, 5}, {3, 2}}) {
            const auto strip = guide->indexImageOfSize(width, height);
            const auto reversed = guide->reversedIndexImageOfSize(width, height);
            ASSERT_TRUE(strip && reversed);
            // Compares the whole pictures, size and pixels. The painted one takes its scale from
            // the strip, so the test does not depend on the screen's scale.
            EXPECT_EQ(strip->CGImageRef()->qImage(), stripPaintedOverlapping(*guide, width, height, strip->scale(), false))
                << guide->identifier() << " " << width << "x" << height;
            EXPECT_EQ(reversed->CGImageRef()->qImage(), stripPaintedOverlapping(*guide, width, height, strip->scale(), true))
                << guide->identifier() << " " << width << "x" << height << " reversed";
        }
    }
}

// Extraction and measured-colour lookups on background queues, each handing its result back to
// the main queue, while the main thread makes and draws colours of the same guide.
TEST(GuideConcurrency, BackgroundLookupsWhileTheMainThreadReads) {
    RunLoop::main();
    const auto hue = CLLibrary::veltoraFandecks()[0];  // caches not yet loaded
    // A colour number read through a guide object of its own, so that `hue` stays unloaded.
    const std::string number = CLLibrary::initWithFilename(hue->filename())->colorInBookOrderAtIndex(123)->veltoraNumber;
    // The channels reach 59 * 4 = 236 and 39 * 6 = 234, so none of them wraps when it is stored in
    // a byte.
    const auto pixels = argbImage(60, 40, [](unsigned x, unsigned y) { return std::array{int(x * 4), int(y * 6), 128}; });
    constexpr size_t kTasks = 4;
    // Sized before the tasks start, so each one fills its own element and the vectors do not move
    // while results arrive.
    std::vector<CLColorList> extracted(kTasks);
    std::vector<CLColorRef> measured(kTasks);
    size_t handedBack = 0;  // main thread only
    for (size_t t = 0; t < kTasks; ++t)
        DispatchQueue::global()->async([&, t] {
            // The tasks refer to the test's local variables, so the function must not return
            // before they have finished. That is why no ASSERT may stand between their start and
            // the end of the wait below; `t` is copied because the loop changes it.
            CLColorList colours = hue->extractColorsFromARGBData(pixels.data(), 60, 40, 5);
            CLColorRef found;
            for (int k = 0; k < 20; ++k) {
                found = hue->searchForColorInBookOrderWithNumber(number, true);
                // The result is dropped; the call is there to run a match beside the main thread's
                // reads. The arguments stay within 0 to 255, with 228 and 27 for k = 19.
                CLLibrary::bestMatchingColorInLibrary(hue, k * 12, 255 - k * 12, 100);
            }
            // Copies both results, as the worker's own variables are gone when this block runs.
            // Writing them on the main thread alone is what lets `handedBack` be a plain number.
            DispatchQueue::main()->async([&, t, colours, found] {
                extracted[t] = colours;
                measured[t] = found;
                ++handedBack;
            });
        });
    std::vector<CLColorRef> seen;
    // The main thread makes colours and page lists while the first lookups may still be loading
    // the caches. The references are kept for the comparison at the end.
    for (unsigned i = 0; i < 300; ++i) {
        seen.push_back(hue->colorInBookOrderAtIndex(i));
        hue->displayColorsInBookOrderForPageAtIndex(int(i % hue->numberOfPages()));
    }
    // The blocks for the main queue run when this thread turns its run loop, so waiting without
    // turning it would never end. The limit of 0.1 seconds makes the loop look at the counter
    // again.
    while (handedBack < kTasks)
        RunLoop::main().runOnceBeforeDate(Date{Clock::current().now().secondsSinceReferenceDate + 0.1});
    for (size_t t = 0; t < kTasks; ++t) {
        // Compares colour references, so the tasks must agree on the colour objects themselves and
        // not just on their values.
        EXPECT_EQ(extracted[t], extracted[0]);
        EXPECT_EQ(measured[t], measured[0]);
    }
    EXPECT_EQ(extracted[0].size(), 5u);
    ASSERT_TRUE(measured[0]);
    EXPECT_TRUE(measured[0]->veltoraNumber.starts_with(number));
    // The background lookups must not have replaced colours that the main thread already holds.
    for (unsigned i = 0; i < 300; ++i) EXPECT_EQ(hue->colorInBookOrderAtIndex(i), seen[i]);
}

// The main thread purges (memory warnings, the end of an extraction) while background queues
// match against the same guide: a purge never frees the caches under a running match.
TEST(GuideConcurrency, PurgesFromTheMainThreadDuringBackgroundMatching) {
    RunLoop::main();
    const auto hue = guide("myveltora.hue-circle");
    const auto pixels = argbImage(80, 60, [](unsigned x, unsigned y) { return std::array{int(x * 3), int(y * 4), 90}; });
    // Purges make new colour objects, so results are compared by database identifier and not by
    // pointer.
    const auto identifiers = [](const CLColorList& colours) {
        std::vector<int> ids;
        for (const auto& colour : colours) ids.push_back(colour->veltoraDatabaseIdentifier);
        return ids;
    };
    const auto expected = identifiers(hue->extractColorsFromARGBData(pixels.data(), 80, 60, 5));
    // Copied out of the colour, because the workers go on using it while the guide is being
    // purged.
    const LChTriple lch = *hue->colorInBookOrderAtIndex(300)->veltoraLch();
    constexpr int kTasks = 3;
    // Atomic because the main thread polls it without turning a run loop. Each task raises it as
    // its last step, so once it reaches 3 the results are written and the tasks no longer use the
    // local variables.
    std::atomic<int> finished{0};
    std::vector<std::vector<int>> extracted(kTasks);
    for (int t = 0; t < kTasks; ++t)
        DispatchQueue::global()->async([&, t] {
            for (int k = 0; k < 10; ++k) {
                // Each round overwrites the one before, so the last of the ten is compared. The
                // earlier rounds keep matches running while the purges go on.
                extracted[size_t(t)] = identifiers(hue->extractColorsFromARGBData(pixels.data(), 80, 60, 5));
                CLLibrary::bestMatchingColorInLibrary(hue, &lch);
                CLLibrary::bestMatchingColorsInLibrary(hue, 20 * k, 100, 200 - 10 * k, 3);
            }
            ++finished;
        });
    while (finished < kTasks) {
        CLLibrary::purgeAll();
        // Reads a colour after each purge, so that the main thread also fills caches again and the
        // next purge has something to drop.
        hue->colorInBookOrderAtIndex(7);
    }
    for (const auto& result : extracted) EXPECT_EQ(result, expected);
}

TEST(GuideColour, IdentityEqualityAndText) {
    const auto hue = guide("myveltora.hue-circle");
    const auto color = hue->colorInBookOrderAtIndex(20);
    // Gets nothing but the guide's identifier and the database identifier. That it equals the real
    // colour, with the same hash, shows that no other field counts.
    CLColor copy;
    copy.veltoraFandeckIdentifier = color->veltoraFandeckIdentifier;
    copy.veltoraDatabaseIdentifier = color->veltoraDatabaseIdentifier;
    EXPECT_TRUE(copy.isEqual(color.get()));
    EXPECT_EQ(copy.hash(), color->hash());
    CLColor anonymous;
    // A colour without these identifiers equals nothing, not even itself.
    EXPECT_FALSE(anonymous.isEqual(&anonymous));
    EXPECT_FALSE(copy.isEqual(nullptr));
    const auto empty = CLColor::initEmptyWithNumber("100", "");
    EXPECT_TRUE(empty->isEmpty);
    EXPECT_EQ(empty->veltoraDatabaseIdentifier, -1);
    char expected[64];
    // The text contains the object's address, so the expected string has to be made at run time;
    // %p needs a pointer to void.
    std::snprintf(expected, sizeof expected, "CLColor <%p> { 100 }", static_cast<const void*>(empty.get()));
    EXPECT_EQ(empty->description(), expected);
    EXPECT_DOUBLE_EQ(color->deltaEWithColor(*color), 0.0);
}

TEST(GuideColour, HarmoniesAndCrossReferences) {
    const auto hue = guide("myveltora.hue-circle");
    const auto color = hue->colorInBookOrderAtIndex(250);
    const auto harmonies = color->harmonies();
    ASSERT_EQ(harmonies.size(), 5u);
    for (size_t k = 0; k < 5; ++k) {
        // Four harmonies have three colours and the last has two, each starting with the colour
        // itself.
        ASSERT_EQ(harmonies[k].size(), k == 4 ? 2u : 3u);
        EXPECT_EQ(harmonies[k][0], color);
        for (size_t m = 1; m < harmonies[k].size(); ++m)
            if (harmonies[k][m]) {
                EXPECT_NE(harmonies[k][m]->veltoraBookOrder, color->veltoraBookOrder);
            }
    }
    // Without a guide to search the lists keep their layout, and the place for a match is null.
    const auto none = color->calculateHarmoniesInLibrary(nullptr);
    EXPECT_EQ(none[4][1], nullptr);
    const auto references = color->crossReferences();
    // At most one reference for each of the other guides, three here; a guide without a match may
    // be left out.
    EXPECT_LE(references.size(), CLLibrary::veltoraFandecks().size() - 1);
    std::set<std::string> guides;
    for (const auto& reference : references) {
        EXPECT_NE(reference->veltoraFandeckIdentifier, color->veltoraFandeckIdentifier);
        // The insertion reports false for an identifier already in the set, so a second reference
        // into the same guide fails here.
        EXPECT_TRUE(guides.insert(reference->veltoraFandeckIdentifier).second);
    }
}

}  // namespace
}  // namespace mv
