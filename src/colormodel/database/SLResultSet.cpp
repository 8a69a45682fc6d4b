/*
 * Steps through the rows of one SQLite statement and converts the current row's columns to C++
 * values. A caller moves to a row with next(), then reads columns by index or by name until next()
 * returns false. The end of the rows or a failed step closes the set, which resets the statement,
 * tells the database and lets go of both. Until then the set shares ownership of its database.
 * Column reads go through one range check, so a bad index or a closed set gives zero, null or
 * nothing instead of reaching SQLite.
 */
#include "colormodel/database/SLResultSet.h"

#include <algorithm>
#include <cctype>

#include <sqlite3.h>

#include "colormodel/database/SLBusyRetry.h"
#include "colormodel/database/SLDatabase.h"
#include "colormodel/database/SLStatement.h"
#include "platform/foundation/Log.h"

namespace mv {

namespace {

std::string lowercased(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

}  // namespace

std::shared_ptr<SLResultSet> SLResultSet::resultSetWithStatement(std::shared_ptr<SLStatement> statement,
                                                                 std::shared_ptr<SLDatabase> parentDB) {
    return std::make_shared<SLResultSet>(std::move(statement), std::move(parentDB));
}

SLResultSet::SLResultSet(std::shared_ptr<SLStatement> statement, std::shared_ptr<SLDatabase> parentDB)
    : parentDB_(std::move(parentDB)), statement_(std::move(statement)) {}

// False means either the end of the rows or a failure; only the failure is logged. In both cases
// the set is closed on return, and further calls keep answering false.
bool SLResultSet::next() {
    if (!statement_ || statement_->statement() == nullptr) return false;
    sqlite3_stmt* statement = statement_->statement();
    // Without a database the retry limit is 0, which means retrying without limit.
    const SLBusyPlace place{parentDB_ ? parentDB_->busyRetryTimeout() : 0, __func__, __LINE__,
                            parentDB_ ? parentDB_->databasePath().value_or("") : std::string()};
    const int result = retryWhileBusy(
        place, [statement] { return sqlite3_step(statement); },
        [statement](int busy) {
            // A busy step is simply tried again, while a locked one needs its statement reset
            // first.
            if (busy != SQLITE_LOCKED) return;
            const int reset = sqlite3_reset(statement);
            // sqlite3_reset repeats the code of the step that failed, so SQLITE_LOCKED is the
            // expected answer here and not a new error.
            if (reset != SQLITE_LOCKED) logSystemf("Unexpected result from sqlite3_reset (%d) rs", reset);
        });
    if (result == SQLITE_ROW) return true;
    if (result != SQLITE_DONE) {
        // Taken from the statement because parentDB_ may be null. The message must be read before
        // close() resets the statement.
        sqlite3* db = sqlite3_db_handle(statement);
        const char* format = result == SQLITE_ERROR || result == SQLITE_MISUSE
                                 ? "Error calling sqlite3_step (%d: %s) rs"
                                 : "Unknown error calling sqlite3_step (%d: %s) rs";
        logSystemf(format, result, sqlite3_errmsg(db));
    }
    close();
    return false;
}

// Can be called repeatedly, since both pointers are empty after the first call. The database is
// released last: it must still be there to remove this set from its open ones, and this may be the
// last reference to it. Dropping statement_ gives up only this set's share, so a cached statement
// can live on.
void SLResultSet::close() {
    if (statement_) statement_->reset();
    statement_.reset();
    if (parentDB_) parentDB_->resultSetDidClose(this);
    parentDB_.reset();
}

// Looks at the connection's latest result code, which all its statements share. It therefore says
// something about this set only directly after next(), before other work on the same connection.
bool SLResultSet::hasAnotherRow() const {
    return parentDB_ && parentDB_->sqliteHandle() != nullptr && sqlite3_errcode(parentDB_->sqliteHandle()) == SQLITE_ROW;
}

// Zero once the set is closed, which makes every index fail validColumn().
int SLResultSet::columnCount() const {
    return statement_ ? sqlite3_column_count(statement_->statement()) : 0;
}

void SLResultSet::setupColumnNames() {
    const int count = columnCount();
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(statement_->statement(), i);
        // Names differing only in case share one entry and the later column wins: "id" and "ID" at
        // 0 and 1 leave "id" mapped to 1.
        if (name != nullptr) columnNameToIndexMap_[lowercased(name)] = i;
    }
    columnNamesSetup_ = true;
}

// Built on first use and then kept, even past close(). If the first use comes after close(), the
// map is built empty and stays so.
const std::map<std::string, int>& SLResultSet::columnNameToIndexMap() {
    if (!columnNamesSetup_) setupColumnNames();
    return columnNameToIndexMap_;
}

// Ignores case. The -1 for an unknown name fails validColumn(), so passing it on to an index
// getter yields that getter's empty value.
int SLResultSet::columnIndexForName(std::string_view name) {
    const auto& map = columnNameToIndexMap();
    const auto found = map.find(lowercased(name));
    if (found != map.end()) return found->second;
    logSystemf("Warning: I could not find the column named '%.*s'.", int(name.size()), name.data());
    return -1;
}

// SQLite leaves column reads outside the range undefined, so the getters check here first.
bool SLResultSet::validColumn(int index) const { return index >= 0 && index < columnCount(); }

std::optional<std::string> SLResultSet::columnNameForIndex(int index) const {
    if (!validColumn(index)) return std::nullopt;
    const char* name = sqlite3_column_name(statement_->statement(), index);
    return name ? std::optional<std::string>(name) : std::nullopt;
}

// An index out of range and a closed set both count as null.
bool SLResultSet::columnIndexIsNull(int index) const {
    return !validColumn(index) || sqlite3_column_type(statement_->statement(), index) == SQLITE_NULL;
}

// Keeps the low 32 bits of a larger integer, so 4294967297 reads as 1. A null column also reads as
// 0; columnIndexIsNull() tells the two apart.
int SLResultSet::intForColumnIndex(int index) const {
    return validColumn(index) ? sqlite3_column_int(statement_->statement(), index) : 0;
}

long SLResultSet::longForColumnIndex(int index) const {
    return static_cast<long>(longLongIntForColumnIndex(index));
}

long long SLResultSet::longLongIntForColumnIndex(int index) const {
    return validColumn(index) ? sqlite3_column_int64(statement_->statement(), index) : 0;
}

// Reinterprets the same 64 bits: a stored -1 becomes 18446744073709551615.
unsigned long long SLResultSet::unsignedLongLongIntForColumnIndex(int index) const {
    return static_cast<unsigned long long>(longLongIntForColumnIndex(index));
}

double SLResultSet::doubleForColumnIndex(int index) const {
    return validColumn(index) ? sqlite3_column_double(statement_->statement(), index) : 0.0;
}

// The text belongs to SQLite and lasts only until the next step, close or type conversion of this
// column, so copy it to keep it.
const char* SLResultSet::UTF8StringForColumnIndex(int index) const {
    if (columnIndexIsNull(index)) return nullptr;
    return reinterpret_cast<const char*>(sqlite3_column_text(statement_->statement(), index));
}

std::optional<std::string> SLResultSet::stringForColumnIndex(int index) const {
    if (columnIndexIsNull(index)) return std::nullopt;
    sqlite3_stmt* statement = statement_->statement();
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    if (text == nullptr) return std::nullopt;
    // The byte count keeps text with embedded NULs whole.
    return std::string(text, size_t(sqlite3_column_bytes(statement, index)));
}

// Reads seconds since 1970, fractions included, the form in which bindObject() stores dates.
std::optional<Date> SLResultSet::dateForColumnIndex(int index) const {
    if (columnIndexIsNull(index)) return std::nullopt;
    return Date::fromUnixSeconds(doubleForColumnIndex(index));
}

// The span points into SQLite's own memory and must not be used after next() or close();
// dataForColumnIndex() makes a copy that can be.
std::optional<std::span<const uint8_t>> SLResultSet::dataNoCopyForColumnIndex(int index) const {
    if (columnIndexIsNull(index)) return std::nullopt;
    sqlite3_stmt* statement = statement_->statement();
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, index));
    const int size = sqlite3_column_bytes(statement, index);
    // SQLite returns a null pointer for a zero-length BLOB. That becomes an empty span, which
    // stays distinct from the nullopt of a null column.
    return std::span<const uint8_t>(bytes, bytes ? size_t(size) : 0);
}

std::optional<Data> SLResultSet::dataForColumnIndex(int index) const {
    const auto bytes = dataNoCopyForColumnIndex(index);
    if (!bytes) return std::nullopt;
    return Data(bytes->begin(), bytes->end());
}

Value SLResultSet::objectForColumnIndex(int index) const {
    if (columnIndexIsNull(index)) return Value();
    // Chosen by the type of the value in this row, not the column's declared type, so one column
    // can give different kinds from row to row.
    switch (sqlite3_column_type(statement_->statement(), index)) {
    case SQLITE_INTEGER: return Value(longLongIntForColumnIndex(index));
    case SQLITE_FLOAT: return Value(doubleForColumnIndex(index));
    // The dereference relies on the null check above, the one case where dataForColumnIndex()
    // returns nothing.
    case SQLITE_BLOB: return Value(*dataForColumnIndex(index));
    default: return Value(stringForColumnIndex(index).value_or(std::string()));
    }
}

std::optional<Value::Dictionary> SLResultSet::resultDict() {
    const int count = columnCount();
    if (count == 0) {
        logSystem("Warning: There seem to be no columns in this set.");
        return std::nullopt;
    }
    Value::Dictionary row;
    // Keys are the lowercased names: a column "UserId" appears as "userid" here but as "UserId" in
    // resultDictionary().
    for (const auto& [name, index] : columnNameToIndexMap()) row[name] = objectForColumnIndex(index);
    return row;
}

std::optional<Value::Dictionary> SLResultSet::resultDictionary() const {
    const int count = columnCount();
    if (count == 0) {
        logSystem("Warning: There seem to be no columns in this set.");
        return std::nullopt;
    }
    // Of columns named alike the last wins.
    std::vector<Value::Dictionary::value_type> row;
    row.reserve(size_t(count));
    for (int i = 0; i < count; ++i) row.emplace_back(columnNameForIndex(i).value_or(std::string()), objectForColumnIndex(i));
    return Value::Dictionary::fromEntries(std::move(row));
}

// Passes every value as text, numbers included, under the column name as SQLite reports it. Null
// columns are skipped, so the receiver keeps whatever it held for those keys.
void SLResultSet::kvcMagic(
    const std::function<void(const std::string& key, const std::string& value)>& setValueForKey) const {
    const int count = columnCount();
    for (int i = 0; i < count; ++i)
        if (const auto text = stringForColumnIndex(i)) setValueForKey(columnNameForIndex(i).value_or(std::string()), *text);
}

}  // namespace mv
