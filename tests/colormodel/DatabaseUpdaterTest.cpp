/*
 * Imports small tab-separated colour lists into a fresh base database and reads the stored rows
 * back with SQL. A typical test writes a list, hands it to the updater, finds the guide by the
 * file's base name and uses its fid to fetch the chips. The fixture owns the updater and its
 * database, and two helpers turn result rows into dictionaries that the checks index by column
 * name. Between them the tests fix how lines become chips or spacers, how the page size is found
 * and padded, and what remains after a failed or repeated import.
 */
#include "colormodel/importer/MVDatabaseUpdater.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "GuideFixtures.h"
#include "colormodel/database/SLDatabase.h"
#include "engine/api/ColorEngine.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

// Writes a colour list; the file's base name is the guide's name.
fs::path writeList(const std::string& name, const std::string& text) {
    const fs::path path = test::scratchPath(name);
    // Binary mode keeps CR and LF exactly as the test wrote them. The temporary stream closes at
    // the end of the statement, so the list is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// One chip row by column name. A column missing from the dictionary gives a shared default Value
// instead of throwing, so a check on it fails normally and does not end the test.
struct Chip {
    Value::Dictionary columns;
    const Value& operator[](const char* column) const {
        static const Value none;
        const auto found = columns.find(column);
        return found != columns.end() ? found->second : none;
    }
};

class DatabaseUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        basePath_ = test::scratchPath("base.db");
        // An updater keeps a base that already exists, so the file left by the previous test must
        // go before the new updater opens the same path.
        fs::remove(basePath_);
        updater_ = std::make_unique<MVDatabaseUpdater>(basePath_);
    }
    std::vector<Chip> chips(int fid) {
        std::vector<Chip> rows;
        // Sorted by dbid and not by bookorder, so comparing bookorder with the row's index really
        // tests the stored numbering.
        const auto rs = updater_->db()->executeQuery("SELECT * FROM chip WHERE fid = ? ORDER BY dbid", fid);
        while (rs && rs->next()) rows.push_back({*rs->resultDict()});
        return rows;
    }
    // Returns the first guide of that name, or an empty dictionary when there is none. The result
    // set is closed by hand because it is not read to its end.
    Value::Dictionary guide(const std::string& name) {
        const auto rs = updater_->db()->executeQuery("SELECT * FROM fandeck WHERE name = ?", name);
        Value::Dictionary row;
        if (rs && rs->next()) row = *rs->resultDict();
        if (rs) rs->close();
        return row;
    }
    std::string basePath_;
    std::unique_ptr<MVDatabaseUpdater> updater_;
};

int centroidOf(double L, double a, double b) {
    LabTriple lab{double(float(L)), double(float(a)), double(float(b))};
    return FindNearestCentroid(&lab);
}

TEST_F(DatabaseUpdaterTest, ImportsChipsWithSpacersBookOrderCentroidsAndAFullLastPage) {
    // Five lines follow the titles: a full chip, a blank, a chip whose name contains SQL, a line
    // with too few fields, and a full chip without a closing line break. The extra spaces around
    // the first number and name have to be trimmed.
    const fs::path list = writeList(
        "Autumn Range.txt",
        "VELTORA Color\tVELTORA Name\tPage\tRow\tL*\ta*\tb*\tC*\th\u00B0\tsR\tsG\tsB\tHTML\tRemark\n"
        "VELTORA  0001-P \t Ember \t1\t1\t45.5\t50.25\t30\t58.6\t31\t180\t70\t50\t#B44632\tx\n"
        "blank\t\t\t\t\t\t\t\t\t\t\t\t\t\n"
        "0003-P\tRobert'); DROP TABLE chip;--\t1\t3\t80\t-5\t60\t60.2\t95\t220\t200\t90\t#DCC85A\t\n"
        "0004-P\tShort line\t2\n"
        "0005-P\tMoss\t2\t2\t40\t-20\t25\t32\t128\t90\t100\t60\t#5A643C\t");
    ASSERT_TRUE(updater_->updateFromFilename(list));
    EXPECT_EQ(updater_->numLines(), 5);
    // The page size is the highest Row value in the list, here 3.
    EXPECT_EQ(updater_->colorsPerPage(), 3);

    const Value::Dictionary autumn = guide("Autumn Range");
    ASSERT_FALSE(autumn.empty());
    const int fid = int(autumn.at("fid").toInteger());
    EXPECT_EQ(autumn.at("colorcount").toInteger(), 6);  // five lines and one spacer to fill page 2
    EXPECT_EQ(autumn.at("colorsperpage").toInteger(), 3);

    const auto rows = chips(fid);
    ASSERT_EQ(rows.size(), 6u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]["bookorder"].toInteger(), int64_t(i)) << i;
        EXPECT_EQ(rows[i]["company"].toString(), "VELTORA\u00AE") << i;
        // Index 1 is the blank line, 3 is the short line, and 5 is the padding that brings five
        // lines up to two pages of three.
        const bool spacer = i == 1 || i == 3 || i == 5;
        EXPECT_EQ(rows[i]["spacer"].toInteger(), spacer ? 1 : 0) << i;
        if (spacer) {
            EXPECT_EQ(rows[i]["number"].type(), Value::Type::Null) << i;
            EXPECT_EQ(rows[i]["centroid"].type(), Value::Type::Null) << i;
        }
    }
    const Chip& ember = rows[0];
    // The brand word and the spaces around it are cut from "VELTORA  0001-P ".
    EXPECT_EQ(ember["number"].toString(), "0001-P");
    EXPECT_EQ(ember["name"].toString(), "Ember");
    EXPECT_EQ(ember["page"].toString(), "1");
    EXPECT_EQ(ember["row"].toInteger(), 1);
    EXPECT_DOUBLE_EQ(ember["labl"].toReal(), 45.5);
    EXPECT_DOUBLE_EQ(ember["laba"].toReal(), 50.25);
    // The literal 58.6 has no exact float form, so the double read back differs from 58.6 itself.
    // Values such as 45.5 and 50.25 are exact and need no cast.
    EXPECT_DOUBLE_EQ(ember["lchc"].toReal(), double(58.6f));
    EXPECT_DOUBLE_EQ(ember["lchh"].toReal(), 31);
    EXPECT_EQ(ember["srgbg"].toInteger(), 70);
    EXPECT_EQ(ember["html"].toString(), "#B44632");
    EXPECT_GT(ember["centroid"].toInteger(), 0);
    EXPECT_EQ(ember["centroid"].toInteger(), centroidOf(45.5, 50.25, 30));
    // The quote and the SQL behind it must be stored as plain text, and the chip table must still
    // be there to read.
    EXPECT_EQ(rows[2]["name"].toString(), "Robert'); DROP TABLE chip;--");
    EXPECT_EQ(rows[4]["centroid"].toInteger(), centroidOf(40, -20, 25));
}

TEST_F(DatabaseUpdaterTest, LineBreaksAndShortTitleSets) {
    // No "Row" column: no page size and no padding; a trailing line break and the empty lines
    // between CR and LF are spacers; a byte-order mark is not part of the first title.
    const fs::path list = writeList("Lab Only.tsv", "\xEF\xBB\xBFName\tL*\ta*\tb*\r\nVELTORA 12\t50\t0\t-40\r\n13\t60\t10\t10\n");
    ASSERT_TRUE(updater_->updateFromFilename(list));
    EXPECT_EQ(updater_->colorsPerPage(), 0);
    const auto rows = chips(int(guide("Lab Only").at("fid").toInteger()));
    ASSERT_EQ(rows.size(), 5u);  // "", chip, "", chip, ""
    EXPECT_EQ(rows[0]["spacer"].toInteger(), 1);
    // With these titles the Name column supplies the number, again without the brand word.
    EXPECT_EQ(rows[1]["number"].toString(), "12");
    EXPECT_EQ(rows[1]["centroid"].toInteger(), centroidOf(50, 0, -40));
    EXPECT_EQ(rows[2]["spacer"].toInteger(), 1);
    EXPECT_EQ(rows[3]["number"].toString(), "13");
    EXPECT_EQ(rows[4]["spacer"].toInteger(), 1);
    EXPECT_EQ(rows[4]["bookorder"].toInteger(), 4);
    EXPECT_EQ(guide("Lab Only").at("colorcount").toInteger(), 5);
}

TEST_F(DatabaseUpdaterTest, ImportingAgainKeepsTheGuideAndAddsItsChips) {
    const fs::path list = writeList("Twice.txt", "Name\tRow\nA\t1\nB\t2");
    ASSERT_TRUE(updater_->updateFromFilename(list));
    const int64_t fid = guide("Twice").at("fid").toInteger();
    // Asking for a known name returns the same fid but also sets its colorcount to 0. The count is
    // filled in again by the next import.
    EXPECT_EQ(updater_->updateFandeckName("Twice"), fid);
    EXPECT_EQ(guide("Twice").at("colorcount").toInteger(), 0);
    ASSERT_TRUE(updater_->updateFromFilename(list));
    EXPECT_EQ(guide("Twice").at("fid").toInteger(), fid);
    // The count covers all chips of the guide and not just the latest list: two from each import
    // make 4. Chips are added, never matched against the ones already there.
    EXPECT_EQ(guide("Twice").at("colorcount").toInteger(), 4);
    EXPECT_EQ(chips(int(fid)).size(), 4u);
    EXPECT_NE(updater_->updateFandeckName("Another"), fid);
}

TEST_F(DatabaseUpdaterTest, UnreadableListsWriteOnlyTheGuideRow) {
    // In turn: a byte that is not valid UTF-8, a title line with nothing after it, and no text at
    // all.
    const std::pair<const char*, std::string> cases[] = {
        {"Latin1.txt", "Name\tL*\nCaf\xE9\t50\n"},
        {"OneLine.txt", "Name\tL*"},
        {"Empty.txt", ""},
    };
    for (const auto& [file, text] : cases) {
        EXPECT_FALSE(updater_->updateFromFilename(writeList(file, text))) << file;
        const std::string name = fs::path(file).stem().string();
        // The guide row is written even though the import reports failure, so a false result does
        // not mean that the database is unchanged.
        ASSERT_FALSE(guide(name).empty()) << file;
        EXPECT_TRUE(chips(int(guide(name).at("fid").toInteger())).empty()) << file;
    }
    EXPECT_FALSE(updater_->updateFromFilename(test::scratchPath("Missing.txt")));
}

TEST_F(DatabaseUpdaterTest, AnOutlandishRowIsNotTakenAsThePageSize) {
    // Neither 2000000000 nor -5 counts towards the page size, which leaves 2. Three chips and the
    // spacer from the final line break make 4, already two full pages. Taking the huge value would
    // ask for about two billion spacer rows.
    ASSERT_TRUE(updater_->updateFromFilename(writeList("Huge.txt", "Name\tRow\nA\t2000000000\nB\t2\nC\t-5\n")));
    EXPECT_EQ(updater_->colorsPerPage(), 2);
    EXPECT_EQ(guide("Huge").at("colorcount").toInteger(), 4);
}

TEST_F(DatabaseUpdaterTest, ABundleCopyStartsANewBaseAndAnExistingBaseIsKept) {
    EXPECT_TRUE(updater_->db()->tableExists("chip"));
    updater_->updateFandeckName("Kept");
    // The first updater is destroyed before another one opens the same file.
    updater_.reset();
    // Had this started a new base over the old one, the guide "Kept" would be gone.
    MVDatabaseUpdater again(basePath_);
    EXPECT_EQ(again.db()->intForQuery("SELECT COUNT(*) FROM fandeck WHERE name = 'Kept'"), 1);
}

TEST_F(DatabaseUpdaterTest, RowsWithADatabaseIdentifierUpdateTheirChip) {
    updater_->updateDatabaseWithInfo({{"fid", 1}, {"number", "1"}, {"name", "Old"}});
    // Read straight after the insert, since another insert on this connection would change the
    // answer.
    const int64_t dbid = updater_->db()->lastInsertRowId();
    // A dbid turns the call into an update of that row. Only the columns given are written, so the
    // number stays "1".
    updater_->updateDatabaseWithInfo({{"dbid", dbid}, {"name", "New"}});
    EXPECT_EQ(updater_->db()->stringForQuery("SELECT name FROM chip WHERE dbid = ?", dbid), "New");
    EXPECT_EQ(updater_->db()->stringForQuery("SELECT number FROM chip WHERE dbid = ?", dbid), "1");
}

TEST(TrimmedArrayTest, TrimsSpacesTabsAndLineBreaksAtBothEnds) {
    // Inner spaces stay, and a no-break space and a line separator are trimmed as well. The empty
    // string keeps its place, so later fields do not shift to another column.
    EXPECT_EQ(trimmedArray({" a b ", "\t\r\nc\n", "", "\u00A0d\u2028"}),
              (std::vector<std::string>{"a b", "c", "", "d"}));
}

}  // namespace
}  // namespace mv
