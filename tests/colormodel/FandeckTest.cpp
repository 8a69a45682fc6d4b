/*
 * Writes small guide databases and reads them through the C-style guide functions. The tests share
 * one layout of two colours on two pages, open it, fetch swatches by their place in the book, and
 * release the guide at the end. Places without a colour give one blank object common to all
 * guides, which callers recognise by its address before reading any field. Search, value walks,
 * covers and purging are checked on the same data, including null and out-of-range arguments.
 */
#include "colormodel/Fandeck.h"

#include <gtest/gtest.h>

#include "GuideFixtures.h"

namespace mv {
namespace {

// Three places per page, with N1 at place 1 and N2 at place 4, leave places 2 and 3 empty and put
// N2 first on page 2. The unique name is pasted into the SQL text, so it must not contain a quote.
FandeckRef openGuide(const std::string& file, const std::string& uniqueName) {
    const std::string path = test::scratchPath(file);
    test::writeDatabase(path, std::string(test::kGuideSchema) +
                                  "INSERT INTO Fandeck (id, name, uniqueName, maxPatchPerPage, horizontalCover) "
                                  "VALUES (1, 'Guide', '" + uniqueName + "', 3, X'0102');"
                                  "INSERT INTO Color VALUES (1, 'N1', 'M', 'One'), (2, 'N2', 'M', NULL);"
                                  "INSERT INTO FandeckLayout VALUES (1, 1, 1, 'P1'), (1, 2, 4, 'P2');"
                                  "INSERT INTO sRGBData VALUES (1, 10, 20, 30);");
    return FandeckOpen(path.c_str());
}

TEST(FandeckTest, GuideIdentityAndColoursByBookOrder) {
    FandeckRef guide = openGuide("a.deck", "guide-a");
    ASSERT_NE(guide, nullptr);
    EXPECT_STREQ(FandeckGetUniqueName(guide), "guide-a");
    EXPECT_STREQ(FandeckGetName(guide), "Guide");
    EXPECT_EQ(FandeckGetMaxPatchPerPage(guide), 3);
    EXPECT_EQ(FandeckGetNumberOfPages(guide), 2u);

    SwatchRef second = FandeckGetSwatchForBookOrder(guide, 4);
    ASSERT_NE(second, BlankSwatchGet());
    EXPECT_STREQ(SwatchGetNumber(second), "N2");
    EXPECT_STREQ(SwatchGetCompany(second), "M");
    // A NULL name, like the missing HTML row below, is answered with a null pointer and not with
    // an empty string.
    EXPECT_EQ(SwatchGetDisplayName(second), nullptr);
    EXPECT_STREQ(SwatchGetPageNumDisplay(second), "P2");
    // Place 4 at three per page: (4 - 1) / 3 + 1 = 2.
    EXPECT_EQ(SwatchGetPage(second), 2);
    EXPECT_EQ(SwatchGetHTML(second), nullptr);
    double rgb[3] = {};
    // Kind 2 reads the sRGB row 10, 20, 30, and the 3 matches the size of the array.
    EXPECT_TRUE(SwatchGetValues(FandeckGetSwatchForBookOrder(guide, 1), 2, 3, rgb));
    EXPECT_EQ(rgb[2], 30);
    FandeckRelease(guide);
}

TEST(FandeckTest, SpacersAnswerTheOneBlankOfEveryGuide) {
    FandeckRef a = openGuide("a.deck", "guide-a");
    FandeckRef b = openGuide("b.deck", "guide-b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(FandeckGetSwatchForBookOrder(a, 2), BlankSwatchGet());
    EXPECT_EQ(FandeckGetSwatchForBookOrder(a, 2), BlankSwatchGet());
    // A place far past the end of the layout gets the same blank as a gap inside it.
    EXPECT_EQ(FandeckGetSwatchForBookOrder(b, 99), BlankSwatchGet());
    FandeckRelease(a);
    FandeckRelease(b);
    // Releasing null is allowed.
    FandeckRelease(nullptr);
}

TEST(FandeckTest, ReadingTheBlankIsACallerError) {
    // Reading a field of the blank ends the process, so callers must compare with BlankSwatchGet
    // first. The check runs in a child process, and the pattern leaves the line number open.
    EXPECT_DEATH(SwatchGetNumber(BlankSwatchGet()),
                 "Assertion failed: \\(false\\), function FailWithReturn, file "
                 "VeltoraColorLibrary/Sources/Internal/InternalSwatch, line [0-9]+\\.");
}

TEST(FandeckTest, SearchResultsAndEnumerationArguments) {
    FandeckRef guide = openGuide("a.deck", "guide-a");
    ASSERT_NE(guide, nullptr);
    // The lower-case text has to find "N2", so the search ignores case.
    FandeckSearchResult* found = FandeckSearchCreate(guide, "n2");
    ASSERT_EQ(FandeckSearchGetCount(found), 1);
    EXPECT_EQ(FandeckSearchGetBookOrderAtIndex(found, 0), 4);
    // An index past the last hit gives 0, which cannot be mistaken for a place because book orders
    // start at 1.
    EXPECT_EQ(FandeckSearchGetBookOrderAtIndex(found, 1), 0);
    FandeckSearchRelease(found);
    FandeckSearchResult* none = FandeckSearchCreate(guide, "nothing");
    EXPECT_EQ(FandeckSearchGetCount(none), 0);
    FandeckSearchRelease(none);

    struct Seen { FandeckRef guide = nullptr; int calls = 0; } seen;
    auto callback = [](FandeckRef g, FandeckValueKind, int, const double*, void* data) {
        auto* s = static_cast<Seen*>(data);
        s->guide = g;
        ++s->calls;
        return 1;
    };
    // The fixture has one sRGB row, so the callback runs once.
    EXPECT_EQ(FandeckEnumerateValues(guide, 2, callback, &seen), 1);
    EXPECT_EQ(seen.guide, guide);
    EXPECT_EQ(seen.calls, 1);
    // None of these four calls may reach the callback: two other kinds, a missing callback and a
    // missing guide. The counter therefore stays at 1.
    EXPECT_EQ(FandeckEnumerateValues(guide, 3, callback, &seen), 0);
    EXPECT_EQ(FandeckEnumerateValues(guide, 8, callback, &seen), 0);
    EXPECT_EQ(FandeckEnumerateValues(guide, 0, nullptr, &seen), 0);
    EXPECT_EQ(FandeckEnumerateValues(nullptr, 0, callback, &seen), 0);
    EXPECT_EQ(seen.calls, 1);
    FandeckRelease(guide);
}

TEST(FandeckTest, CoversAndPurge) {
    FandeckRef guide = openGuide("a.deck", "guide-a");
    ASSERT_NE(guide, nullptr);
    // Starting at -1 shows that the size is set to 0 even when there is no cover to return.
    int size = -1;
    EXPECT_EQ(FandeckGetCachedVerticalCover(guide, &size), nullptr);
    EXPECT_EQ(size, 0);
    const uint8_t* cover = FandeckGetHorizontalCover(guide, &size);
    ASSERT_NE(cover, nullptr);
    // The fixture's cover is the two-byte blob X'0102'.
    EXPECT_EQ(size, 2);
    EXPECT_NE(FandeckGetHorizontalCover(guide, nullptr), nullptr);
    FandeckPurge(guide);
    // A second purge in a row must do no harm, and the guide has to find its colours again
    // afterwards.
    FandeckPurge(guide);
    EXPECT_STREQ(SwatchGetNumber(FandeckGetSwatchForBookOrder(guide, 1)), "N1");
    FandeckRelease(guide);
}

}  // namespace
}  // namespace mv
