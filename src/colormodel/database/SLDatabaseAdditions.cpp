// Schema questions and SQL validation of SLDatabase.
#include <algorithm>
#include <cctype>

#include <sqlite3.h>

#include "colormodel/database/SLBusyRetry.h"
#include "colormodel/database/SLDatabase.h"

namespace mv {

namespace {

constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";

// Works byte by byte. Taking each byte as unsigned char matters because std::tolower is undefined
// for negative values, which bytes of 0x80 and up would become where char is signed.
std::string lowercased(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

}  // namespace

// Folds both the argument and the stored name to lower case, so "Items" finds a table created as
// ITEMS. Views and temporary tables are not matched, and a query that fails also answers false.
bool SLDatabase::tableExists(std::string_view tableName) {
    const auto rs = executeQuery("select [sql] from sqlite_master where [type] = 'table' and lower(name) = ?",
                                 lowercased(tableName));
    if (!rs) return false;
    const bool found = rs->next();
    // On a match the statement is still standing on a row, so it has to be closed here; after a
    // miss next() has already closed the set and this call does nothing.
    rs->close();
    return found;
}

// Lists persistent and temporary objects together. The result set comes back open, so the caller
// steps it and closes it if it stops before the last row.
std::shared_ptr<SLResultSet> SLDatabase::getSchema() {
    return executeQuery(
        "SELECT type, name, tbl_name, rootpage, sql FROM (SELECT * FROM sqlite_master UNION ALL SELECT * FROM "
        "sqlite_temp_master) WHERE type != 'meta' AND name NOT LIKE 'sqlite_%' ORDER BY tbl_name, type DESC, name");
}

std::shared_ptr<SLResultSet> SLDatabase::getTableSchema(std::string_view tableName) {
    // A table-valued pragma takes the name as a bound value, so no name can change the statement.
    return executeQuery("SELECT * FROM pragma_table_info(?)", std::string(tableName));
}

bool SLDatabase::columnExists(std::string_view columnName, std::string_view tableName) {
    const auto rs = getTableSchema(lowercased(tableName));
    if (!rs) return false;
    const std::string wanted = lowercased(columnName);
    bool found = false;
    while (!found && rs->next()) found = lowercased(rs->stringForColumn("name").value_or("")) == wanted;
    rs->close();
    return found;
}

// Compiles the text without running it. With no tail pointer, only the first statement in the text
// is checked; empty text compiles to no statement and counts as valid.
bool SLDatabase::validateSQL(std::string_view sql, Error* error) {
    sqlite3_stmt* statement = nullptr;
    const int result = retryWhileBusy(busyPlace(__func__, __LINE__), [&] {
        // The block may run several times, so whatever the previous attempt produced is released
        // first; finalizing null is a no-op.
        sqlite3_finalize(statement);
        statement = nullptr;
        return sqlite3_prepare_v2(sqliteHandle(), sql.data(), int(sql.size()), &statement, nullptr);
    });
    // A failed prepare leaves the pointer null, so this does not disturb the connection's error,
    // which is read next.
    sqlite3_finalize(statement);
    if (result != SQLITE_OK && error) *error = Error::withDescription(kCocoaErrorDomain, lastErrorCode(), lastErrorMessage());
    return result == SQLITE_OK;
}

// For example, "a = %d and b = %@" with 7 and "x" gives "a = ? and b = ?" and the arguments 7 and
// "x". Values beyond the last conversion are ignored.
std::pair<std::string, Value::Array> SLDatabase::extractSQL(std::string_view format, const Value::Array& values) {
    std::string sql;
    Value::Array arguments;
    size_t next = 0;
    // The length modifiers come before the conversion letter, so longer forms are tried first.
    static const std::pair<std::string_view, char> kConversions[] = {
        {"lld", 'i'}, {"llu", 'i'}, {"qi", 'i'}, {"qu", 'i'}, {"ld", 'i'}, {"lu", 'i'}, {"hi", 'i'}, {"hu", 'i'},
        {"@", '@'},   {"c", 'c'},   {"s", 's'},  {"d", 'i'},  {"D", 'i'},  {"i", 'i'},  {"u", 'i'},  {"U", 'i'},
        {"f", 'f'},   {"g", 'g'},
    };
    bool afterPercent = false;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (!afterPercent) {
            if (c == '%') afterPercent = true;
            else sql += c;
            continue;
        }
        const std::string_view rest = format.substr(i);
        const auto found = std::find_if(std::begin(kConversions), std::end(kConversions),
                                        [&](const auto& conversion) { return rest.starts_with(conversion.first); });
        if (found == std::end(kConversions)) {
            // Copied as it stands; after a second "%" the next character is again read as a conversion.
            sql += c;
            afterPercent = c == '%';
            continue;
        }
        // Stops on the conversion's last letter, since the loop adds one more: "lld" advances i by
        // 2 here and by 1 there.
        i += found->first.size() - 1;
        afterPercent = false;
        // A conversion with no value left takes a null Value, which keeps placeholders and
        // arguments equal in number.
        Value value = next < values.size() ? values[next++] : Value();
        switch (found->second) {
        case 'c': value = Value(std::string(1, char(value.toInteger()))); break;
        case 's': value = Value(value.toString()); break;
        case 'i': value = Value(value.toInteger()); break;
        case 'f': value = Value(value.toReal()); break;
        // Rounds through single precision, so 0.1 is bound as about 0.100000001.
        case 'g': value = Value(double(float(value.toReal()))); break;
        default: break;
        }
        sql += '?';
        arguments.push_back(std::move(value));
    }
    return {sql, arguments};
}

}  // namespace mv
