/*
 * Checks how a swatch record is filled, either from the tables of an SQLite deck or through its
 * setters, and what its getters give back. The fixture tests write a small database file, open it,
 * build a swatch from a connection, a colour id and a page size, then read it. The setter tests
 * start from an empty swatch and need no database. Both groups address values by a numeric kind
 * plus a count, and much of the checking concerns when such a request is refused and what the
 * output array then holds.
 */
#include "colormodel/InternalSwatch.h"

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "GuideFixtures.h"

namespace mv {
namespace {

using test::kGuideSchema;

// Owns the one connection a test uses. Swatches are locals of the test body, so they are gone
// before TearDown closes the connection under them.
class InternalSwatchTest : public ::testing::Test {
protected:
    // The rows are SQL appended to the schema, so the inserts run once the tables exist. Each call
    // overwrites db_ without closing it, so a test that opens twice must close the earlier
    // connection first.
    void open(const std::string& rows) {
        const std::string path = test::scratchPath("swatch.deck");
        test::writeDatabase(path, std::string(kGuideSchema) + rows);
        ASSERT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    }
    // Closing a null connection is a no-op in SQLite, so this also holds for a test that never
    // opened one.
    void TearDown() override { sqlite3_close(db_); }
    sqlite3* db_ = nullptr;
};

TEST_F(InternalSwatchTest, LoadsEveryTableOfAColour) {
    open(R"sql(
        INSERT INTO Color VALUES (5, 'VT 100', 'Maker', 'Moss');
        INSERT INTO FandeckLayout VALUES (1, 5, 9, '2A');
        INSERT INTO LabData VALUES (5, 50.5, -10.25, 20, 22.4, 117.1);
        INSERT INTO sRGBData VALUES (5, 90, 130, 60);
        INSERT INTO SpectralData VALUES (5, '0.1,,0.25,');
        INSERT INTO HTML VALUES (5, '#5A823C');
        INSERT INTO ReferenceCMYK VALUES (5, 40, 10, 80, 5);
        INSERT INTO RovudiRGB VALUES (5, 1, 2, 3);
        INSERT INTO RovudiCMYK VALUES (5, 4, '1,2,3,4,5');
        INSERT INTO SourceData VALUES (5, 3, 'probe', 400, 700, 10, '0.5,0.6');
        INSERT INTO InkBases VALUES (1, 'Yellow'), (2, 'Black');
        INSERT INTO Formulation VALUES (5, 1, 12.5), (5, 2, 0);
    )sql");
    const InternalSwatch swatch(db_, 5, 7);
    EXPECT_EQ(swatch.GetColorID(), 5);
    EXPECT_STREQ(swatch.GetNumber(), "VT 100");
    EXPECT_STREQ(swatch.GetCompany(), "Maker");
    EXPECT_STREQ(swatch.GetDisplayName(), "Moss");
    EXPECT_STREQ(swatch.GetPageNumDisplay(), "2A");
    EXPECT_STREQ(swatch.GetHTML(), "#5A823C");
    EXPECT_EQ(swatch.GetBookOrder(), 9);
    // With book order 9 and 7 per page, counting from one: (9 - 1) / 7 + 1 gives page 2, and (9 -
    // 1) % 7 + 1 gives row 2.
    EXPECT_EQ(swatch.GetPage(), 2);
    EXPECT_EQ(swatch.GetRow(), 2);

    double v[5] = {};
    ASSERT_TRUE(swatch.GetValues(0, 3, v));
    EXPECT_DOUBLE_EQ(v[0], 50.5);
    EXPECT_DOUBLE_EQ(v[1], -10.25);
    EXPECT_DOUBLE_EQ(v[2], 20);
    // Kind 1 takes its second and third values from the last two LabData columns, while kind 0
    // took the second and third from the columns before them.
    ASSERT_TRUE(swatch.GetValues(1, 3, v));
    EXPECT_DOUBLE_EQ(v[1], 22.4);
    EXPECT_DOUBLE_EQ(v[2], 117.1);
    ASSERT_TRUE(swatch.GetValues(2, 3, v));
    EXPECT_DOUBLE_EQ(v[1], 130);
    // Empty fields between or after commas add no sample, so '0.1,,0.25,' yields two values rather
    // than four.
    EXPECT_EQ(swatch.GetSpectralData(), (std::vector<double>{0.1, 0.25}));

    ASSERT_TRUE(swatch.HasSourceData());
    EXPECT_EQ(swatch.GetSourceOrigin(), 3);
    EXPECT_STREQ(swatch.GetSourceName(), "probe");
    int start = 0, end = 0, step = 0;
    swatch.GetSourceSpectralInfo(&start, &end, &step);
    EXPECT_EQ(std::vector<int>({start, end, step}), (std::vector<int>{400, 700, 10}));
    EXPECT_EQ(swatch.GetSourceSpectralData(), (std::vector<double>{0.5, 0.6}));

    // The row with percentage 0 gives no entry.
    ASSERT_EQ(swatch.GetFormulationCount(), 1u);
    InternalSwatch::Formulation entry;
    swatch.GetFormulationAt(0, entry);
    EXPECT_STREQ(entry.name, "Yellow");
    EXPECT_DOUBLE_EQ(entry.percentage, 12.5);
    InternalSwatch::Formulation untouched{"x", 7};
    // Index 1 is past the single entry, and such a call must leave the caller's struct as it was.
    swatch.GetFormulationAt(1, untouched);
    EXPECT_STREQ(untouched.name, "x");
}

TEST_F(InternalSwatchTest, ColourWithoutRowsKeepsInitialValues) {
    open("");
    const InternalSwatch swatch(db_, 1, 7);
    EXPECT_EQ(swatch.GetNumber(), nullptr);
    EXPECT_EQ(swatch.GetHTML(), nullptr);
    EXPECT_EQ(swatch.GetBookOrder(), 0);
    // An unset book order of 0 goes through the same arithmetic: (0 - 1) / 7 + 1 is page 1, and -1
    // % 7 + 1 is row 0.
    EXPECT_EQ(swatch.GetPage(), 1);
    EXPECT_EQ(swatch.GetRow(), 0);
    EXPECT_FALSE(swatch.HasRovudiData());
    EXPECT_FALSE(swatch.HasSourceData());
    EXPECT_FALSE(swatch.HasReferenceValues());
    std::vector<double> values{9};
    EXPECT_FALSE(swatch.GetRovudiCMYKValues(values));
    double out[8] = {};
    // A capacity of 8 covers the largest count used here, so a refusal comes from the absent data
    // or the kind, not from a short array.
    for (unsigned kind = 0; kind <= 8; ++kind) EXPECT_FALSE(swatch.GetRovudiValues(kind, 8, out)) << kind;
}

TEST_F(InternalSwatchTest, PageAndRowFollowTheBookOrder) {
    struct Case { int bookOrder, perPage, page, row; };
    // The figures follow division that truncates toward zero. INT_MIN - 1 does not fit an int, so
    // the expected result needs wider arithmetic: -2147483649 / 7 is -306783378 with remainder -3,
    // which gives page -306783377 and row -2.
    const Case cases[] = {{1, 7, 1, 1}, {7, 7, 1, 7}, {8, 7, 2, 1}, {15, 7, 3, 1}, {-6, 7, 0, 1},
                          {INT_MIN, 7, -306783377, -2}, {INT_MAX, 1, INT_MAX, 1}};
    for (const Case& c : cases) {
        // Releases the previous round's connection before open() rewrites the same file; in the
        // first round db_ is still null.
        sqlite3_close(db_);
        open("INSERT INTO FandeckLayout VALUES (1, 1, " + std::to_string(c.bookOrder) + ", 'p');");
        const InternalSwatch swatch(db_, 1, c.perPage);
        EXPECT_EQ(swatch.GetBookOrder(), c.bookOrder);
        EXPECT_EQ(swatch.GetPage(), c.page) << c.bookOrder;
        EXPECT_EQ(swatch.GetRow(), c.row) << c.bookOrder;
    }
}

TEST_F(InternalSwatchTest, ReferenceValuesNeedCapacityAndEverySetValue) {
    open(R"sql(
        INSERT INTO ReferenceCMYK VALUES (1, 10, 20, 30, 40);
        INSERT INTO ReferenceCMYK VALUES (2, NULL, 20, 30, 40);
    )sql");
    const InternalSwatch full(db_, 1, 7), noCyan(db_, 2, 7);
    struct Case { const InternalSwatch* swatch; unsigned kind, capacity; bool answer; int written; };
    // A short capacity is refused before anything is written. An unset value is only met while
    // copying, so kind 4 delivers the four values present and then answers false, whereas a NULL
    // in the first column stops it at once.
    const Case cases[] = {
        {&full, 3, 4, true, 4},   {&full, 4, 5, false, 4}, {&full, 3, 3, false, 0},
        {&noCyan, 3, 4, false, 0}, {&full, 0, 2, false, 0}, {&full, 8, 8, false, 0},
    };
    for (const Case& c : cases) {
        // The filler -7 is no stored value, so every slot that was written shows.
        double out[8] = {-7, -7, -7, -7, -7, -7, -7, -7};
        EXPECT_EQ(c.swatch->GetValues(c.kind, c.capacity, out), c.answer) << c.kind << "/" << c.capacity;
        const double expected[] = {10, 20, 30, 40};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], i < c.written ? expected[i] : -7) << c.kind << "/" << c.capacity;
    }
}

TEST_F(InternalSwatchTest, RovudiValuesNeedTheirOwnRows) {
    open(R"sql(
        INSERT INTO RovudiRGB VALUES (1, 11, 12, 13);
        INSERT INTO RovudiCMYK VALUES (1, 5, '1,2,3,4,5');
    )sql");
    const InternalSwatch swatch(db_, 1, 7);
    double out[8] = {};
    EXPECT_TRUE(swatch.HasRovudiData());
    EXPECT_FALSE(swatch.GetRovudiValues(0, 3, out));  // rovudi L unset
    EXPECT_FALSE(swatch.GetRovudiValues(1, 3, out));
    ASSERT_TRUE(swatch.GetRovudiValues(2, 3, out));
    EXPECT_EQ(out[2], 13);
    ASSERT_TRUE(swatch.GetRovudiValues(4, 5, out));
    EXPECT_EQ(out[4], 5);
    // Five channels are stored, so a request for six is refused even though the array has room.
    EXPECT_FALSE(swatch.GetRovudiValues(5, 6, out));
    std::vector<double> channels;
    ASSERT_TRUE(swatch.GetRovudiCMYKValues(channels));
    EXPECT_EQ(channels.size(), 5u);
}

TEST(InternalSwatchSetters, StoreOnlyWhatFitsTheKind) {
    InternalSwatch swatch;
    const double values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    double out[8] = {};
    swatch.SetValues(0, 4, values);  // Lab wants exactly three
    ASSERT_TRUE(swatch.GetValues(0, 3, out));
    // The refused call left the initial 0 in place instead of storing the first three of the four
    // values.
    EXPECT_EQ(out[0], 0);
    swatch.SetValues(1, 4, values);  // LCh takes the first three and shares L with Lab
    ASSERT_TRUE(swatch.GetValues(0, 3, out));
    EXPECT_EQ(out[0], 1);
    swatch.SetValues(2, 3, values + 5);
    ASSERT_TRUE(swatch.GetValues(2, 3, out));
    EXPECT_EQ(out[2], 8);
    swatch.SetValues(4, 4, values);  // five reference values wanted, four given
    EXPECT_FALSE(swatch.HasReferenceValues());
    swatch.SetValues(3, 4, values);
    ASSERT_TRUE(swatch.GetValues(3, 4, out));
    EXPECT_EQ(out[3], 4);
    EXPECT_FALSE(swatch.GetValues(4, 5, out));

    swatch.SetRovudiValues(1, 3, values);  // no LCh: only the record is made
    ASSERT_TRUE(swatch.HasRovudiData());
    EXPECT_FALSE(swatch.GetRovudiValues(0, 3, out));
    swatch.SetRovudiValues(0, 3, values);
    swatch.SetRovudiValues(5, 6, values);
    ASSERT_TRUE(swatch.GetRovudiValues(5, 6, out));
    EXPECT_EQ(out[5], 6);
    swatch.SetRovudiValues(3, 2, values);  // too few: the channels are emptied
    EXPECT_FALSE(swatch.GetRovudiValues(3, 4, out));
    // Replaces the emptied channels as a whole; kind 0, set earlier, must come through these
    // channel changes intact.
    swatch.SetRovudiCMYKValues({9, 8, 7, 6});
    ASSERT_TRUE(swatch.GetRovudiValues(3, 4, out));
    EXPECT_EQ(out[0], 9);
    ASSERT_TRUE(swatch.GetRovudiValues(0, 3, out));
    EXPECT_EQ(out[2], 3);
    swatch.ClearRovudiData();
    EXPECT_FALSE(swatch.HasRovudiData());
}

TEST(InternalSwatchSetters, ReplaceSamplesFormulationAndSource) {
    InternalSwatch swatch;
    const double samples[3] = {0.1, 0.2, 0.3};
    swatch.SetSpectralData(3, samples);
    swatch.SetSpectralData(2, samples + 1);
    // A second call replaces the samples; appending would have left five.
    EXPECT_EQ(swatch.GetSpectralData(), (std::vector<double>{0.2, 0.3}));
    swatch.SetBookOrder(12);
    EXPECT_EQ(swatch.GetBookOrder(), 12);

    std::string name = "Oxide";
    const char* names[2] = {name.c_str(), nullptr};
    const double percentages[2] = {40, 60};
    swatch.SetFormulation(2, names, percentages);
    name = "changed";  // the record keeps its own copy
    InternalSwatch::Formulation entry;
    swatch.GetFormulationAt(0, entry);
    EXPECT_STREQ(entry.name, "Oxide");
    // The entry still holds "Oxide" from the previous read, so a null name here proves that it was
    // overwritten.
    swatch.GetFormulationAt(1, entry);
    EXPECT_EQ(entry.name, nullptr);
    EXPECT_EQ(entry.percentage, 60);
    swatch.SetFormulation(0, nullptr, nullptr);
    EXPECT_EQ(swatch.GetFormulationCount(), 0u);

    EXPECT_FALSE(swatch.HasSourceData());
    swatch.SetSourceName(nullptr);  // makes the record; the name stays NULL
    ASSERT_TRUE(swatch.HasSourceData());
    EXPECT_EQ(swatch.GetSourceName(), nullptr);
    swatch.SetSourceOrigin(3);
    swatch.SetSourceSpectralInfo(380, 730, 10);
    // The range 380 to 730 in steps of 10 describes 36 samples, yet the three given are kept: the
    // count is not checked against the range.
    swatch.SetSourceSpectralData(3, samples);
    int start = 0, end = 0, step = 0;
    swatch.GetSourceSpectralInfo(&start, &end, &step);
    EXPECT_EQ(swatch.GetSourceOrigin(), 3);
    EXPECT_EQ(end, 730);
    EXPECT_EQ(swatch.GetSourceSpectralData().size(), 3u);
}

TEST_F(InternalSwatchTest, HostileColumnTextReadsSafely) {
    // Out-of-range integers saturate, non-finite and garbage reals read as 0, and text stored
    // as a BLOB without a terminator is still read as text.
    open(R"sql(
        INSERT INTO FandeckLayout VALUES (1, 1, 99999999999, 'p');
        INSERT INTO LabData VALUES (1, 'nan', '1e999', 'abc', NULL, '-inf');
        INSERT INTO Color VALUES (1, X'4142', NULL, X'4D6F7373');
        INSERT INTO SpectralData VALUES (1, ',,,');
    )sql");
    const InternalSwatch swatch(db_, 1, 7);
    EXPECT_EQ(swatch.GetBookOrder(), INT_MAX);
    // Starts at 1 so that a 0 afterwards must have been written by the call.
    double lab[5] = {1, 1, 1, 1, 1};
    ASSERT_TRUE(swatch.GetValues(0, 3, lab));
    EXPECT_EQ(lab[0], 0);
    EXPECT_EQ(lab[1], 0);
    EXPECT_EQ(lab[2], 0);
    // The bytes 41 42 are "AB", and the blob carries no terminating zero, so the text's length has
    // to come from the column.
    EXPECT_STREQ(swatch.GetNumber(), "AB");
    EXPECT_STREQ(swatch.GetDisplayName(), "Moss");
    EXPECT_EQ(swatch.GetCompany(), nullptr);
    EXPECT_TRUE(swatch.GetSpectralData().empty());
}

}  // namespace
}  // namespace mv
