/*
 * Builds small guide databases from SQL text, opens them with InternalFandeckLazy::Create and
 * checks what the provider answers: searches, value walks, field texts, ink formulations, covers
 * and cached records. The fixture writes and opens its guide anew for each test, and the expected
 * numbers come straight from the rows in kRows, so the two must change together. Positions count a
 * guide's records from zero, while book orders are the places stored in FandeckLayout. Tests
 * outside the fixture write databases of their own, for a dropped column and for a colour listed
 * twice.
 */
#include <algorithm>
#include <memory>
#include <thread>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

#include "GuideFixtures.h"
#include "colormodel/InternalFandeckLazy.h"

namespace mv {
namespace {

// Three colours on one page of 7, one at book order 0 and a place of another guide in the same file.
const char* const kRows = R"sql(
    INSERT INTO Fandeck (id, name, uniqueName, maxPatchPerPage, sourceImageData, verticalCover, horizontalCover,
      profileData) VALUES (1, 'Guide', 'g1', 7, X'0D0D0D0D', X'AA', X'BBBB', X'CCCCCC');
    INSERT INTO Color VALUES (10, 'VT 10', 'Maker', 'Sea Green'), (11, 'VT 11', 'Maker', 'sunset_red'),
      (12, 'VT "12"', 'Maker', NULL), (13, 'VT 13', 'Other', 'Sea Fog');
    INSERT INTO FandeckLayout VALUES (1, 10, 1, '1'), (1, 11, 2, '1'), (1, 12, 5, '1'), (2, 13, 3, '9'),
      (1, 13, 0, '0');
    INSERT INTO LabData VALUES (10, 60, -30, 5, 30.4, 170.5), (11, 50, 40, 30, 50, 36.9),
      (12, 20, 1, 2, 2.2, 63.4), (13, 1, 2, 3, 4, 5);
    INSERT INTO sRGBData VALUES (10, 80, 160, 140), (11, 200, 90, 70);
    INSERT INTO ReferenceCMYK VALUES (10, 50, 0, 20, 10);
    INSERT INTO RovudiLab VALUES (11, 49.5, 39, 31);
    INSERT INTO InkBases VALUES (3, 'Red'), (1, 'Blue'), (2, 'White');
    INSERT INTO Formulation VALUES (11, 3, 60), (11, 2, 40);
)sql";

// A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use guide_ without
// checking it for null.
class GuideProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = test::scratchPath("guide.deck");
        test::writeDatabase(path, std::string(test::kGuideSchema) + kRows);
        guide_ = InternalFandeckLazy::Create(path.c_str());
        ASSERT_NE(guide_, nullptr);
    }
    std::vector<int> search(const char* text) {
        std::vector<int> ids, orders;
        guide_->Search(text, ids, orders);
        // Sorted so that the tests do not depend on the order in which Search finds its matches.
        std::sort(orders.begin(), orders.end());
        return orders;
    }
    std::unique_ptr<InternalFandeckLazy> guide_;
};

// An empty text matches like a lone percent sign, and place 5 then appears although its colour has
// no name. Sea Fog stays out twice over: its place 3 belongs to guide 2, and in guide 1 it stands
// at book order 0.
TEST_F(GuideProviderTest, SearchMatchesNamesAndNumbersAsLikePatterns) {
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"", {1, 2, 5}},
        {"sea", {1}},              // letters in any case; the other guide's "Sea Fog" is not listed
        {"%", {1, 2, 5}},
        {"t_r", {2}},
        {"_red", {2}},
        {"VT 1_", {1, 2}},
        {"\"12\"", {5}},           // a double quote is plain text
        {"\" OR 1=1 OR \"", {}},   // and cannot change the statement
        {"zzz", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(search(text), expected) << text;
    EXPECT_TRUE(search(std::string(100000, 'a').c_str()).empty());
}

TEST_F(GuideProviderTest, EnumerationWalksOneKindOfThisGuidesPlaces) {
    struct Walk {
        std::vector<std::pair<int, std::vector<double>>> rows;
        int stopAfter = 100;
    };
    // The lambda captures nothing so that it can be passed as a plain function pointer; its state
    // travels through the data argument. Returning 1 asks for the next row and 0 ends the walk.
    auto callback = [](IDataProvider*, unsigned, int bookOrder, const double values[3], void* data) {
        auto* walk = static_cast<Walk*>(data);
        walk->rows.push_back({bookOrder, {values[0], values[1], values[2]}});
        return int(walk->rows.size()) < walk->stopAfter ? 1 : 0;
    };
    Walk lab;
    ASSERT_TRUE(guide_->EnumerateValues(0, callback, &lab));
    std::sort(lab.rows.begin(), lab.rows.end());
    ASSERT_EQ(lab.rows.size(), 3u);  // book order 0 and the other guide's place are left out
    EXPECT_EQ(lab.rows[0], (std::pair<int, std::vector<double>>{1, {60, -30, 5}}));
    Walk lch;
    ASSERT_TRUE(guide_->EnumerateValues(1, callback, &lch));
    std::sort(lch.rows.begin(), lch.rows.end());
    // LCh comes from the same LabData row as Lab: colour 11 at book order 2 holds 50, 40, 30, 50,
    // 36.9, of which L, C and h are 50, 50, 36.9.
    EXPECT_EQ(lch.rows[1].second, (std::vector<double>{50, 50, 36.9}));
    Walk rgb;
    ASSERT_TRUE(guide_->EnumerateValues(2, callback, &rgb));
    // Colour 12 has no sRGBData row, so its place is skipped instead of being reported with zeros.
    EXPECT_EQ(rgb.rows.size(), 2u);

    Walk stopped;
    stopped.stopAfter = 1;
    // A walk that the callback ends early still counts as a success. The calls below get false,
    // and not a single row, for kinds 3 and 8 and for a null callback.
    EXPECT_TRUE(guide_->EnumerateValues(0, callback, &stopped));
    EXPECT_EQ(stopped.rows.size(), 1u);
    Walk none;
    EXPECT_FALSE(guide_->EnumerateValues(3, callback, &none));
    EXPECT_FALSE(guide_->EnumerateValues(8, callback, &none));
    EXPECT_FALSE(guide_->EnumerateValues(0, nullptr, &none));
    EXPECT_TRUE(none.rows.empty());
}

// One walk for Lab and LCh reports each kind as its own walk does, also where LabData lacks a column.
TEST(GuideProviderLabAndLCh, OneWalkGivesWhatTwoWalksGive) {
    using Rows = std::vector<std::tuple<unsigned, int, std::vector<double>>>;
    const auto record = [](IDataProvider*, unsigned kind, int bookOrder, const double values[3], void* data) {
        static_cast<Rows*>(data)->push_back({kind, bookOrder, {values[0], values[1], values[2]}});
        return 1;
    };
    // Without column H no LCh row can be reported, while Lab still gives its three places.
    const std::string withoutLCh = std::string(kRows) + "ALTER TABLE LabData DROP COLUMN H;";
    for (const std::string& rows : {std::string(kRows), withoutLCh}) {
        const std::string path = test::scratchPath("walks.deck");
        test::writeDatabase(path, std::string(test::kGuideSchema) + rows);
        const auto guide = InternalFandeckLazy::Create(path.c_str());
        ASSERT_NE(guide, nullptr);
        Rows apart, together;
        const bool labWalked = guide->EnumerateValues(0, record, &apart);
        const bool lchWalked = guide->EnumerateValues(1, record, &apart);
        EXPECT_EQ(guide->EnumerateLabAndLCh(record, &together), labWalked || lchWalked);
        // Kinds interleave in one walk; each kind keeps its own order.
        std::stable_sort(together.begin(), together.end(),
                         [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
        EXPECT_EQ(together, apart);
        // Keeps two empty lists from passing as equal: three places give three Lab and three LCh
        // rows, or the Lab rows alone once H is gone.
        EXPECT_EQ(apart.size(), rows == withoutLCh ? 3u : 6u);
    }
}

// Numbers are printed with six decimals. Absent data differs by field: colour 10 has no RovudiLab
// row and gives an empty text for field 18, while colour 11 has no ReferenceCMYK row and gives
// 0.000000 for field 14. The NULL name of colour 12 comes back as a null pointer.
TEST_F(GuideProviderTest, FieldsAsText) {
    const std::pair<unsigned, const char*> cases[] = {
        {0, "1"}, {1, "1"}, {2, "Maker"}, {3, "VT 10"}, {4, "Sea Green"}, {5, "60.000000"}, {6, "-30.000000"},
        {8, "30.400000"}, {9, "170.500000"}, {10, "80.000000"}, {12, "140.000000"}, {14, "50.000000"},
        {17, "10.000000"}, {18, ""}, {23, ""}, {24, "0"},
    };
    for (const auto& [field, expected] : cases) EXPECT_STREQ(guide_->GetDataForSwatch(0, field), expected) << field;
    EXPECT_STREQ(guide_->GetDataForSwatch(1, 14), "0.000000");  // no reference CMYK
    EXPECT_STREQ(guide_->GetDataForSwatch(1, 18), "49.500000");
    EXPECT_STREQ(guide_->GetDataForSwatch(1, 21), "0.000000");  // rovudi RGB unset
    EXPECT_EQ(guide_->GetDataForSwatch(1, 13), nullptr);
    EXPECT_EQ(guide_->GetDataForSwatch(2, 4), nullptr);
}

using GuideProviderDeathTest = GuideProviderTest;

// GoogleTest runs suites whose names end in DeathTest before the others, so these checks fork
// before the test with several threads starts any. EXPECT_DEATH makes its call in a child process,
// which leaves guide_ and values here unchanged.
TEST_F(GuideProviderDeathTest, PositionsWithoutARecordStopWithTheirFunctionsName) {
    // Each position operation names itself; the text reader and an unknown field code say "false".
    const std::string unit = ", file VeltoraColorLibrary/Sources/Internal/InternalFandeckLazy, line [0-9]+\\.";
    std::vector<double> values;
    int start = 0, end = 0, step = 0;
    EXPECT_DEATH(guide_->GetSpectralValues(99, values), "\\(swatch\\), function GetSpectralValues" + unit);
    EXPECT_DEATH(guide_->GetSourceSpectralDataInfo(-1, start, end, step),
                 "\\(swatch\\), function GetSourceSpectralDataInfo" + unit);
    EXPECT_DEATH(guide_->GetInkFormulation(99, values), "\\(swatch\\), function GetInkFormulation" + unit);
    EXPECT_DEATH(guide_->GetDataForSwatch(99, 1), "\\(false\\), function GetDataForSwatch" + unit);
    EXPECT_DEATH(guide_->GetDataForSwatch(0, 26), "\\(false\\), function GetDataForSwatch" + unit);
}

// The first call takes one buffer and the next 31 take the others; call 33 comes back to the first
// and overwrites it with the text 2. A caller must therefore copy a text before making 32 more
// calls. Apart from the last line, the checks compare pointers, not texts.
TEST_F(GuideProviderTest, FieldTextsShareARingOf32Buffers) {
    const char* first = guide_->GetDataForSwatch(0, 1);
    for (int i = 0; i < 31; ++i) EXPECT_NE(guide_->GetDataForSwatch(0, 5), first);
    EXPECT_EQ(guide_->GetDataForSwatch(1, 1), first);
    EXPECT_STREQ(first, "2");
}

TEST_F(GuideProviderTest, InkFormulationFollowsTheBasesInIdentifierOrder) {
    std::vector<std::string> names;
    ASSERT_TRUE(guide_->GetInkBaseNames(names));
    EXPECT_EQ(names, (std::vector<std::string>{"Blue", "White", "Red"}));
    std::vector<double> percentages{99};
    // Colour 11 mixes base 3 at 60 and base 2 at 40. In identifier order 1, 2, 3 that reads 0, 40,
    // 60, with a zero for the base it does not use.
    guide_->GetInkFormulation(1, percentages);
    EXPECT_EQ(percentages, (std::vector<double>{99, 0, 40, 60}));  // appended, not cleared
    EXPECT_TRUE(guide_->HasReferenceCMYK());
}

// The ink bases, the reference flag and the source image are read when first asked for, possibly
// by several threads at once.
TEST_F(GuideProviderTest, ValuesReadOnFirstUseAnswerAlikeFromEveryThread) {
    struct Answers {
        std::vector<std::string> names;
        std::vector<double> formulation;
        bool reference = false;
        std::vector<uint8_t> image;
    };
    // All four elements exist before the threads start, so the captured references stay valid.
    // Each thread writes to its own element and the results are read after the joins, so the test
    // itself needs no lock.
    std::vector<Answers> answers(4);
    std::vector<std::thread> threads;
    for (Answers& answer : answers)
        threads.emplace_back([this, &answer] {
            guide_->GetInkBaseNames(answer.names);
            guide_->GetInkFormulation(1, answer.formulation);
            answer.reference = guide_->HasReferenceCMYK();
            int size = 0;
            const uint8_t* bytes = guide_->GetSourceImageData(&size);
            if (bytes != nullptr) answer.image.assign(bytes, bytes + size);
        });
    for (std::thread& thread : threads) thread.join();
    for (const Answers& answer : answers) {
        EXPECT_EQ(answer.names, (std::vector<std::string>{"Blue", "White", "Red"}));
        EXPECT_EQ(answer.formulation, (std::vector<double>{0, 40, 60}));
        EXPECT_TRUE(answer.reference);
        EXPECT_EQ(answer.image, (std::vector<uint8_t>{0x0D, 0x0D, 0x0D, 0x0D}));
    }
}

TEST_F(GuideProviderTest, PurgeDropsRecordsAndCoversThatThenLoadAgain) {
    EXPECT_EQ(guide_->GetCachedVerticalCover(nullptr), nullptr);
    int size = 0;
    ASSERT_NE(guide_->GetVerticalCover(&size), nullptr);
    EXPECT_EQ(size, 1);
    EXPECT_NE(guide_->GetCachedVerticalCover(&size), nullptr);
    EXPECT_TRUE(guide_->HasProfile());
    // The name is copied into a string because its record is dropped by the purge.
    const std::string nameBefore = guide_->GetSwatchAtIndex(1)->GetDisplayName();

    guide_->Purge();
    // Set to -1 so that the zero checked below must have been written by the call.
    size = -1;
    EXPECT_EQ(guide_->GetCachedVerticalCover(&size), nullptr);
    EXPECT_EQ(size, 0);
    // The count takes in all four places of guide 1, book order 0 among them, although searches
    // and walks list three.
    EXPECT_EQ(guide_->GetSwatchCount(), 4);
    EXPECT_EQ(guide_->GetSwatchAtIndex(1)->GetDisplayName(), nameBefore);
    ASSERT_NE(guide_->GetHorizontalCover(&size), nullptr);
    EXPECT_EQ(size, 2);
}

TEST(GuideProviderDuplicates, AColourListedTwiceKeepsBothRecordsValid) {
    const std::string path = test::scratchPath("twice.deck");
    test::writeDatabase(path, std::string(test::kGuideSchema) + R"sql(
        INSERT INTO Fandeck (id, uniqueName) VALUES (1, 'twice');
        INSERT INTO Color VALUES (7, 'N7', 'M', 'Seven');
        INSERT INTO FandeckLayout VALUES (1, 7, 1, 'a'), (1, 7, 2, 'b');
    )sql");
    const auto guide = InternalFandeckLazy::Create(path.c_str());
    ASSERT_NE(guide, nullptr);
    // Place 2 is loaded before place 1. Both show colour 7, and loading it again must not replace
    // or free the record already handed out.
    const InternalSwatch* second = guide->GetSwatchForBookOrder(2);
    const InternalSwatch* first = guide->GetSwatchForBookOrder(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->GetDisplayName(), "Seven");  // still alive after the first was loaded
    EXPECT_EQ(guide->GetSwatchForBookOrder(1), first);
}

}  // namespace
}  // namespace mv
