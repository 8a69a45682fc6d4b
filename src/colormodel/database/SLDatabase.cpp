/*
 * Wraps one SQLite connection: opens and closes it, runs queries and updates with bound values,
 * and builds transactions, savepoints and SQL functions on top. Queries and updates share a path:
 * enterStatement claims the connection, startStatement finds a cached statement or prepares one,
 * and bindArguments fills it. A query then hands the statement, not yet stepped, to a result set,
 * while an update steps it at once. Preparing, stepping an update and closing go through
 * retryWhileBusy. The connection must be open before a statement runs, and close first shuts the
 * cached statements and the open result sets.
 */
#include "colormodel/database/SLDatabase.h"

#include <cstdio>
#include <cstdlib>

#include <sqlite3.h>

#include "colormodel/database/SLBusyRetry.h"
#include "colormodel/database/SLStatement.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"

namespace mv {

namespace {

std::string text(std::string_view view) { return std::string(view); }

}  // namespace

// The object is created inside a shared_ptr because executeQueryCore calls shared_from_this, which
// throws for an object that no shared_ptr owns. No connection is opened yet.
std::shared_ptr<SLDatabase> SLDatabase::databaseWithPath(std::optional<std::string> path) {
    return std::make_shared<SLDatabase>(Passkey{}, std::move(path));
}

SLDatabase::SLDatabase(Passkey, std::optional<std::string> path) : databasePath_(std::move(path)) {
    // Result sets and callers may use one connection from several threads in turn.
    if (sqlite3_threadsafe() == 0) {
        throw Exception(kInternalInconsistencyException, "Invalid parameter not satisfying: sqlite3_threadsafe()");
    }
}

SLDatabase::~SLDatabase() { close(); }

std::string SLDatabase::sqliteLibVersion() { return sqlite3_libversion(); }

bool SLDatabase::isSQLiteThreadSafe() { return sqlite3_threadsafe() != 0; }

std::string SLDatabase::description() const {
    char text[64];
    std::snprintf(text, sizeof text, "<SLDatabase: %p>", static_cast<const void*>(this));
    return text;
}

// Despite its name, busyRetryTimeout_ becomes the limit of retryWhileBusy, a count of retries and
// not a time; 0 retries without end.
SLBusyPlace SLDatabase::busyPlace(const char* operation, int line, bool closing) const {
    return SLBusyPlace{busyRetryTimeout_, operation, line, databasePath_.value_or(""), closing};
}

void SLDatabase::abortOnError() const { std::abort(); }

// An open connection is kept as it is, whatever flags it was opened with; only openWithFlags
// replaces one.
bool SLDatabase::open() {
    if (db_ != nullptr) return true;
    return openWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

bool SLDatabase::openWithFlags(int flags) {
    // Opening again with other flags replaces the connection instead of leaking it.
    if (db_ != nullptr && !close()) return false;
    // Without a path the database lives in memory, so its contents are gone once the connection
    // closes.
    const std::string path = databasePath_.value_or(":memory:");
    const int result = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (result != SQLITE_OK) {
        logSystemf("error opening!: %d", result);
        // A failed open still hands out a handle that must be released.
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    return true;
}

// sqlite3_close answers busy while any statement of the connection is unfinalized, so the cached
// statements and result sets are closed before it is tried. Closing a database that is not open
// succeeds.
bool SLDatabase::close() {
    clearCachedStatements();
    closeOpenResultSets();
    if (db_ == nullptr) return true;
    bool triedFinalizing = false;
    bool gaveUp = false;
    // The second callback runs on a busy answer, before the next attempt. The first time, it
    // finalizes the statements still left on the connection, so that the following sqlite3_close
    // can succeed; later busy answers only wait.
    const int result = retryWhileBusy(
        busyPlace(__func__, __LINE__, true), [this] { return sqlite3_close(db_); },
        [this, &triedFinalizing](int) {
            if (triedFinalizing) return;
            triedFinalizing = true;
            // Passing null asks for the connection's first statement. It is asked anew each time,
            // since a finalized statement cannot serve as the starting point for the next one.
            while (sqlite3_stmt* leaked = sqlite3_next_stmt(db_, nullptr)) {
                logSystem("Closing leaked statement");
                sqlite3_finalize(leaked);
            }
        },
        &gaveUp);
    // The handle is kept after giving up, so the database still counts as open and close can be
    // called again.
    if (gaveUp) return false;
    if (result != SQLITE_OK) logSystemf("error closing!: %d", result);
    db_ = nullptr;
    return true;
}

// Preparing this query makes SQLite read the schema, so a file that is not a database fails here
// even though no row is fetched.
bool SLDatabase::goodConnection() {
    if (db_ == nullptr) return false;
    const auto rs = executeQuery("select name from sqlite_master where type='table'");
    if (!rs) return false;
    rs->close();
    return true;
}

bool SLDatabase::databaseExists() {
    if (db_ != nullptr) return true;
    logSystemf("The SLDatabase %s is not open.", description().c_str());
    if (crashOnErrors_) abortOnError();
    return false;
}

void SLDatabase::warnInUse() {
    logSystemf("The SLDatabase %s is currently in use.", description().c_str());
    if (crashOnErrors_) abortOnError();
}

std::string SLDatabase::lastErrorMessage() const { return sqlite3_errmsg(db_); }

int SLDatabase::lastErrorCode() const { return sqlite3_errcode(db_); }

// Error codes lie between SQLITE_OK (0) and SQLITE_ROW (100): SQLITE_BUSY, 5, counts as an error,
// while SQLITE_ROW and SQLITE_DONE, 101, report normal progress.
bool SLDatabase::hadError() const {
    const int code = lastErrorCode();
    return code > SQLITE_OK && code < SQLITE_ROW;
}

Error SLDatabase::errorWithMessage(const std::string& message) const {
    return Error::withDescription(kSLDatabaseErrorDomain, lastErrorCode(), message);
}

// Refused with 0 while a statement is being started or run, for instance when called from an SQL
// function during an update.
int64_t SLDatabase::lastInsertRowId() {
    if (isExecutingStatement_) {
        warnInUse();
        return 0;
    }
    return sqlite3_last_insert_rowid(db_);
}

int SLDatabase::changes() {
    if (isExecutingStatement_) {
        warnInUse();
        return 0;
    }
    return sqlite3_changes(db_);
}

// With logsErrors_ off this returns before crashOnErrors_ is looked at, so a failed prepare aborts
// only when both are on.
void SLDatabase::logFailedStatement(std::string_view sql, int code, const std::string& message) {
    if (!logsErrors_) return;
    logSystemf("DB Error: %d \"%s\"", code, message.c_str());
    // The length is passed along because a string_view need not end in a null byte.
    logSystemf("DB Query: %.*s", int(sql.size()), sql.data());
    logSystemf("DB Path: %s", databasePath_.value_or("").c_str());
    if (crashOnErrors_) abortOnError();
}

// Returns a statement the caller must finalize or hand to an SLStatement, or null on failure. When
// the retries run out, retryWhileBusy has already logged it, and `error` is left as it was.
sqlite3_stmt* SLDatabase::prepare(std::string_view sql, const char* operation, int line, Error* error) {
    sqlite3_stmt* statement = nullptr;
    bool gaveUp = false;
    const int result = retryWhileBusy(
        busyPlace(operation, line),
        [&] {
            // Each attempt starts from an empty handle, so a retry cannot leak the statement of
            // the attempt before; finalizing null does nothing.
            sqlite3_finalize(statement);
            statement = nullptr;
            return sqlite3_prepare_v2(db_, sql.data(), int(sql.size()), &statement, nullptr);
        },
        {}, &gaveUp);
    if (result == SQLITE_OK) return statement;
    if (!gaveUp) {
        logFailedStatement(sql, lastErrorCode(), lastErrorMessage());
        if (error) *error = errorWithMessage(lastErrorMessage());
    }
    sqlite3_finalize(statement);
    return nullptr;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call. The text of a UUID or a
// description is a local that dies at the end of its case, so it could not be bound without the
// copy. Dates are stored as seconds since 1970, and types without a case of their own as their
// debug description.
void SLDatabase::bindObject(const Value& value, int column, sqlite3_stmt* statement) {
    switch (value.type()) {
    case Value::Type::Null: sqlite3_bind_null(statement, column); break;
    case Value::Type::Data: {
        const Data& data = *value.getData();
        // An empty data is a zero-length BLOB, not NULL.
        sqlite3_bind_blob(statement, column, data.empty() ? "" : static_cast<const void*>(data.data()), int(data.size()),
                          SQLITE_TRANSIENT);
        break;
    }
    case Value::Type::Date: sqlite3_bind_double(statement, column, value.getDate()->unixSeconds()); break;
    case Value::Type::Bool: sqlite3_bind_int(statement, column, *value.getBool() ? 1 : 0); break;
    case Value::Type::Integer: sqlite3_bind_int64(statement, column, *value.getInteger()); break;
    case Value::Type::Real:
    case Value::Type::Decimal: sqlite3_bind_double(statement, column, value.toReal()); break;
    case Value::Type::String: {
        const std::string& string = *value.getString();
        sqlite3_bind_text(statement, column, string.data(), int(string.size()), SQLITE_TRANSIENT);
        break;
    }
    case Value::Type::Uuid: {
        const std::string string = value.getUuid()->string();
        sqlite3_bind_text(statement, column, string.data(), int(string.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const std::string description = value.debugDescription();
        sqlite3_bind_text(statement, column, description.data(), int(description.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

// Named parameters take precedence over the list when both are given. With neither, the result is
// true only for a statement that has no parameters.
bool SLDatabase::bindArguments(sqlite3_stmt* statement, const Value::Array* arguments,
                               const Value::Dictionary* parameters) {
    const int wanted = sqlite3_bind_parameter_count(statement);
    int bound = 0;
    if (parameters != nullptr) {
        for (const auto& [key, value] : *parameters) {
            // Keys are given without the colon: the key "id" fills the parameter written :id in
            // the SQL.
            const std::string name = ":" + key;
            const int index = sqlite3_bind_parameter_index(statement, name.c_str());
            if (index < 1) {
                logSystemf("Could not find index for %s", key.c_str());
                continue;
            }
            bindObject(value, index, statement);
        }
        bound = int(parameters->size());
    } else if (arguments != nullptr) {
        // A list shorter than the statement's parameters is refused below, never read past.
        while (bound < wanted && size_t(bound) < arguments->size()) {
            const Value& value = (*arguments)[size_t(bound)];
            if (traceExecution_) logSystemf("obj: %s", value.debugDescription().c_str());
            // SQLite numbers parameters from 1 and the list from 0, so the count is raised first:
            // element 0 goes to parameter 1. For two parameters, a list of one ends at 1 and is
            // refused, while a list of three ends at 2 and its last element is ignored.
            bindObject(value, ++bound, statement);
        }
    }
    return bound == wanted;
}

// Lets one statement at a time through. Both callers hand the flag to an ExecutingScope only after
// this returns true, so a refused nested call leaves the flag of the outer one alone.
bool SLDatabase::enterStatement() {
    if (!databaseExists()) return false;
    if (isExecutingStatement_) {
        warnInUse();
        return false;
    }
    isExecutingStatement_ = true;
    return true;
}

// A cached statement skips prepare altogether. `cached` also tells the caller who owns the result:
// when it is null, the caller must finalize the raw statement itself.
sqlite3_stmt* SLDatabase::startStatement(std::string_view sql, const char* core, std::shared_ptr<SLStatement>& cached,
                                         Error* error) {
    if (traceExecution_) logSystemf("%s %s: %.*s", description().c_str(), core, int(sql.size()), sql.data());
    cached = shouldCacheStatements_ ? cachedStatementForQuery(sql) : nullptr;
    return cached ? cached->statement() : prepare(sql, core, __LINE__, error);
}

std::shared_ptr<SLResultSet> SLDatabase::executeQueryCore(std::string_view sql, const Value::Array* arguments,
                                                          const Value::Dictionary* parameters) {
    if (!enterStatement()) return nullptr;
    const ExecutingScope scope{isExecutingStatement_};
    std::shared_ptr<SLStatement> cached;
    sqlite3_stmt* statement = startStatement(sql, "executeQuery", cached, nullptr);
    if (statement == nullptr) return nullptr;
    if (!bindArguments(statement, arguments, parameters)) {
        logSystem("Error: the bind count is not correct for the # of variables (executeQuery)");
        // A cached statement is only reset, as the cache will hand it out again; one prepared just
        // for this call has no other owner and is finalized.
        if (cached) {
            cached->reset();
        } else {
            sqlite3_finalize(statement);
        }
        return nullptr;
    }
    // From here the SLStatement holds the raw handle, whether or not it is also put in the cache.
    if (!cached) {
        cached = std::make_shared<SLStatement>(statement);
        if (shouldCacheStatements_) setCachedStatement(cached, sql);
    }
    auto resultSet = SLResultSet::resultSetWithStatement(cached, shared_from_this());
    resultSet->setQuery(text(sql));
    // Registered so that close can shut the result set before the connection goes away.
    openResultSets_.insert(resultSet.get());
    cached->setUseCount(cached->useCount() + 1);
    return resultSet;
}

bool SLDatabase::executeUpdateCore(std::string_view sql, Error* error, const Value::Array* arguments,
                                   const Value::Dictionary* parameters) {
    if (!enterStatement()) return false;
    const ExecutingScope scope{isExecutingStatement_};
    std::shared_ptr<SLStatement> cached;
    sqlite3_stmt* statement = startStatement(sql, "executeUpdate", cached, error);
    if (statement == nullptr) return false;
    // The way out for a statement that is given up early, before the normal closing at the end of
    // the method.
    auto finish = [&] {
        if (cached) {
            cached->reset();
        } else {
            sqlite3_finalize(statement);
        }
    };
    if (!bindArguments(statement, arguments, parameters)) {
        logSystemf("Error: the bind count is not correct for the # of variables (%.*s) (executeUpdate)",
                   int(sql.size()), sql.data());
        finish();
        return false;
    }

    const int result = retryWhileBusy(busyPlace(__func__, __LINE__), [statement] { return sqlite3_step(statement); },
                                      [statement](int busy) {
                                          // A locked statement must be reset before it can be
                                          // stepped again, and its bound values survive that.
                                          // sqlite3_reset repeats the error of the last step, so
                                          // SQLITE_LOCKED is the expected answer here. A busy
                                          // statement is stepped again as it stands.
                                          if (busy != SQLITE_LOCKED) return;
                                          const int reset = sqlite3_reset(statement);
                                          if (reset != SQLITE_LOCKED) {
                                              logSystemf("Unexpected result from sqlite3_reset (%d) eu", reset);
                                          }
                                      });
    // A row means the SQL was a query, which belongs in executeQuery. The statement is released
    // first, since the exception skips the closing below.
    if (result == SQLITE_ROW) {
        finish();
        throw Exception(kInternalInconsistencyException,
                        "A executeUpdate is being called with a query string '" + text(sql) + "'");
    }
    if (result != SQLITE_DONE) {
        const char* format = result == SQLITE_ERROR    ? "Error calling sqlite3_step (%d: %s) SQLITE_ERROR"
                             : result == SQLITE_MISUSE ? "Error calling sqlite3_step (%d: %s) SQLITE_MISUSE"
                                                       : "Unknown error calling sqlite3_step (%d: %s) eu";
        logSystemf(format, result, sqlite3_errmsg(db_));
        logSystemf("DB Query: %.*s", int(sql.size()), sql.data());
        // Taken before the statement is reset or finalized, because the connection reports only
        // its most recent error.
        if (error) *error = errorWithMessage(lastErrorMessage());
    }

    // A newly prepared statement enters the cache even when its step failed; the local pointer is
    // cleared because the SLStatement holds the handle now.
    if (shouldCacheStatements_ && !cached) {
        cached = std::make_shared<SLStatement>(statement);
        setCachedStatement(cached, sql);
        statement = nullptr;
    }
    int closing = SQLITE_OK;
    if (cached) {
        cached->setUseCount(cached->useCount() + 1);
        // Resetting ends the statement's hold on its locks and readies it for the next call. After
        // a failed step this returns that error again, so one failure can be logged twice.
        closing = sqlite3_reset(cached->statement());
    } else {
        closing = sqlite3_finalize(statement);
    }
    if (closing != SQLITE_OK) {
        logSystemf("Unknown error finalizing or resetting statement (%d: %s)", closing, sqlite3_errmsg(db_));
        logSystemf("DB Query: %.*s", int(sql.size()), sql.data());
    }
    return result == SQLITE_DONE || result == SQLITE_OK;
}

// Turning caching on again keeps the statements already cached; turning it off drops the whole
// map.
void SLDatabase::setShouldCacheStatements(bool value) {
    shouldCacheStatements_ = value;
    if (value && !cachedStatements_) cachedStatements_.emplace();
    if (!value) cachedStatements_.reset();
}

// The SQL text must match exactly: two queries that differ by one space are cached separately.
std::shared_ptr<SLStatement> SLDatabase::cachedStatementForQuery(std::string_view query) const {
    if (!cachedStatements_) return nullptr;
    const auto found = cachedStatements_->find(query);
    return found != cachedStatements_->end() ? found->second : nullptr;
}

void SLDatabase::setCachedStatement(const std::shared_ptr<SLStatement>& statement, std::string_view query) {
    statement->setQuery(text(query));
    if (cachedStatements_) (*cachedStatements_)[text(query)] = statement;
}

// Each statement is closed explicitly, since other holders of its shared_ptr may keep the object
// alive. The emptied map stays, so caching goes on.
void SLDatabase::clearCachedStatements() {
    if (!cachedStatements_) return;
    for (auto& [query, statement] : *cachedStatements_) statement->close();
    cachedStatements_->clear();
}

void SLDatabase::closeOpenResultSets() {
    // The set is moved to a local so that the loop does not depend on the member. A moved-from set
    // has no guaranteed contents, hence the clear.
    const std::set<SLResultSet*> open = std::move(openResultSets_);
    openResultSets_.clear();
    for (SLResultSet* resultSet : open) {
        // Detached first, so the set does not call back into this database while it closes.
        resultSet->setParentDB(nullptr);
        resultSet->close();
    }
}

// The flag changes only on success: after a failed commit the database still counts as being in a
// transaction.
bool SLDatabase::transactionStatement(const char* sql, bool inTransactionAfter) {
    const bool ok = executeUpdate(sql);
    if (ok) inTransaction_ = inTransactionAfter;
    return ok;
}

// Exclusive takes the write lock at once, while a deferred transaction takes no lock until its
// first read or write.
bool SLDatabase::beginTransaction() { return transactionStatement("begin exclusive transaction", true); }
bool SLDatabase::beginDeferredTransaction() { return transactionStatement("begin deferred transaction", true); }
bool SLDatabase::commit() { return transactionStatement("commit transaction", false); }
bool SLDatabase::rollback() { return transactionStatement("rollback transaction", false); }

bool SLDatabase::savepointStatement(const char* format, std::string_view name, Error* error) {
    // The name is an SQL string literal: its quotes are doubled so that no name can end it.
    std::string quoted;
    for (char c : name) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    std::string sql(format);
    // The %@ is a plain marker, and `format` must contain it, or replace throws. The name a'b
    // turns the first format into savepoint 'a''b'; before it runs.
    sql.replace(sql.find("%@"), 2, quoted);
    const bool ok = executeUpdate(sql);
    if (!ok && error) *error = lastError();
    return ok;
}

bool SLDatabase::startSavePointWithName(std::string_view name, Error* error) {
    return savepointStatement("savepoint '%@';", name, error);
}

bool SLDatabase::releaseSavePointWithName(std::string_view name, Error* error) {
    return savepointStatement("release savepoint '%@';", name, error);
}

bool SLDatabase::rollbackToSavePointWithName(std::string_view name, Error* error) {
    return savepointStatement("rollback transaction to savepoint '%@';", name, error);
}

// Runs the block between a savepoint and its release, or a rollback to it when the block sets its
// argument to true. If the savepoint cannot be started, the block does not run.
std::optional<Error> SLDatabase::inSavePoint(const std::function<void(bool& rollback)>& block) {
    static long savePointCounter = 0;
    // The counter gives each call its own name, such as dbSavePoint0 and then dbSavePoint1, so a
    // nested call does not address the outer savepoint.
    const std::string name = "dbSavePoint" + std::to_string(savePointCounter++);
    Error error;
    if (!startSavePointWithName(name, &error)) return error;
    bool shouldRollback = false;
    block(shouldRollback);
    const bool ok = shouldRollback ? rollbackToSavePointWithName(name, &error) : releaseSavePointWithName(name, &error);
    if (!ok) return error;
    return std::nullopt;
}

void SLDatabase::makeFunctionNamed(const std::string& name, int maximumArguments, SQLFunction block) {
    auto kept = std::make_shared<SQLFunction>(std::move(block));
    // SQLite keeps only the raw pointer passed below, so the set must hold the function for as
    // long as the connection can call it. The registration belongs to the current connection:
    // after reopening, the function has to be made again.
    openFunctions_.insert(kept);
    sqlite3_create_function(
        db_, name.c_str(), maximumArguments, SQLITE_UTF8, kept.get(),
        [](sqlite3_context* context, int argc, sqlite3_value** argv) {
            (*static_cast<SQLFunction*>(sqlite3_user_data(context)))(context, argc, argv);
        },
        nullptr, nullptr);
}

}  // namespace mv
