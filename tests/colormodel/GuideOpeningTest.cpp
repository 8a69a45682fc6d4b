/*
 * Builds small SQLite files from SQL scripts and checks how InternalFandeckLazy::Create treats
 * them and what an opened guide then answers. A file without a readable guide record is deleted,
 * while one that has a record but cannot be used is refused and kept. The other tests open guides
 * with odd types, missing tables or unusual layout rows and read the results through the getters.
 * Most scripts start with the full schema, add a guide record and append layout rows of guide id,
 * colour id, book order and page name.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "GuideFixtures.h"
#include "colormodel/InternalFandeckLazy.h"

namespace mv {
namespace {

using test::fileExists;
using test::kGuideSchema;
using test::scratchPath;
using test::writeDatabase;

// The record has id 1, which layout rows name in their first column, and 7 patches a page. The
// script ends with a semicolon, so tests can append statements to it.
const std::string kOneGuide = std::string(kGuideSchema) +
                              "INSERT INTO Fandeck (id, name, uniqueName, maxPatchPerPage) VALUES (1, 'Guide', 'g1', 7);";

// Uses one file name for each call, so a new script replaces the file of the last one. Where the
// result is passed on directly with c_str(), the temporary string lives until Create has returned.
std::string writeGuide(const std::string& sql) {
    const std::string path = scratchPath("guide.deck");
    writeDatabase(path, sql);
    return path;
}

TEST(GuideOpeningTest, FilesWithoutAReadableGuideRecordAreDeleted) {
    const std::string notSQLite = scratchPath("text.deck");
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // Create reads it.
    std::ofstream(notSQLite) << "this is not a database, only some words of text that fill a page\n";
    const std::string noFandeck = scratchPath("nofandeck.deck");
    // A valid database, but without the Fandeck table; it must be deleted just like the plain
    // text.
    writeDatabase(noFandeck, "CREATE TABLE Color(id INTEGER);");
    for (const std::string& path : {notSQLite, noFandeck}) {
        EXPECT_EQ(InternalFandeckLazy::Create(path.c_str()), nullptr) << path;
        EXPECT_FALSE(fileExists(path)) << path;
    }
}

TEST(GuideOpeningTest, TruncatedFileIsRefusedWithoutACrash) {
    const std::string path = writeGuide(kOneGuide + "INSERT INTO FandeckLayout VALUES (1, 1, 1, 'p');");
    // The first 1000 bytes still contain SQLite's 100-byte header, so the file looks like a
    // database at first and the damage shows when its contents are read.
    std::filesystem::resize_file(path, 1000);
    EXPECT_EQ(InternalFandeckLazy::Create(path.c_str()), nullptr);
    EXPECT_FALSE(fileExists(path));
}

TEST(GuideOpeningTest, FilesThatCannotBeOpenedOrHaveNoUniqueNameStay) {
    const std::string missing = scratchPath("missing.deck");
    // SQLite creates a missing file when it is opened with the default flags, so the test also
    // checks that the refused path is still absent.
    EXPECT_EQ(InternalFandeckLazy::Create(missing.c_str()), nullptr);
    EXPECT_FALSE(fileExists(missing));
    EXPECT_EQ(InternalFandeckLazy::Create(nullptr), nullptr);

    // Here the guide record can be read and lacks just the unique name, so the file is refused
    // without being deleted.
    const std::string unnamed = writeGuide(std::string(kGuideSchema) + "INSERT INTO Fandeck (id, name) VALUES (1, 'x');");
    EXPECT_EQ(InternalFandeckLazy::Create(unnamed.c_str()), nullptr);
    EXPECT_TRUE(fileExists(unnamed));
}

TEST(GuideOpeningTest, LayoutsThatNoCallerCouldSizeAreRefusedAndKept) {
    // In turn: a negative page size; a book order that would need 306783286 pages of 7; a book
    // order beyond 32 bits; and a page size of two million, which is too large even for a single
    // page.
    const std::string cases[] = {
        "UPDATE Fandeck SET maxPatchPerPage = -3; INSERT INTO FandeckLayout VALUES (1, 1, 1, 'p');",
        "INSERT INTO FandeckLayout VALUES (1, 1, 2147483000, 'p');",
        "INSERT INTO FandeckLayout VALUES (1, 1, 99999999999, 'p');",
        "UPDATE Fandeck SET maxPatchPerPage = 2000000; INSERT INTO FandeckLayout VALUES (1, 1, 1, 'p');",
    };
    for (const std::string& rows : cases) {
        const std::string path = writeGuide(kOneGuide + rows);
        EXPECT_EQ(InternalFandeckLazy::Create(path.c_str()), nullptr) << rows;
        EXPECT_TRUE(fileExists(path)) << rows;
        std::filesystem::remove(path);
    }
}

TEST(GuideOpeningTest, GuideRecordDefaultsAndSeveralRows) {
    // Text fields come from the last row, NULL keeps the earlier value, BLOBs come from row 1.
    const auto guide = InternalFandeckLazy::Create(writeGuide(std::string(kGuideSchema) + R"sql(
        INSERT INTO Fandeck (rowid, id, name, uniqueName, nmStart, nmEnd, nmStepSize, creationDate, horizontalCover)
          VALUES (1, 1, 'First', 'u1', 400, 700, 10, 4294967297, X'010203');
        INSERT INTO Fandeck (rowid, id, name, uniqueName, maxPatchPerPage, horizontalCover)
          VALUES (2, 2, 'Second', 'u2', NULL, X'09');
        INSERT INTO FandeckLayout VALUES (2, 1, 15, 'p'), (1, 2, 40, 'p');
    )sql").c_str());
    ASSERT_NE(guide, nullptr);
    EXPECT_STREQ(guide->GetName(), "Second");
    EXPECT_STREQ(guide->GetUniqueName(), "u2");
    // Row 1 does not set the page size and row 2 gives NULL, so the default of 7 applies.
    EXPECT_EQ(guide->GetMaxPatchPerPage(), 7);
    // The id comes from the last row too: 15 / 7 rounds up to 3 pages, while guide 1, with book
    // order 40, would have 6.
    EXPECT_EQ(guide->GetNumberOfPages(), 3u);  // book order 15 of guide 2, 7 a page
    // 4294967297 is 2^32 + 1, of which the low 32 bits are 1.
    EXPECT_EQ(guide->GetCreationDate(), 1);    // kept in 32 bits
    int start = 0, end = 0, step = 0;
    // Row 2 leaves the three columns NULL, so the values of row 1 remain.
    ASSERT_TRUE(guide->GetSpectralRange(start, end, step));
    EXPECT_EQ(std::vector<int>({start, end, step}), (std::vector<int>{400, 700, 10}));
    int size = 0;
    // Row 1 has three bytes and row 2 one, so the size shows which row the cover came from.
    const uint8_t* cover = guide->GetHorizontalCover(&size);
    ASSERT_EQ(size, 3);
    EXPECT_EQ(cover[2], 3);
}

TEST(GuideOpeningTest, GuideRecordColumnsOfOtherTypesAndNulls) {
    // Texts stored as BLOBs without a terminator, numbers stored as text, a NULL unique name in a
    // later row that keeps the earlier one, and no row 1 to read the covers from.
    const auto guide = InternalFandeckLazy::Create(writeGuide(std::string(kGuideSchema) + R"sql(
        INSERT INTO Fandeck (rowid, id, name, uniqueName, maxPatchPerPage, nmStart, nmEnd, horizontalCover)
          VALUES (5, '1', X'4775696465', X'7531', 'three', ' 400', '700nm', X'0102');
        INSERT INTO Fandeck (rowid, id, name, uniqueName) VALUES (6, 1, NULL, NULL);
        INSERT INTO FandeckLayout VALUES ('1', '1', '9', 'p');
    )sql").c_str());
    ASSERT_NE(guide, nullptr);
    // The BLOB has no terminator, so its length must decide where the text ends.
    EXPECT_STREQ(guide->GetName(), "Guide");
    EXPECT_STREQ(guide->GetUniqueName(), "u1");
    EXPECT_EQ(guide->GetMaxPatchPerPage(), 7);  // "three" reads as 0
    // The text '9' counts as book order 9, which needs two pages of 7.
    EXPECT_EQ(guide->GetNumberOfPages(), 2u);
    int start = 0, end = 0, step = 0;
    ASSERT_TRUE(guide->GetSpectralRange(start, end, step));
    // The leading space is skipped and reading stops at the first character that is not a digit.
    // The range is valid although no step was given.
    EXPECT_EQ(start, 400);
    EXPECT_EQ(end, 700);
    int size = -1;
    // The rows have the rowids 5 and 6. The size starts at -1 to show that a missing cover sets it
    // to 0.
    EXPECT_EQ(guide->GetHorizontalCover(&size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(guide->GetSwatchCount(), 1);
}

TEST(GuideOpeningTest, OnlyTheGuideRecordIsRequired) {
    const std::string path = scratchPath("bare.deck");
    // Three columns and no other table: what is missing must read as absent and not make Create
    // fail.
    writeDatabase(path, "CREATE TABLE Fandeck(id INTEGER, uniqueName TEXT, maxPatchPerPage INTEGER);"
                        "INSERT INTO Fandeck VALUES (1, 'bare', 0);");
    const auto guide = InternalFandeckLazy::Create(path.c_str());
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->GetName(), nullptr);
    // A stored 0 is replaced by the default of 7, which also keeps it from being used as a
    // divisor.
    EXPECT_EQ(guide->GetMaxPatchPerPage(), 7);
    EXPECT_EQ(guide->GetNumberOfPages(), 0u);
    EXPECT_EQ(guide->GetSwatchCount(), 0);
    EXPECT_FALSE(guide->HasReferenceCMYK());
    EXPECT_FALSE(guide->HasProfile());
    int start = 0, end = 0, step = 0;
    EXPECT_FALSE(guide->GetSpectralRange(start, end, step));
    std::vector<std::string> names;
    EXPECT_FALSE(guide->GetInkBaseNames(names));
    int size = -1;
    EXPECT_EQ(guide->GetSourceImageData(&size), nullptr);
    EXPECT_EQ(size, 0);
    std::vector<int> ids, orders;
    // With no colour tables to search, even an empty search text must leave the result lists
    // empty.
    guide->Search("", ids, orders);
    EXPECT_TRUE(orders.empty());
    EXPECT_FALSE(guide->EnumerateValues(0, [](IDataProvider*, unsigned, int, const double*, void*) { return 1; },
                                        nullptr));
}

TEST(GuideOpeningTest, LayoutPositionsAndBookOrders) {
    // Rows without a book order or a colour id, with the largest 32-bit colour id, or of another
    // guide are left out. The negative book order still counts as a swatch, but adds no page.
    const auto guide = InternalFandeckLazy::Create(writeGuide(kOneGuide + R"sql(
        INSERT INTO FandeckLayout VALUES (1, 10, 1, 'p'), (1, 11, NULL, 'p'), (1, 12, 3, 'p'),
          (1, 2147483647, 2, 'p'), (2, 14, 2, 'p'), (1, NULL, 4, 'p'), (1, 15, -4, 'p');
    )sql").c_str());
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->GetNumberOfPages(), 1u);
    EXPECT_EQ(guide->GetSwatchCount(), 3);  // 10, 12 and 15 only
    // Three swatches have the positions 0 to 2, so -1 and 3 are the nearest ones outside.
    EXPECT_EQ(guide->GetSwatchAtIndex(-1), nullptr);
    EXPECT_EQ(guide->GetSwatchAtIndex(3), nullptr);
    ASSERT_NE(guide->GetSwatchForBookOrder(3), nullptr);
    // Book order and position differ: order 3 belongs to colour 12, the second of the swatches
    // kept.
    EXPECT_EQ(guide->GetSwatchForBookOrder(3)->GetColorID(), 12);
    EXPECT_EQ(guide->GetSwatchForBookOrder(2), nullptr);  // another guide's row
    EXPECT_EQ(guide->GetSwatchForBookOrder(4), nullptr);
}

TEST(GuideOpeningTest, NegativeBookOrdersGiveNoPages) {
    const auto guide =
        InternalFandeckLazy::Create(writeGuide(kOneGuide + "INSERT INTO FandeckLayout VALUES (1, 1, -5, 'p');").c_str());
    // Unlike a negative page size, a negative book order does not stop the guide from opening; it
    // just has no pages.
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->GetNumberOfPages(), 0u);
}

}  // namespace
}  // namespace mv
