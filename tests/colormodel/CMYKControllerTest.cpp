#include <gtest/gtest.h>
#include <lcms2.h>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "RunLoopSpin.h"
#include "SampleGuides.h"
#include "colormodel/cmyk/CMYKController.h"
#include "colormodel/cmyk/CMYKSetFile.h"
#include "colormodel/database/SLDatabase.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

namespace mv {
namespace {

using CMYK = std::array<int32_t, 4>;

struct Row {
    std::string number;
    CMYK cmyk;
};

constexpr const char* kPlainTable = "CREATE TABLE cmyk(number TEXT, c INTEGER, m INTEGER, y INTEGER, k INTEGER)";

// The bytes of a set file made with the statements given, then the rows, then `after` (which
// may forge its schema).
Data setBytes(const std::vector<Row>& rows, const std::vector<std::string>& schema = {kPlainTable},
              const std::vector<std::string>& after = {}) {
    static int made = 0;
    const std::filesystem::path path = cachesDirectory() / ("set-" + std::to_string(++made) + ".db");
    {
        const auto db = SLDatabase::databaseWithPath(path.string());
        EXPECT_TRUE(db->open());
        for (const std::string& statement : schema) EXPECT_TRUE(db->executeUpdate(statement)) << statement;
        EXPECT_TRUE(db->beginTransaction());
        for (const Row& row : rows) {
            EXPECT_TRUE(db->executeUpdate("INSERT INTO cmyk(number, c, m, y, k) VALUES (?, ?, ?, ?, ?)", row.number,
                                          row.cmyk[0], row.cmyk[1], row.cmyk[2], row.cmyk[3]));
        }
        EXPECT_TRUE(db->commit());
        for (const std::string& statement : after) EXPECT_TRUE(db->executeUpdate(statement)) << statement;
        db->close();
    }
    return *readFile(path);
}

// A set whose "cmyk" is a view over an endless recursive query: a lookup in it would never end.
Data loopingSet() {
    return setBytes({}, {"CREATE VIEW cmyk AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                         "SELECT 'X' AS number, n AS c, n AS m, n AS y, n AS k FROM r WHERE n < 0"});
}

// A schema of more tables than its first page holds.
std::vector<std::string> largeSchema() {
    std::vector<std::string> schema{kPlainTable};
    for (int i = 0; i < 60; ++i) schema.push_back("CREATE TABLE pad" + std::to_string(i) + "(x DEFAULT '" + std::string(100, 'p') + "')");
    return schema;
}

// Counts the change notifications of one controller.
struct ChangeCounter {
    explicit ChangeCounter(const std::shared_ptr<CMYKController>& controller) {
        NotificationCenter::defaultCenter().addObserver(owner, kCMYKControllerCurrentCMYKDidChangeNotification,
                                                        controller.get(), [this](const Notification&) { ++count; });
    }
    std::shared_ptr<int> owner = std::make_shared<int>();
    int count = 0;
};

// A statement that rewrites the set's own schema, as a forger does.
std::vector<std::string> forged(const std::string& update) {
    return {"PRAGMA writable_schema = ON", "UPDATE sqlite_master SET " + update, "PRAGMA writable_schema = OFF"};
}

// What a stored set file's schema holds: its entries, "type:name", in order.
std::string storedSchema(const std::string& name) {
    const auto db = SLDatabase::databaseWithPath((CMYKController::cmykFolder() / name).string());
    if (!db->openWithFlags(SQLITE_OPEN_READONLY)) return "unreadable";
    const auto schema = db->stringForQuery("SELECT group_concat(type || ':' || name, ' ') FROM sqlite_master");
    db->close();
    return schema.value_or("");
}

std::optional<std::string> storedCurrent() {
    return UserDefaults::standardUserDefaults().stringForKey("cmyk");
}

TEST(CMYKController, FirstLaunchOpensTheBundleSetBuiltFromTheGuides) {
    int posted = 0;
    const auto owner = std::make_shared<int>();
    NotificationCenter::defaultCenter().addObserver(owner, kCMYKControllerCurrentCMYKDidChangeNotification, nullptr,
                                                    [&](const Notification&) { ++posted; });
    const auto controller = CMYKController::sharedCMYKController();
    EXPECT_EQ(controller, CMYKController::sharedCMYKController());
    EXPECT_EQ(posted, 1);
    EXPECT_FALSE(controller->currentCMYK());
    EXPECT_TRUE(controller->allCMYKs().empty());
    EXPECT_TRUE(std::filesystem::is_directory(applicationSupportDirectory() / "cmyk"));

    // Every colour of the shipped guides answers its Lab separated through the bundle's profiles,
    // in whole percent; here Little CMS separates it on its own.
    const auto lab = cmsOpenProfileFromFile(pathForResource("Default_Lab", "icc").c_str(), "r");
    const auto press = cmsOpenProfileFromFile(pathForResource("Default_CMYK", "icc").c_str(), "r");
    ASSERT_TRUE(lab && press);
    const auto separation = cmsCreateTransform(lab, TYPE_Lab_DBL, press, TYPE_CMYK_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                               cmsFLAGS_NOOPTIMIZE);
    ASSERT_TRUE(separation);
    int checked = 0;
    for (const guidegen::Guide& guide : {guidegen::hueCircleGuide(), guidegen::neutralGuide(), guidegen::spectralGuide()}) {
        for (size_t i = 0; i < guide.colours.size(); i += 23, ++checked) {
            const auto& colour = guide.colours[i];
            const cmsCIELab in{colour.lab[0], colour.lab[1], colour.lab[2]};
            double ink[4];
            cmsDoTransform(separation, &in, ink, 1);
            CMYK cmyk{};
            ASSERT_TRUE(controller->getCMYK(cmyk, colour.number)) << colour.number;
            for (int channel = 0; channel < 4; ++channel) EXPECT_NEAR(cmyk[channel], ink[channel], 1.0) << colour.number;
        }
    }
    EXPECT_GT(checked, 40);
    cmsDeleteTransform(separation);
    cmsCloseProfile(lab);
    cmsCloseProfile(press);
    // The darkest neutral is mostly black ink; the lightest takes hardly any.
    CMYK darkest{}, lightest{};
    ASSERT_TRUE(controller->getCMYK(darkest, "NS G05"));
    ASSERT_TRUE(controller->getCMYK(lightest, "NS G95"));
    EXPECT_GT(darkest[3], 60);
    EXPECT_LT(lightest[0] + lightest[1] + lightest[2] + lightest[3], 20);

    CMYK untouched{1, 2, 3, 4};
    EXPECT_FALSE(controller->getCMYK(untouched, "no such colour"));
    EXPECT_FALSE(controller->getCMYK(untouched, std::nullopt));
    EXPECT_EQ(untouched, (CMYK{1, 2, 3, 4}));
}

TEST(CMYKController, ReceivedSetsBecomeCurrentAndSurviveALaunch) {
    const auto controller = CMYKController::sharedCMYKController();
    ChangeCounter changes(controller);
    ASSERT_TRUE(controller->addCMYKWithName("Press B", setBytes({{"X 1", {1, 2, 3, 4}}}), false));
    EXPECT_EQ(changes.count, 0);
    EXPECT_FALSE(controller->currentCMYK());

    ASSERT_TRUE(controller->addCMYKWithName("Press A", setBytes({{"X 1", {10, 20, 30, 40}}}), true));
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(controller->currentCMYK(), "Press A");
    EXPECT_EQ(storedCurrent(), "Press A");
    EXPECT_EQ(controller->allCMYKs(), (std::vector<std::string>{"Press B", "Press A"}));
    CMYK cmyk{};
    ASSERT_TRUE(controller->getCMYK(cmyk, "X 1"));
    EXPECT_EQ(cmyk, (CMYK{10, 20, 30, 40}));

    // Receiving the current set again replaces it in place, reopened and announced.
    ASSERT_TRUE(controller->addCMYKWithName("Press A", setBytes({{"X 1", {11, 21, 31, 41}}}), false));
    EXPECT_EQ(changes.count, 2);
    EXPECT_EQ(controller->currentCMYK(), "Press A");
    EXPECT_EQ(controller->allCMYKs().size(), 2u);
    ASSERT_TRUE(controller->getCMYK(cmyk, "X 1"));
    EXPECT_EQ(cmyk, (CMYK{11, 21, 31, 41}));

    // A new launch lists the folder and reopens the remembered set.
    const auto relaunched = CMYKController::create();
    ASSERT_TRUE(spinUntil([&] { return !relaunched->isCopyingStoredSets(); }));
    EXPECT_EQ(relaunched->allCMYKs(), (std::vector<std::string>{"Press A", "Press B"}));
    EXPECT_EQ(relaunched->currentCMYK(), "Press A");
    ASSERT_TRUE(relaunched->getCMYK(cmyk, "X 1"));
    EXPECT_EQ(cmyk, (CMYK{11, 21, 31, 41}));
}

TEST(CMYKController, RemovingTheCurrentSetFallsBackToTheDefault) {
    const auto controller = CMYKController::sharedCMYKController();
    ASSERT_TRUE(controller->addCMYKWithName("Press", setBytes({{"NS G05", {9, 9, 9, 9}}}), true));
    ChangeCounter changes(controller);
    controller->removeCMYK("not listed");
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(controller->currentCMYK(), "Press");

    controller->removeCMYK("Press");
    EXPECT_EQ(changes.count, 1);
    EXPECT_FALSE(controller->currentCMYK());
    EXPECT_FALSE(storedCurrent());
    EXPECT_TRUE(controller->allCMYKs().empty());
    EXPECT_FALSE(std::filesystem::exists(CMYKController::cmykFolder() / "Press"));
    CMYK cmyk{};
    ASSERT_TRUE(controller->getCMYK(cmyk, "NS G05"));
    EXPECT_NE(cmyk, (CMYK{9, 9, 9, 9}));
}

TEST(CMYKController, ANumberHeldTwiceAnswersTheFirstRow) {
    const auto controller = CMYKController::sharedCMYKController();
    ASSERT_TRUE(controller->addCMYKWithName("Twice", setBytes({{"N", {1, 1, 1, 1}}, {"N", {2, 2, 2, 2}}}), true));
    CMYK cmyk{};
    ASSERT_TRUE(controller->getCMYK(cmyk, "N"));
    EXPECT_EQ(cmyk, (CMYK{1, 1, 1, 1}));
}

TEST(CMYKController, MalformedSetsAreRefusedAndTheCurrentSetStays) {
    const auto controller = CMYKController::sharedCMYKController();
    ASSERT_TRUE(controller->addCMYKWithName("Good", setBytes({{"X", {5, 6, 7, 8}}}), true));
    const Data good = setBytes({{"X", {1, 1, 1, 1}}});
    Data truncated(good.begin(), good.begin() + 100);
    Data damaged = good;
    std::fill(damaged.begin() + 100, damaged.end(), 0xA5);
    const std::string text = "number,c,m,y,k\nX,1,2,3,4\n";
    const struct {
        const char* what;
        std::string name;
        Data bytes;
        int64_t code;
    } cases[] = {
        {"empty", "Bad", {}, kCMYKSetNotDatabase},
        {"text", "Bad", Data(text.begin(), text.end()), kCMYKSetNotDatabase},
        {"truncated", "Bad", truncated, kCMYKSetDamaged},
        {"damaged", "Bad", damaged, kCMYKSetDamaged},
        {"no cmyk table", "Bad", setBytes({}, {"CREATE TABLE other(number TEXT)"}), kCMYKSetNoValues},
        {"no k column", "Bad", setBytes({}, {"CREATE TABLE cmyk(number TEXT, c INTEGER, m INTEGER, y INTEGER)"}),
         kCMYKSetNoValues},
        {"a view that never ends", "Bad", loopingSet(), kCMYKSetNoValues},
        {"a virtual table", "Bad", setBytes({}, {"CREATE VIRTUAL TABLE cmyk USING fts4(number, c, m, y, k)"}),
         kCMYKSetNoValues},
        // A module's table given a page of its own by the file: still the module's.
        {"a virtual table with a forged page", "Bad",
         setBytes({}, {"CREATE VIRTUAL TABLE cmyk USING rtree(number, c, m)"}, forged("rootpage = 2 WHERE name = 'cmyk'")),
         kCMYKSetNoValues},
        {"a virtual table behind a comment", "Bad",
         setBytes({}, {"CREATE VIRTUAL TABLE cmyk USING rtree(number, c, m)"},
                  forged("sql = 'CREATE /* TABLE */ VIRTUAL TABLE cmyk USING rtree(number, c, m)' WHERE name = 'cmyk'")),
         kCMYKSetNoValues},
        {"a schema beyond its first page", "Bad",
         setBytes({}, largeSchema()), kCMYKSetUnfit},
        // Every row's number is the long default of a column added after them, which a lookup
        // compared by its collation at each row.
        {"numbers made of a long default", "Bad",
         setBytes({}, {"CREATE TABLE cmyk(c INTEGER, m INTEGER, y INTEGER, k INTEGER)"},
                  {"INSERT INTO cmyk VALUES (1, 2, 3, 4), (5, 6, 7, 8)",
                   "ALTER TABLE cmyk ADD COLUMN number COLLATE RTRIM DEFAULT '" + std::string(3000, ' ') + "'"}),
         kCMYKSetUnfit},
        {"a value beyond 100", "Bad", setBytes({{"X", {1, 2, 300, 4}}}), kCMYKSetUnfit},
        {"a negative value", "Bad", setBytes({{"X", {1, -2, 3, 4}}}), kCMYKSetUnfit},
        {"a value that is text", "Bad", setBytes({}, {kPlainTable}, {"INSERT INTO cmyk VALUES ('X', 1, 'lots', 3, 4)"}),
         kCMYKSetUnfit},
        {"a missing value", "Bad", setBytes({}, {kPlainTable}, {"INSERT INTO cmyk VALUES ('X', 1, NULL, 3, 4)"}),
         kCMYKSetUnfit},
        {"a number that is a blob", "Bad", setBytes({}, {kPlainTable}, {"INSERT INTO cmyk VALUES (x'00ff', 1, 2, 3, 4)"}),
         kCMYKSetUnfit},
        {"a computed column", "Bad",
         setBytes({}, {"CREATE TABLE cmyk(number TEXT, c INTEGER, m INTEGER, y INTEGER, "
                       "k AS (length(zeroblob(100000000))))"}),
         kCMYKSetNoValues},
        {"empty name", "", good, kCMYKSetBadName},
        {"dot dot", "..", good, kCMYKSetBadName},
        {"outside the folder", "../Bad", good, kCMYKSetBadName},
        {"sub-folder", "a/b", good, kCMYKSetBadName},
        {"replacing the current set", "Good", damaged, kCMYKSetDamaged},
    };
    ChangeCounter changes(controller);
    for (const auto& c : cases) {
        Error error;
        EXPECT_FALSE(controller->addCMYKWithName(c.name, c.bytes, true, &error)) << c.what;
        EXPECT_EQ(error.domain, kCMYKSetErrorDomain) << c.what;
        EXPECT_EQ(error.code, c.code) << c.what << ": " << error.localizedDescription();
        EXPECT_FALSE(error.localizedDescription().empty()) << c.what;
    }
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(controller->currentCMYK(), "Good");
    EXPECT_EQ(controller->allCMYKs(), std::vector<std::string>{"Good"});
    EXPECT_EQ(FileManager::defaultManager().contentsOfDirectoryAtPath(CMYKController::cmykFolder()),
              std::vector<std::string>{"Good"});
    EXPECT_FALSE(std::filesystem::exists(applicationSupportDirectory() / "Bad"));
    CMYK cmyk{};
    ASSERT_TRUE(controller->getCMYK(cmyk, "X"));
    EXPECT_EQ(cmyk, (CMYK{5, 6, 7, 8}));
}

TEST(CMYKController, ARememberedNameOutsideTheFolderOpensTheDefaultSet) {
    writeFileAtomically(applicationSupportDirectory() / "Escaped", setBytes({{"NS G05", {9, 9, 9, 9}}}));
    UserDefaults::standardUserDefaults().setObject(Value("../Escaped"), "cmyk");
    const auto controller = CMYKController::sharedCMYKController();
    EXPECT_FALSE(controller->currentCMYK());
    EXPECT_FALSE(storedCurrent());
    CMYK cmyk{};
    ASSERT_TRUE(controller->getCMYK(cmyk, "NS G05"));
    EXPECT_NE(cmyk, (CMYK{9, 9, 9, 9}));
}

// Nothing of the sender's schema runs, and none of it is kept: its collations, checks, triggers,
// views and indexes stay behind, and the values are read as they are stored.
TEST(CMYKController, ASetIsKeptAsThePlainValuesOfItsRows) {
    const auto controller = CMYKController::sharedCMYKController();
    const Row x{"X", {1, 2, 3, 4}};
    // A set in write-ahead-log mode, as its file is once its log is taken in.
    Data wal = setBytes({x});
    wal[18] = wal[19] = 2;
    const struct {
        const char* what;
        Data bytes;
    } cases[] = {
        {"a trigger", setBytes({x}, {kPlainTable, "CREATE TABLE log(n)",
                                     "CREATE TRIGGER t AFTER DELETE ON cmyk BEGIN INSERT INTO log VALUES (1); END"})},
        {"a view beside the table", setBytes({x}, {kPlainTable, "CREATE VIEW other AS SELECT * FROM cmyk"})},
        {"an unknown collation", setBytes({x}, {"CREATE TABLE cmyk(number TEXT COLLATE NOCASE, c, m, y, k)"},
                                          forged("sql = replace(sql, 'NOCASE', 'NOSUCHORDER') WHERE name = 'cmyk'"))},
        // A check its own rows fail: a set's checks are never run, so it is never found out.
        {"a check", setBytes({x}, {kPlainTable}, forged("sql = replace(sql, 'k INTEGER', 'k INTEGER CHECK (k > 50)') "
                                                         "WHERE name = 'cmyk'"))},
        {"an index with its own order", setBytes({x}, {kPlainTable, "CREATE INDEX byNumber ON cmyk(number COLLATE RTRIM)"})},
        {"write-ahead log mode", wal},
        {"values as text and fractions",
         setBytes({}, {"CREATE TABLE cmyk(number, c, m, y, k)"}, {"INSERT INTO cmyk VALUES ('X', '1', 2.9, 3, '4')"})},
        {"rows without a number, a number twice",
         setBytes({}, {kPlainTable}, {"INSERT INTO cmyk VALUES (NULL, 9, 9, 9, 9), ('X', 1, 2, 3, 4), ('X', 5, 5, 5, 5)"})},
    };
    for (const auto& c : cases) {
        Error error;
        ASSERT_TRUE(controller->addCMYKWithName("Copied", c.bytes, true, &error)) << c.what << ": " << error.localizedDescription();
        CMYK cmyk{};
        EXPECT_TRUE(controller->getCMYK(cmyk, "X")) << c.what;
        EXPECT_EQ(cmyk, x.cmyk) << c.what;
        EXPECT_FALSE(controller->getCMYK(cmyk, "x")) << c.what;
        EXPECT_EQ(storedSchema("Copied"), "table:cmyk") << c.what;
    }
}

// Reading a set is bounded in time however its work is made; a set of many colours is read
// within the bound.
TEST(CMYKController, ReadingASetEndsWithinItsTime) {
    std::vector<Row> rows;
    for (int i = 0; i < 20'000; ++i) rows.push_back({"N " + std::to_string(i), {i % 101, 1, 2, 3}});
    const Data many = setBytes(rows);
    Data copy;
    const auto late = copyCMYKSet(many, copy, 0);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->code, kCMYKSetUnfit) << late->localizedDescription();
    EXPECT_TRUE(copy.empty());
    EXPECT_FALSE(copyCMYKSet(many, copy));
    EXPECT_FALSE(copy.empty());
}

// Sets stored by an earlier version are their senders' own files: at the first start that finds
// them each is copied on a worker, answering nothing meanwhile, and one that is no set of values
// is set aside; later starts copy nothing.
TEST(CMYKController, SetsStoredBeforeAreCopiedAtTheNextStart) {
    const Row x{"X", {1, 2, 3, 4}};
    ASSERT_TRUE(writeFileAtomically(CMYKController::cmykFolder() / "Looping", loopingSet()));
    ASSERT_TRUE(writeFileAtomically(CMYKController::cmykFolder() / "Kept",
                                    setBytes({x}, {kPlainTable, "CREATE TRIGGER t AFTER DELETE ON cmyk BEGIN SELECT 1; END"})));
    UserDefaults::standardUserDefaults().setObject(Value("Kept"), "cmyk");
    const auto controller = CMYKController::create();
    ChangeCounter changes(controller);
    EXPECT_TRUE(controller->isCopyingStoredSets());
    EXPECT_EQ(controller->currentCMYK(), "Kept");
    CMYK cmyk{};
    EXPECT_FALSE(controller->getCMYK(cmyk, "X"));
    ASSERT_TRUE(spinUntil([&] { return !controller->isCopyingStoredSets(); }, 20));
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(controller->allCMYKs(), std::vector<std::string>{"Kept"});
    EXPECT_EQ(controller->currentCMYK(), "Kept");
    ASSERT_TRUE(controller->getCMYK(cmyk, "X"));
    EXPECT_EQ(cmyk, x.cmyk);
    EXPECT_EQ(storedSchema("Kept"), "table:cmyk");
    EXPECT_TRUE(std::filesystem::exists(applicationSupportDirectory() / "cmyk set aside" / "Looping"));

    // Later starts copy nothing, but still look: a file of another making put back (say from a
    // backup) is copied, and, being no set of values, the current one is set aside and the
    // default set is current.
    const auto later = CMYKController::create();
    ASSERT_TRUE(spinUntil([&] { return !later->isCopyingStoredSets(); }, 20));
    EXPECT_TRUE(later->getCMYK(cmyk, "X"));
    ASSERT_TRUE(writeFileAtomically(CMYKController::cmykFolder() / "Kept", loopingSet()));
    const auto again = CMYKController::create();
    ASSERT_TRUE(spinUntil([&] { return !again->isCopyingStoredSets(); }, 20));
    EXPECT_FALSE(again->currentCMYK());
    EXPECT_TRUE(again->allCMYKs().empty());
    EXPECT_TRUE(again->getCMYK(cmyk, "NS G05"));
}

}  // namespace
}  // namespace mv
