#include "colormodel/cmyk/CMYKSetFile.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "colormodel/database/SLTimeBound.h"

namespace mv {

namespace {

constexpr std::string_view kSQLiteHeader{"SQLite format 3\0", 16};
// Where page 1's b-tree header begins, and its kinds: a schema that fits its page, or one that
// needs more.
constexpr size_t kFirstPageTreeOffset = 100;
constexpr uint8_t kLeafTablePage = 0x0D, kInteriorTablePage = 0x05;
// A value of a set's file, and a statement of its schema, may be this long: a row of a set is a
// few dozen bytes, and anything larger fails to read before it is held.
constexpr int kMostSenderValueBytes = 1 << 20;

constexpr const char* kCopySchema =
    "CREATE TABLE cmyk(number TEXT PRIMARY KEY NOT NULL, c INTEGER NOT NULL, m INTEGER NOT NULL, "
    "y INTEGER NOT NULL, k INTEGER NOT NULL) WITHOUT ROWID";
constexpr std::array<const char*, 5> kColumns{"number", "c", "m", "y", "k"};

Error setError(CMYKSetError code, const std::string& description) {
    return Error::withDescription(kCMYKSetErrorDomain, code, description);
}

struct Connection {
    sqlite3* db = nullptr;
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { sqlite3_close_v2(db); }
};

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt); }
};

// The sender's file as a read-only database in memory, opened with nothing of its own to run: no
// extensions, no triggers or views, a schema that is not trusted, and limits that keep any one of
// its values, and any statement of its schema, to kMostSenderValueBytes.
std::optional<Error> openSendersSet(const Data& bytes, Connection& sender) {
    if (bytes.size() < kSQLiteHeader.size() || !std::equal(kSQLiteHeader.begin(), kSQLiteHeader.end(), bytes.begin())) {
        return setError(kCMYKSetNotDatabase, "The CMYK set is not a SQLite database.");
    }
    if (bytes.size() <= kFirstPageTreeOffset) return setError(kCMYKSetDamaged, "The CMYK set is a damaged database: it is cut short.");
    // The schema is read whole whenever the file is opened: one that needs more than its first
    // page is more than a set of values has, and could cost far more memory than its bytes.
    if (bytes[kFirstPageTreeOffset] == kInteriorTablePage) {
        return setError(kCMYKSetUnfit, "The CMYK set has a schema larger than a set of values needs.");
    }
    if (bytes[kFirstPageTreeOffset] != kLeafTablePage) return setError(kCMYKSetDamaged, "The CMYK set is a damaged database.");
    if (sqlite3_open_v2(":memory:", &sender.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        return setError(kCMYKSetDamaged, "The CMYK set cannot be opened.");
    }
    sqlite3* db = sender.db;
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    for (const int flag : {SQLITE_DBCONFIG_TRUSTED_SCHEMA, SQLITE_DBCONFIG_ENABLE_TRIGGER, SQLITE_DBCONFIG_ENABLE_VIEW,
                           SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION}) {
        sqlite3_db_config(db, flag, 0, nullptr);
    }
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMostSenderValueBytes);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, kMostSenderValueBytes);
    sqlite3_limit(db, SQLITE_LIMIT_COLUMN, 1000);
    sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, 100);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(db, SQLITE_LIMIT_WORKER_THREADS, 0);
    const auto size = sqlite3_int64(bytes.size());
    auto* image = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size()));
    if (image == nullptr) return setError(kCMYKSetUnfit, "The CMYK set is larger than there is memory to read it.");
    std::memcpy(image, bytes.data(), bytes.size());
    // A file in write-ahead-log mode holds its values all the same; read in memory, it is read as
    // one of the rollback journal.
    constexpr size_t kWriteVersion = 18, kReadVersion = 19;
    if (image[kWriteVersion] == 2) image[kWriteVersion] = 1;
    if (image[kReadVersion] == 2) image[kReadVersion] = 1;
    // Frees the image, also when it fails.
    if (sqlite3_deserialize(db, "main", image, size, size, SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) !=
        SQLITE_OK) {
        return setError(kCMYKSetDamaged, std::string("The CMYK set cannot be opened: ") + sqlite3_errmsg(db));
    }
    return std::nullopt;
}

// Why reading the set failed with SQLite's `code`.
Error readFailure(sqlite3* db, int code, const SLTimeBound& bound) {
    if (bound.reached()) return setError(kCMYKSetUnfit, "The CMYK set takes longer to read than a set of values takes.");
    const std::string message = sqlite3_errmsg(db);
    switch (code & 0xFF) {
        case SQLITE_NOTADB:
            return setError(kCMYKSetNotDatabase, "The CMYK set is not a SQLite database.");
        case SQLITE_TOOBIG:
        case SQLITE_NOMEM:
            return setError(kCMYKSetUnfit, "The CMYK set holds values larger than a set of values has: " + message);
        default:
            return setError(kCMYKSetDamaged, "The CMYK set is a damaged database: " + message);
    }
}

// Whether a statement of the schema makes a plain table: it reads "CREATE TABLE", comments
// aside. Anything else named "cmyk" (a virtual table of a module, a temporary one) is not a table
// of values, whatever page number the file gives it.
bool makesPlainTable(std::string_view sql) {
    size_t at = 0;
    const auto word = [&]() -> std::string_view {
        for (;;) {
            while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at]))) ++at;
            if (sql.substr(at, 2) == "--") {
                at = std::min(sql.size(), sql.find('\n', at));
            } else if (sql.substr(at, 2) == "/*") {
                const size_t end = sql.find("*/", at + 2);
                at = end == std::string_view::npos ? sql.size() : end + 2;
            } else {
                break;
            }
        }
        const size_t begin = at;
        while (at < sql.size() && std::isalpha(static_cast<unsigned char>(sql[at]))) ++at;
        return sql.substr(begin, at - begin);
    };
    const auto is = [](std::string_view got, std::string_view want) {
        return got.size() == want.size() && sqlite3_strnicmp(got.data(), want.data(), int(want.size())) == 0;
    };
    return is(word(), "create") && is(word(), "table");
}

// Nothing when the sender's "cmyk" is a plain table with the five columns, none computed. What
// the table is comes from the schema's own statement, read as text before anything of the table
// is asked of SQLite (asking its columns would connect a virtual table's module).
std::optional<Error> tableProblem(sqlite3* db, const SLTimeBound& bound) {
    const Error noValues =
        setError(kCMYKSetNoValues, "The CMYK set has no table \"cmyk\" with the columns number, c, m, y and k.");
    std::optional<std::string> statement;
    {
        Statement schema;
        int rc = sqlite3_prepare_v2(db, "SELECT type, name, sql FROM main.sqlite_master", -1, &schema.stmt, nullptr);
        if (rc != SQLITE_OK) return readFailure(db, rc, bound);
        while ((rc = sqlite3_step(schema.stmt)) == SQLITE_ROW) {
            const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(schema.stmt, 0));
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(schema.stmt, 1));
            if (type == nullptr || name == nullptr || sqlite3_stricmp(name, "cmyk") != 0) continue;
            if (std::string_view(type) == "view") return setError(kCMYKSetNoValues, "The CMYK set's \"cmyk\" is a view, not a table of values.");
            if (std::string_view(type) != "table") continue;
            const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(schema.stmt, 2));
            statement = sql == nullptr ? "" : sql;
        }
        if (rc != SQLITE_DONE) return readFailure(db, rc, bound);
    }
    if (!statement) return noValues;
    if (!makesPlainTable(*statement)) {
        return setError(kCMYKSetNoValues, "The CMYK set's \"cmyk\" is a virtual table, not a table of values.");
    }
    Statement columns;
    int rc = sqlite3_prepare_v2(db, "SELECT name, hidden FROM pragma_table_xinfo('cmyk', 'main')", -1, &columns.stmt, nullptr);
    if (rc != SQLITE_OK) return readFailure(db, rc, bound);
    size_t found = 0;
    bool computed = false;
    while ((rc = sqlite3_step(columns.stmt)) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(columns.stmt, 0));
        if (name == nullptr) continue;
        for (const char* column : kColumns) {
            if (sqlite3_stricmp(name, column) != 0) continue;
            ++found;
            computed = computed || sqlite3_column_int(columns.stmt, 1) != 0;
        }
    }
    if (rc != SQLITE_DONE) return readFailure(db, rc, bound);
    if (found != kColumns.size()) return noValues;
    if (computed) return setError(kCMYKSetNoValues, "The CMYK set has a computed column in its table \"cmyk\".");
    return std::nullopt;
}

// The ink of column `i` of the row: a number in whole percent (a fraction is cut, as reading it
// as an integer always did); nothing for anything else.
std::optional<int> ink(sqlite3_stmt* row, int i) {
    switch (sqlite3_column_type(row, i)) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 value = sqlite3_column_int64(row, i);
            if (value < 0 || value > kMostCMYKInk) return std::nullopt;
            return int(value);
        }
        case SQLITE_FLOAT: {
            const double value = sqlite3_column_double(row, i);
            if (!(value >= 0 && value < kMostCMYKInk + 1)) return std::nullopt;
            return int(value);
        }
        case SQLITE_TEXT: {
            // Digits only, as a set written by hand might hold them.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, i));
            const int bytes = sqlite3_column_bytes(row, i);
            int value = -1;
            if (text == nullptr || bytes == 0 || bytes > 3 || !std::all_of(text, text + bytes, [](char c) { return c >= '0' && c <= '9'; }))
                return std::nullopt;
            std::from_chars(text, text + bytes, value);
            if (value > kMostCMYKInk) return std::nullopt;
            return value;
        }
        default:
            return std::nullopt;
    }
}

std::string quoted(const unsigned char* text, int bytes) {
    constexpr int kShown = 24;
    std::string shown(reinterpret_cast<const char*>(text), size_t(std::min(bytes, kShown)));
    std::replace_if(shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
    return "\"" + shown + (bytes > kShown ? "...\"" : "\"");
}

// Makes the program's own database in `copy`'s connection and fills it from the sender's rows.
std::optional<Error> copyRows(sqlite3* sender, sqlite3* copy, const SLTimeBound& bound) {
    const std::string marked = "PRAGMA application_id = " + std::to_string(kCMYKSetCopyId);
    if (sqlite3_exec(copy, marked.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(copy, kCopySchema, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(copy, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return setError(kCMYKSetUnfit, std::string("The CMYK set could not be copied: ") + sqlite3_errmsg(copy));
    }
    Statement insert;
    if (sqlite3_prepare_v2(copy, "INSERT OR IGNORE INTO cmyk VALUES (?, ?, ?, ?, ?)", -1, &insert.stmt, nullptr) != SQLITE_OK) {
        return setError(kCMYKSetUnfit, std::string("The CMYK set could not be copied: ") + sqlite3_errmsg(copy));
    }
    // One plain pass over the table's rows: no index of the sender's, no comparison, no order.
    Statement rows;
    int rc = sqlite3_prepare_v2(sender, "SELECT number, c, m, y, k FROM main.cmyk NOT INDEXED", -1, &rows.stmt, nullptr);
    if (rc != SQLITE_OK) return readFailure(sender, rc, bound);
    size_t colours = 0;
    while ((rc = sqlite3_step(rows.stmt)) == SQLITE_ROW) {
        const int numberType = sqlite3_column_type(rows.stmt, 0);
        // A row without a number was never found by a lookup.
        if (numberType == SQLITE_NULL) continue;
        if (numberType == SQLITE_BLOB) return setError(kCMYKSetUnfit, "The CMYK set has a colour number that is not text.");
        const unsigned char* number = sqlite3_column_text(rows.stmt, 0);
        const int numberBytes = sqlite3_column_bytes(rows.stmt, 0);
        if (number == nullptr) return readFailure(sender, SQLITE_NOMEM, bound);
        if (size_t(numberBytes) > kMostCMYKNumberBytes) {
            return setError(kCMYKSetUnfit, "The CMYK set has a colour number longer than " +
                                               std::to_string(kMostCMYKNumberBytes) + " bytes: " + quoted(number, numberBytes) + ".");
        }
        if (++colours > kMostCMYKSetColours) {
            return setError(kCMYKSetUnfit, "The CMYK set has more than " + std::to_string(kMostCMYKSetColours) + " colours.");
        }
        sqlite3_bind_text(insert.stmt, 1, reinterpret_cast<const char*>(number), numberBytes, SQLITE_TRANSIENT);
        for (int i = 1; i <= 4; ++i) {
            const auto value = ink(rows.stmt, i);
            if (!value) {
                return setError(kCMYKSetUnfit, "The CMYK set's value " + std::string(kColumns[size_t(i)]) + " of colour " +
                                                   quoted(number, numberBytes) + " is not a number from 0 to " +
                                                   std::to_string(kMostCMYKInk) + ".");
            }
            sqlite3_bind_int(insert.stmt, i + 1, *value);
        }
        if (sqlite3_step(insert.stmt) != SQLITE_DONE) {
            return setError(kCMYKSetUnfit, std::string("The CMYK set could not be copied: ") + sqlite3_errmsg(copy));
        }
        sqlite3_reset(insert.stmt);
    }
    if (rc != SQLITE_DONE) return readFailure(sender, rc, bound);
    if (sqlite3_exec(copy, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return setError(kCMYKSetUnfit, std::string("The CMYK set could not be copied: ") + sqlite3_errmsg(copy));
    }
    return std::nullopt;
}

}  // namespace

Error cmykSetNotWritten(const std::string& what, const Error& cause) {
    Error error = setError(kCMYKSetNotWritten, what + cause.localizedDescription());
    error.userInfo.emplace(kUnderlyingErrorKey,
                           Value(Value::Dictionary{{"domain", Value(cause.domain)}, {"code", Value(cause.code)}}));
    return error;
}

bool isCMYKSetCopy(const Data& bytes) {
    constexpr size_t kApplicationIdOffset = 68;
    if (bytes.size() <= kFirstPageTreeOffset || !std::equal(kSQLiteHeader.begin(), kSQLiteHeader.end(), bytes.begin())) return false;
    uint32_t id = 0;
    for (size_t i = 0; i < 4; ++i) id = id << 8 | bytes[kApplicationIdOffset + i];
    return id == kCMYKSetCopyId;
}

bool isValidCMYKSetName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::optional<Error> copyCMYKSet(const Data& bytes, Data& copy, double mostSeconds) {
    Connection sender;
    if (auto problem = openSendersSet(bytes, sender)) return problem;
    // Bounds the schema's reading too: it is read with the first statement.
    const SLTimeBound bound(sender.db, mostSeconds);
    if (auto problem = tableProblem(sender.db, bound)) return problem;
    Connection own;
    if (sqlite3_open_v2(":memory:", &own.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        return setError(kCMYKSetUnfit, "The CMYK set could not be copied: no memory.");
    }
    if (auto problem = copyRows(sender.db, own.db, bound)) return problem;
    sqlite3_int64 size = 0;
    unsigned char* image = sqlite3_serialize(own.db, "main", &size, 0);
    if (image == nullptr) return setError(kCMYKSetUnfit, "The CMYK set could not be copied: no memory.");
    copy.assign(image, image + size);
    sqlite3_free(image);
    return std::nullopt;
}

}  // namespace mv
