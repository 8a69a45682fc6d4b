#pragma once
// The rows of one query, read one at a time with typed column getters. A result set keeps its
// database and statement until it is closed; closing resets the statement for reuse.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace mv {

class SLDatabase;
class SLStatement;

class SLResultSet {
public:
    static std::shared_ptr<SLResultSet> resultSetWithStatement(std::shared_ptr<SLStatement> statement,
                                                               std::shared_ptr<SLDatabase> parentDB);
    SLResultSet(std::shared_ptr<SLStatement> statement, std::shared_ptr<SLDatabase> parentDB);
    ~SLResultSet() { close(); }
    SLResultSet(const SLResultSet&) = delete;
    SLResultSet& operator=(const SLResultSet&) = delete;

    // Steps to the next row; false at the end or on an error, which also closes the set.
    bool next();
    void close();
    bool hasAnotherRow() const;
    int columnCount() const;
    const std::string& query() const { return query_; }
    void setQuery(std::string query) { query_ = std::move(query); }
    const std::shared_ptr<SLStatement>& statement() const { return statement_; }
    void setParentDB(std::shared_ptr<SLDatabase> parentDB) { parentDB_ = std::move(parentDB); }
    const std::map<std::string, int>& columnNameToIndexMap();

    // −1, after a warning, for a name the result does not have; names match in any letter case.
    int columnIndexForName(std::string_view name);
    std::optional<std::string> columnNameForIndex(int index) const;
    bool columnIndexIsNull(int index) const;

    // Index getters: a NULL column, a negative index or one past the last column reads as 0 or nothing.
    int intForColumnIndex(int index) const;
    long longForColumnIndex(int index) const;
    long long longLongIntForColumnIndex(int index) const;
    unsigned long long unsignedLongLongIntForColumnIndex(int index) const;
    bool boolForColumnIndex(int index) const { return intForColumnIndex(index) != 0; }
    double doubleForColumnIndex(int index) const;
    std::optional<std::string> stringForColumnIndex(int index) const;
    const char* UTF8StringForColumnIndex(int index) const;
    std::optional<Date> dateForColumnIndex(int index) const;
    std::optional<Data> dataForColumnIndex(int index) const;
    // The BLOB's bytes in place, valid until the next step.
    std::optional<std::span<const uint8_t>> dataNoCopyForColumnIndex(int index) const;
    // By the column's type: integer, real, data, else text; NULL answers the null value.
    Value objectForColumnIndex(int index) const;

    // Name getters: the index of the name, then the index getter.
    int intForColumn(std::string_view name) { return intForColumnIndex(columnIndexForName(name)); }
    long longForColumn(std::string_view name) { return longForColumnIndex(columnIndexForName(name)); }
    long long longLongIntForColumn(std::string_view name) { return longLongIntForColumnIndex(columnIndexForName(name)); }
    unsigned long long unsignedLongLongIntForColumn(std::string_view name) {
        return unsignedLongLongIntForColumnIndex(columnIndexForName(name));
    }
    bool boolForColumn(std::string_view name) { return boolForColumnIndex(columnIndexForName(name)); }
    double doubleForColumn(std::string_view name) { return doubleForColumnIndex(columnIndexForName(name)); }
    std::optional<std::string> stringForColumn(std::string_view name) {
        return stringForColumnIndex(columnIndexForName(name));
    }
    std::optional<Date> dateForColumn(std::string_view name) { return dateForColumnIndex(columnIndexForName(name)); }
    std::optional<Data> dataForColumn(std::string_view name) { return dataForColumnIndex(columnIndexForName(name)); }
    std::optional<std::span<const uint8_t>> dataNoCopyForColumn(std::string_view name) {
        return dataNoCopyForColumnIndex(columnIndexForName(name));
    }
    const char* UTF8StringForColumnName(std::string_view name) {
        return UTF8StringForColumnIndex(columnIndexForName(name));
    }
    Value objectForColumnName(std::string_view name) { return objectForColumnIndex(columnIndexForName(name)); }
    bool columnIsNull(std::string_view name) { return columnIndexIsNull(columnIndexForName(name)); }

    // The row as lowercased column name → value, or as the names SQLite gives; nothing without columns.
    std::optional<Value::Dictionary> resultDict();
    std::optional<Value::Dictionary> resultDictionary() const;
    // Hands each column's name (as SQLite gives it) and text to `setValueForKey`, the way a row
    // fills an object's properties; NULL columns are skipped.
    void kvcMagic(const std::function<void(const std::string& key, const std::string& value)>& setValueForKey) const;

private:
    void setupColumnNames();
    bool validColumn(int index) const;

    std::shared_ptr<SLDatabase> parentDB_;
    std::shared_ptr<SLStatement> statement_;
    std::string query_;
    std::map<std::string, int> columnNameToIndexMap_;
    bool columnNamesSetup_ = false;
};

}  // namespace mv
