/*
 * Runs SLDatabase against a real SQLite library and pins down what callers get from opening,
 * statements, result sets, transactions, the statement cache and format strings. Tests that need a
 * file go through openDatabase, then issue SQL and check the returned flag, the Error or the rows
 * read back. Table t is made with a plain CREATE TABLE in test after test under the same default
 * file name, so each test needs a scratch path with no tables left from another. Order matters
 * inside a test, since later counts rest on rows written or rolled back earlier.
 */
#include "colormodel/database/SLDatabase.h"

#include <map>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "GuideFixtures.h"
#include "colormodel/database/SLStatement.h"
#include "colormodel/database/SLTimeBound.h"
#include "platform/foundation/Exception.h"

namespace mv {
namespace {

// Uses EXPECT rather than ASSERT because ASSERT_TRUE returns without a value and cannot compile in
// a function that returns one. A failed open is therefore recorded, but the test carries on with
// the unopened database.
std::shared_ptr<SLDatabase> openDatabase(const std::string& file = "wrapper.db") {
    auto db = SLDatabase::databaseWithPath(test::scratchPath(file));
    EXPECT_TRUE(db->open());
    return db;
}

TEST(SLDatabaseTest, OpenAndCloseAreIdempotentAndAClosedDatabaseRefusesStatements) {
    auto db = SLDatabase::databaseWithPath(std::nullopt);
    // Before open(), a query gives null and an update gives false; neither throws.
    EXPECT_EQ(db->executeQuery("SELECT 1"), nullptr);
    EXPECT_FALSE(db->executeUpdate("CREATE TABLE t(a)"));
    ASSERT_TRUE(db->open());
    sqlite3* handle = db->sqliteHandle();
    EXPECT_TRUE(db->open());
    EXPECT_EQ(db->sqliteHandle(), handle);
    EXPECT_TRUE(db->goodConnection());
    // Opening again with explicit flags must leave a working connection. Unlike the plain open()
    // above, the handle is not required to stay the same.
    ASSERT_TRUE(db->openWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    EXPECT_TRUE(db->goodConnection());
    EXPECT_TRUE(db->close());
    EXPECT_TRUE(db->close());
    EXPECT_FALSE(db->goodConnection());
    // SQLite can create a missing file but not the missing folders above it, so this open fails.
    EXPECT_FALSE(SLDatabase::databaseWithPath("/nonexistent/folder/x.db")->open());
    EXPECT_TRUE(SLDatabase::isSQLiteThreadSafe());
    EXPECT_FALSE(SLDatabase::sqliteLibVersion().empty());
}

TEST(SLDatabaseTest, FailedStatementsReportTheSQLiteCode) {
    auto db = openDatabase();
    db->setLogsErrors(true);
    Error error;
    EXPECT_FALSE(db->update("INSERT INTO missing VALUES (?)", &error, 1));
    EXPECT_EQ(error.domain, kSLDatabaseErrorDomain);
    EXPECT_EQ(error.code, SQLITE_ERROR);
    EXPECT_NE(error.localizedDescription().find("no such table"), std::string::npos);
    EXPECT_TRUE(db->hadError());
    EXPECT_EQ(db->lastError().code, SQLITE_ERROR);
    EXPECT_EQ(db->executeQuery("SELEKT"), nullptr);

    ASSERT_TRUE(db->executeUpdate("CREATE TABLE t(a UNIQUE)"));
    // The successful CREATE TABLE has replaced the error left by SELEKT, so hadError() speaks of
    // the latest statement, not of the connection's past.
    EXPECT_FALSE(db->hadError());
    ASSERT_TRUE(db->executeUpdate("INSERT INTO t VALUES (1)"));
    EXPECT_FALSE(db->update("INSERT INTO t VALUES (1)", &error));
    // The code is SQLite's primary one, 19, not the extended SQLITE_CONSTRAINT_UNIQUE, which is
    // 2067.
    EXPECT_EQ(error.code, SQLITE_CONSTRAINT);
}

TEST(SLDatabaseTest, ValuesBindAndReadBackByType) {
    auto db = openDatabase();
    // Column v has no declared type, so SQLite applies no conversion and typeof() later shows
    // exactly how each value was bound.
    ASSERT_TRUE(db->executeUpdate("CREATE TABLE t(v)"));
    // The order matches the kinds expected below. The empty Data must arrive as a blob of length
    // zero, not as NULL; the date is stored as its seconds, 86400.5; true becomes the integer 1; 1
    // << 40 would not fit in 32 bits; the array is stored as text.
    const Value values[] = {Value(), Value(Data{1, 2}), Value(Data{}), Value(Date::fromUnixSeconds(86400.5)), Value(true),
                            Value(int64_t{1} << 40), Value(2.5), Value("text"), Value(Value::Array{Value(1)})};
    for (const Value& v : values) ASSERT_TRUE(db->executeUpdateWithArgumentsInArray("INSERT INTO t VALUES (?)", {v}));

    auto rs = db->executeQuery("SELECT v, typeof(v) AS kind FROM t ORDER BY rowid");
    ASSERT_NE(rs, nullptr);
    std::vector<std::string> kinds;
    std::vector<Value> read;
    while (rs->next()) {
        // The alias is kind, so this lookup also checks that column names ignore case.
        kinds.push_back(*rs->stringForColumn("KIND"));
        read.push_back(rs->objectForColumnIndex(0));
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"null", "blob", "blob", "real", "integer", "integer", "real", "text", "text"}));
    EXPECT_TRUE(read[0].isNull());
    EXPECT_EQ(read[1], Value(Data{1, 2}));
    EXPECT_EQ(read[2], Value(Data{}));
    // SQLite has no date type, so the date comes back as a bare number. Only a caller who asks for
    // a date, as dateForQuery does below, gets one.
    EXPECT_EQ(read[3], Value(86400.5));
    EXPECT_EQ(read[4], Value(1));
    EXPECT_EQ(read[5], Value(int64_t{1} << 40));
    EXPECT_EQ(read[7], Value("text"));
    EXPECT_FALSE(read[8].toString().empty());
    EXPECT_EQ(db->dateForQuery("SELECT v FROM t WHERE rowid = 4")->unixSeconds(), 86400.5);
    EXPECT_EQ(db->intForQuery("SELECT count(*) FROM t WHERE v = ?", "text"), 1);
}

TEST(SLDatabaseTest, ResultSetGettersAndTheirEdges) {
    auto db = openDatabase();
    ASSERT_TRUE(db->executeUpdate("CREATE TABLE t(Name TEXT, n INTEGER, x REAL, blank TEXT)"));
    // The name reads back as just "a" in the map at the end of this test: the text stops at the
    // embedded NUL.
    ASSERT_TRUE(db->executeUpdate("INSERT INTO t VALUES (?, ?, ?, NULL)", "a\0b", -3, 1.5));
    auto rs = db->executeQuery("SELECT * FROM t");
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->columnCount(), 4);
    ASSERT_TRUE(rs->next());
    // True although the table holds a single row, so it is no promise that the following next()
    // will succeed.
    EXPECT_TRUE(rs->hasAnotherRow());
    EXPECT_EQ(rs->columnIndexForName("NAME"), 0);
    EXPECT_EQ(rs->columnIndexForName("nothing"), -1);
    EXPECT_EQ(rs->intForColumn("N"), -3);
    // The stored -3 is reinterpreted modulo 2^64: 2^64 - 3 equals ~0ull - 2.
    EXPECT_EQ(rs->unsignedLongLongIntForColumn("n"), ~0ull - 2);
    EXPECT_TRUE(rs->boolForColumn("n"));
    EXPECT_DOUBLE_EQ(rs->doubleForColumn("x"), 1.5);
    EXPECT_EQ(rs->stringForColumn("x"), "1.5");
    EXPECT_EQ(rs->stringForColumnIndex(-1), std::nullopt);
    EXPECT_EQ(rs->stringForColumn("blank"), std::nullopt);
    EXPECT_TRUE(rs->objectForColumnName("blank").isNull());
    EXPECT_TRUE(rs->columnIsNull("blank"));
    // Out-of-range indexes read as nothing rather than past the row.
    EXPECT_EQ(rs->intForColumnIndex(4), 0);
    EXPECT_EQ(rs->intForColumn("nothing"), 0);
    EXPECT_EQ(rs->dataForColumnIndex(99), std::nullopt);
    EXPECT_EQ(rs->columnNameForIndex(1), "n");
    const auto dict = rs->resultDict();
    ASSERT_TRUE(dict);
    // resultDict answers to the lower-case name, while resultDictionary below answers to the name
    // as declared.
    EXPECT_TRUE(dict->contains("name"));
    EXPECT_TRUE(rs->resultDictionary()->contains("Name"));
    std::map<std::string, std::string> properties;
    // Values arrive as text, so -3 becomes "-3". The NULL column blank is skipped, which is why
    // the expected map has three entries for four columns.
    rs->kvcMagic([&properties](const std::string& key, const std::string& value) { properties[key] = value; });
    EXPECT_EQ(properties, (std::map<std::string, std::string>{{"Name", "a"}, {"n", "-3"}, {"x", "1.5"}}));
    EXPECT_FALSE(rs->next());
    EXPECT_FALSE(rs->next());
    // Reading past the last row is enough to release the result set; no close() was called.
    EXPECT_FALSE(db->hasOpenResultSets());
}

TEST(SLDatabaseTest, ArgumentCountsMustMatchTheStatement) {
    auto db = openDatabase();
    ASSERT_TRUE(db->executeUpdate("CREATE TABLE t(a, b)"));
    EXPECT_FALSE(db->executeUpdate("INSERT INTO t VALUES (?, ?)", 1));
    EXPECT_EQ(db->executeQuery("SELECT * FROM t WHERE a = ? AND b = ?", 1), nullptr);
    EXPECT_TRUE(db->executeUpdate("INSERT INTO t VALUES (?, ?)", 1, 2, 3));  // extra values are not bound

    // Dictionary keys are given without the colon that the SQL puts before the parameter names.
    EXPECT_TRUE(db->executeUpdateWithParameterDictionary("INSERT INTO t VALUES (:a, :b)", {{"a", Value(5)}, {"b", Value(6)}}));
    // An unknown key is logged and counts as bound, so :a stays NULL and matches nothing.
    auto unknown = db->executeQueryWithParameterDictionary("SELECT * FROM t WHERE a = :a", {{"zz", Value(1)}});
    ASSERT_NE(unknown, nullptr);
    EXPECT_FALSE(unknown->next());
    // One key for two parameters fails on the count, unlike the query above, where one key met one
    // parameter.
    EXPECT_EQ(db->executeQueryWithParameterDictionary("SELECT * FROM t WHERE a = :a AND b = :b", {{"a", Value(5)}}),
              nullptr);
    EXPECT_EQ(db->intForQuery("SELECT b FROM t WHERE a = 5"), 6);
    EXPECT_FALSE(db->hasOpenResultSets());
}

TEST(SLDatabaseTest, AnUpdateThatReturnsRowsIsACallerError) {
    auto db = openDatabase();
    try {
        db->executeUpdate("SELECT 1");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.reason(), "A executeUpdate is being called with a query string 'SELECT 1'");
    }
    EXPECT_TRUE(db->executeUpdate("CREATE TABLE t(a)"));  // the in-use guard was released
}

TEST(SLDatabaseTest, TransactionsAndSavepoints) {
    auto db = openDatabase();
    ASSERT_TRUE(db->executeUpdate("CREATE TABLE t(a)"));
    ASSERT_TRUE(db->beginTransaction());
    EXPECT_TRUE(db->inTransaction());
    db->executeUpdate("INSERT INTO t VALUES (1)");
    ASSERT_TRUE(db->rollback());
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(db->intForQuery("SELECT count(*) FROM t"), 0);

    // Setting the flag undoes the insert of 2. A rollback the block asked for is not an error, so
    // the result is still empty.
    EXPECT_EQ(db->inSavePoint([&](bool& rollback) {
        db->executeUpdate("INSERT INTO t VALUES (2)");
        rollback = true;
    }), std::nullopt);
    EXPECT_EQ(db->inSavePoint([&](bool&) { db->executeUpdate("INSERT INTO t VALUES (3)"); }), std::nullopt);
    // The sum is 3, not 5, because only the second savepoint kept its row.
    EXPECT_EQ(db->intForQuery("SELECT sum(a) FROM t"), 3);

    // A quote in the name stays inside the name.
    ASSERT_TRUE(db->startSavePointWithName("it's"));
    EXPECT_TRUE(db->releaseSavePointWithName("it's"));
    Error error;
    EXPECT_FALSE(db->releaseSavePointWithName("never started", &error));
    EXPECT_EQ(error.code, SQLITE_ERROR);
}

TEST(SLDatabaseTest, CachedStatementsAreReusedAndCounted) {
    auto db = openDatabase();
    db->setShouldCacheStatements(true);
    ASSERT_TRUE(db->executeUpdate("CREATE TABLE t(a)"));
    // The SQL text is the cache key, so three runs with different values share one statement. The
    // rows are 0, 1 and 2, hence the count of 2 for a >= 1 below.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(db->executeUpdate("INSERT INTO t VALUES (?)", i));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(db->intForQuery("SELECT count(*) FROM t WHERE a >= ?", 1), 2);
    const auto insert = db->cachedStatementForQuery("INSERT INTO t VALUES (?)");
    ASSERT_NE(insert, nullptr);
    // Three runs give three uses; fetching the statement from the cache does not add one.
    EXPECT_EQ(insert->useCount(), 3);
    EXPECT_EQ(db->cachedStatementForQuery("SELECT count(*) FROM t WHERE a >= ?")->useCount(), 2);
    db->clearCachedStatements();
    EXPECT_EQ(db->cachedStatementCount(), 0u);
    db->setShouldCacheStatements(false);
    EXPECT_EQ(db->cachedStatementForQuery("INSERT INTO t VALUES (?)"), nullptr);
}

TEST(SLDatabaseTest, SchemaQuestions) {
    auto db = openDatabase();
    ASSERT_TRUE(db->executeUpdate("CREATE TABLE Colours(Number TEXT, L REAL)"));
    EXPECT_TRUE(db->tableExists("colours"));
    EXPECT_FALSE(db->tableExists("nothing"));
    EXPECT_TRUE(db->columnExists("number", "COLOURS"));
    EXPECT_FALSE(db->columnExists("b", "Colours"));
    // The quote and the UNION would yield a row naming a column x if they were read as SQL. The
    // answer is false because the whole string is taken as a table name.
    EXPECT_FALSE(db->columnExists("x", "t') UNION SELECT 1,'x',3,4,5,6 --"));
    auto schema = db->getSchema();
    ASSERT_TRUE(schema && schema->next());
    EXPECT_EQ(schema->stringForColumn("name"), "Colours");
    // The set was not read to its end, so it has to be closed by hand.
    schema->close();
    EXPECT_TRUE(db->validateSQL("SELECT L FROM Colours"));
    Error error;
    EXPECT_FALSE(db->validateSQL("SELECT nope FROM Colours", &error));
    EXPECT_EQ(error.domain, "NSCocoaErrorDomain");
    EXPECT_EQ(error.code, SQLITE_ERROR);
}

TEST(SLDatabaseTest, FormatsBecomePlaceholders) {
    // Each specifier converts its argument: "7" under %d becomes the integer 7, 3 under %s becomes
    // "3", and 65 under %c becomes "A". %x is not recognised, so it loses its percent sign and
    // takes no argument, leaving six of the seven values.
    const auto [sql, arguments] = SLDatabase::extractSQL("a=%@ b=%d c=%s d=%lld e=%c f=%g 100%% g=%x", Value::Array{
        Value("x"), Value("7"), Value(3), Value(9), Value(65), Value(0.1), Value("unused")});
    EXPECT_EQ(sql, "a=? b=? c=? d=? e=? f=? 100% g=x");
    ASSERT_EQ(arguments.size(), 6u);
    EXPECT_EQ(arguments[1], Value(7));
    EXPECT_EQ(arguments[2], Value("3"));
    EXPECT_EQ(arguments[4], Value("A"));
    // The number passes through float, so it is compared with 0.1f widened to double, which
    // differs from 0.1.
    EXPECT_EQ(arguments[5], Value(double(0.1f)));
    EXPECT_EQ(SLDatabase::extractSQL("%%d", {Value(1)}).first, "%?");

    auto db = openDatabase();
    ASSERT_TRUE(db->executeUpdateWithFormat("CREATE TABLE t(a)"));
    ASSERT_TRUE(db->executeUpdateWithFormat("INSERT INTO t VALUES (%d)", 42));
    auto rs = db->executeQueryWithFormat("SELECT a FROM t WHERE a = %d", 42);
    ASSERT_TRUE(rs && rs->next());
    EXPECT_EQ(rs->intForColumnIndex(0), 42);
}

TEST(SLDatabaseTest, FunctionsAndTheInUseGuard) {
    auto db = openDatabase();
    ASSERT_TRUE(db->executeUpdate("CREATE TABLE t(a)"));
    bool nestedRefused = false;
    // SQLite calls this back in the middle of the outer INSERT, while that update still holds the
    // in-use guard. The refusal must not disturb the outer statement, which goes on to store 42.
    db->makeFunctionNamed("twice", 1, [&](sqlite3_context* context, int, sqlite3_value** argv) {
        // A statement started while an update is running on the same object is refused.
        nestedRefused = !db->executeUpdate("INSERT INTO t VALUES (0)");
        sqlite3_result_int(context, 2 * sqlite3_value_int(argv[0]));
    });
    ASSERT_TRUE(db->executeUpdate("INSERT INTO t VALUES (twice(21))"));
    EXPECT_TRUE(nestedRefused);
    EXPECT_EQ(db->intForQuery("SELECT a FROM t"), 42);
}

TEST(SLDatabaseTest, ABusyDatabaseIsRetriedUpToTheLimit) {
    auto holder = openDatabase("busy.db");
    ASSERT_TRUE(holder->executeUpdate("CREATE TABLE t(a)"));
    // The holder writes nothing after this, so the waiter can only be blocked if beginTransaction
    // takes the write lock at once. A deferred BEGIN takes no lock until the first read or write.
    ASSERT_TRUE(holder->beginTransaction());
    auto waiter = openDatabase("busy.db");
    waiter->setBusyRetryTimeout(3);
    EXPECT_FALSE(waiter->executeUpdate("INSERT INTO t VALUES (1)"));
    ASSERT_TRUE(holder->commit());
    EXPECT_TRUE(waiter->executeUpdate("INSERT INTO t VALUES (1)"));
}

// An endless recursive query ends, failed, once it has run the steps it was given; while no
// bound is set the connection runs what it is asked, and a query within the bound is answered.
TEST(SLDatabaseTest, ATimeBoundEndsAnEndlessQuery) {
    auto db = SLDatabase::databaseWithPath(std::nullopt);
    ASSERT_TRUE(db->open());
    // count(*) cannot give a row before the recursion ends, so without a limit the first next()
    // would never return.
    const char* endless = "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT count(*) FROM r";
    {
        const SLTimeBound bound(db->sqliteHandle(), 0.2);
        EXPECT_EQ(db->intForQuery("SELECT count(*) FROM (WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
                                  "FROM r WHERE n < 1000) SELECT n FROM r)"),
                  1000);
        EXPECT_FALSE(bound.reached());
        const auto rs = db->executeQuery(endless);
        // The interruption may surface when the query is started or at the first step; both are
        // accepted.
        EXPECT_TRUE(rs == nullptr || !rs->next());
        EXPECT_TRUE(bound.reached());
    }
    // Gone with its bound.
    EXPECT_EQ(db->intForQuery("SELECT count(*) FROM (WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r "
                              "WHERE n < 200000) SELECT n FROM r)"),
              200'000);
}

TEST(SLDatabaseTest, ClosingClosesOpenResultSets) {
    auto db = openDatabase();
    ASSERT_TRUE(db->executeUpdate("CREATE TABLE t(a)"));
    ASSERT_TRUE(db->executeUpdate("INSERT INTO t VALUES (1), (2)"));
    auto rs = db->executeQuery("SELECT a FROM t");
    // Only the first of two rows is read, which keeps the result set open for the checks that
    // follow.
    ASSERT_TRUE(rs && rs->next());
    EXPECT_TRUE(db->hasOpenResultSets());
    EXPECT_TRUE(db->close());
    EXPECT_FALSE(db->hasOpenResultSets());
    // A second row was still waiting, but closing the database ended the set. The caller's rs may
    // still be used and reads as empty.
    EXPECT_FALSE(rs->next());
    EXPECT_EQ(rs->intForColumnIndex(0), 0);
}

}  // namespace
}  // namespace mv
