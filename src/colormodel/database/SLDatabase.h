#pragma once
// A thin object wrapper over one SQLite connection: statements with bound values, transactions,
// savepoints, SQL functions, an optional cache of prepared statements, and errors that carry
// the SQLite result code. Objects live in a std::shared_ptr (result sets keep their database).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "colormodel/database/SLResultSet.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

struct sqlite3;
struct sqlite3_context;
struct sqlite3_stmt;
struct sqlite3_value;

namespace mv {

class SLStatement;

inline constexpr const char* kSLDatabaseErrorDomain = "SLDatabase";

class SLDatabase : public std::enable_shared_from_this<SLDatabase> {
public:
    using SQLFunction = std::function<void(sqlite3_context* context, int argc, sqlite3_value** argv)>;

    // No path means an in-memory database. No connection is made yet.
    static std::shared_ptr<SLDatabase> databaseWithPath(std::optional<std::string> path);
    static std::string sqliteLibVersion();
    static bool isSQLiteThreadSafe();
    ~SLDatabase();
    SLDatabase(const SLDatabase&) = delete;
    SLDatabase& operator=(const SLDatabase&) = delete;

    // Connection
    bool open();
    bool openWithFlags(int flags);
    bool close();
    const std::optional<std::string>& databasePath() const { return databasePath_; }
    sqlite3* sqliteHandle() const { return db_; }
    bool goodConnection();
    bool databaseExists();
    void warnInUse();
    bool rekey(std::string_view) { return false; }   // no encryption
    bool setKey(std::string_view) { return false; }

    // Errors
    std::string lastErrorMessage() const;
    int lastErrorCode() const;
    bool hadError() const;
    Error errorWithMessage(const std::string& message) const;
    Error lastError() const { return errorWithMessage(lastErrorMessage()); }
    int64_t lastInsertRowId();
    int changes();

    // Queries: an open result set, or nullptr on failure (logged).
    template <typename... Args>
    std::shared_ptr<SLResultSet> executeQuery(std::string_view sql, const Args&... args) {
        return executeQueryWithArgumentsInArray(sql, Value::Array{Value(args)...});
    }
    std::shared_ptr<SLResultSet> executeQueryWithArgumentsInArray(std::string_view sql, const Value::Array& arguments) {
        return executeQueryCore(sql, &arguments, nullptr);
    }
    std::shared_ptr<SLResultSet> executeQueryWithParameterDictionary(std::string_view sql,
                                                                     const Value::Dictionary& parameters) {
        return executeQueryCore(sql, nullptr, &parameters);
    }
    // A printf-like format whose conversions ("%@", "%d", "%s", "%f", ...) become "?" placeholders
    // bound to the values given, in order.
    template <typename... Args>
    std::shared_ptr<SLResultSet> executeQueryWithFormat(std::string_view format, const Args&... args) {
        const auto [sql, arguments] = extractSQL(format, Value::Array{Value(args)...});
        return executeQueryWithArgumentsInArray(sql, arguments);
    }
    std::shared_ptr<SLResultSet> executeQueryCore(std::string_view sql, const Value::Array* arguments,
                                                  const Value::Dictionary* parameters);

    // Updates: true on success; failures are logged and, where `error` is given, described there.
    template <typename... Args>
    bool executeUpdate(std::string_view sql, const Args&... args) {
        return executeUpdateCore(sql, nullptr, Value::Array{Value(args)...});
    }
    bool executeUpdateWithArgumentsInArray(std::string_view sql, const Value::Array& arguments) {
        return executeUpdateCore(sql, nullptr, arguments);
    }
    bool executeUpdateWithParameterDictionary(std::string_view sql, const Value::Dictionary& parameters) {
        return executeUpdateCore(sql, nullptr, nullptr, &parameters);
    }
    template <typename... Args>
    bool executeUpdateWithFormat(std::string_view format, const Args&... args) {
        const auto [sql, arguments] = extractSQL(format, Value::Array{Value(args)...});
        return executeUpdateCore(sql, nullptr, arguments);
    }
    template <typename... Args>
    bool update(std::string_view sql, Error* error, const Args&... args) {
        return executeUpdateCore(sql, error, Value::Array{Value(args)...});
    }
    bool executeUpdateCore(std::string_view sql, Error* error, const Value::Array& arguments) {
        return executeUpdateCore(sql, error, &arguments, nullptr);
    }
    bool executeUpdateCore(std::string_view sql, Error* error, const Value::Array* arguments,
                           const Value::Dictionary* parameters);

    // Binds one value: null, BLOB (empty data a zero-length BLOB), date as seconds since 1970,
    // booleans as 1 or 0, integers, reals, else the value's text.
    void bindObject(const Value& value, int column, sqlite3_stmt* statement);
    // The statement text and argument list of a format (see executeQueryWithFormat).
    static std::pair<std::string, Value::Array> extractSQL(std::string_view format, const Value::Array& values);

    // Statement cache
    bool shouldCacheStatements() const { return shouldCacheStatements_; }
    void setShouldCacheStatements(bool value);
    std::shared_ptr<SLStatement> cachedStatementForQuery(std::string_view query) const;
    void setCachedStatement(const std::shared_ptr<SLStatement>& statement, std::string_view query);
    void clearCachedStatements();
    size_t cachedStatementCount() const { return cachedStatements_ ? cachedStatements_->size() : 0; }

    // Open result sets
    bool hasOpenResultSets() const { return !openResultSets_.empty(); }
    void closeOpenResultSets();
    void resultSetDidClose(SLResultSet* resultSet) { openResultSets_.erase(resultSet); }

    // Transactions and savepoints
    bool beginTransaction();
    bool beginDeferredTransaction();
    bool commit();
    bool rollback();
    bool inTransaction() const { return inTransaction_; }
    bool startSavePointWithName(std::string_view name, Error* error = nullptr);
    bool releaseSavePointWithName(std::string_view name, Error* error = nullptr);
    bool rollbackToSavePointWithName(std::string_view name, Error* error = nullptr);
    // Runs `block` inside a fresh savepoint; setting its flag rolls the savepoint back.
    std::optional<Error> inSavePoint(const std::function<void(bool& rollback)>& block);

    // Registers `block` as the SQL function `name`.
    void makeFunctionNamed(const std::string& name, int maximumArguments, SQLFunction block);

    // Single values and schema questions
    template <typename... Args>
    std::optional<std::string> stringForQuery(std::string_view sql, const Args&... args) {
        return firstValue(executeQuery(sql, args...), &SLResultSet::stringForColumnIndex);
    }
    template <typename... Args>
    int intForQuery(std::string_view sql, const Args&... args) {
        return firstValue(executeQuery(sql, args...), &SLResultSet::intForColumnIndex);
    }
    template <typename... Args>
    long longForQuery(std::string_view sql, const Args&... args) {
        return firstValue(executeQuery(sql, args...), &SLResultSet::longForColumnIndex);
    }
    template <typename... Args>
    bool boolForQuery(std::string_view sql, const Args&... args) {
        return firstValue(executeQuery(sql, args...), &SLResultSet::boolForColumnIndex);
    }
    template <typename... Args>
    double doubleForQuery(std::string_view sql, const Args&... args) {
        return firstValue(executeQuery(sql, args...), &SLResultSet::doubleForColumnIndex);
    }
    template <typename... Args>
    std::optional<Data> dataForQuery(std::string_view sql, const Args&... args) {
        return firstValue(executeQuery(sql, args...), &SLResultSet::dataForColumnIndex);
    }
    template <typename... Args>
    std::optional<Date> dateForQuery(std::string_view sql, const Args&... args) {
        return firstValue(executeQuery(sql, args...), &SLResultSet::dateForColumnIndex);
    }
    bool tableExists(std::string_view tableName);
    std::shared_ptr<SLResultSet> getSchema();
    std::shared_ptr<SLResultSet> getTableSchema(std::string_view tableName);
    bool columnExists(std::string_view columnName, std::string_view tableName);
    bool validateSQL(std::string_view sql, Error* error = nullptr);

    // Settings
    bool logsErrors() const { return logsErrors_; }
    void setLogsErrors(bool value) { logsErrors_ = value; }
    bool crashOnErrors() const { return crashOnErrors_; }
    void setCrashOnErrors(bool value) { crashOnErrors_ = value; }
    bool traceExecution() const { return traceExecution_; }
    void setTraceExecution(bool value) { traceExecution_ = value; }
    bool checkedOut() const { return checkedOut_; }
    void setCheckedOut(bool value) { checkedOut_ = value; }
    // How many busy or locked answers in a row are retried; 0 retries without limit.
    int busyRetryTimeout() const { return busyRetryTimeout_; }
    void setBusyRetryTimeout(int value) { busyRetryTimeout_ = value; }

    std::string description() const;

private:
    struct Passkey {};

public:
    SLDatabase(Passkey, std::optional<std::string> path);

private:
    // Column 0 of the first row, or nothing; the result set is closed either way.
    template <typename Result>
    static Result firstValue(const std::shared_ptr<SLResultSet>& rs, Result (SLResultSet::*getter)(int) const) {
        if (!rs) return Result{};
        Result value{};
        if (rs->next()) value = (rs.get()->*getter)(0);
        rs->close();
        return value;
    }

    struct SLBusyPlace busyPlace(const char* operation, int line, bool closing = false) const;
    // Clears the in-use flag when a statement core returns, however it returns.
    struct ExecutingScope {
        bool& flag;
        ~ExecutingScope() { flag = false; }
    };
    // Refuses a closed or busy object, else marks it in use.
    bool enterStatement();
    // The cached statement for `sql` (set in `cached`), or a newly prepared one; nullptr on failure.
    sqlite3_stmt* startStatement(std::string_view sql, const char* core, std::shared_ptr<SLStatement>& cached,
                                 Error* error);
    sqlite3_stmt* prepare(std::string_view sql, const char* operation, int line, Error* error);
    [[noreturn]] void abortOnError() const;
    bool bindArguments(sqlite3_stmt* statement, const Value::Array* arguments, const Value::Dictionary* parameters);
    void logFailedStatement(std::string_view sql, int code, const std::string& message);
    bool transactionStatement(const char* sql, bool inTransactionAfter);
    bool savepointStatement(const char* format, std::string_view name, Error* error);

    sqlite3* db_ = nullptr;
    std::optional<std::string> databasePath_;
    bool logsErrors_ = false;
    bool crashOnErrors_ = false;
    bool traceExecution_ = false;
    bool checkedOut_ = false;
    bool shouldCacheStatements_ = false;
    bool isExecutingStatement_ = false;
    bool inTransaction_ = false;
    int busyRetryTimeout_ = 0;
    std::optional<std::map<std::string, std::shared_ptr<SLStatement>, std::less<>>> cachedStatements_;
    std::set<SLResultSet*> openResultSets_;
    std::set<std::shared_ptr<SQLFunction>> openFunctions_;
};

}  // namespace mv

