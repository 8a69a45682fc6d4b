/*
 * Runs SQL on a guide database and turns its text into numbers. Rows reach the caller one column
 * at a time as text, and the converters accept any content: text that is no number gives 0, and
 * integers too large stop at the limits of their type.
 */
#include "colormodel/GuideFileQuery.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <sqlite3.h>

namespace mv {

// Parameters are bound in list order from 1. The text passed to visit lasts only until the next
// step, so a visitor has to copy what it keeps.
int forEachGuideRow(sqlite3* db, const char* sql, std::initializer_list<int64_t> parameters,
                    const GuideColumnVisitor& visit, const std::function<void()>& rowDone) {
    if (db == nullptr) return SQLITE_MISUSE;
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (result != SQLITE_OK) return result;
    int index = 1;
    for (int64_t parameter : parameters) sqlite3_bind_int64(statement, index++, parameter);
    const int columns = sqlite3_column_count(statement);
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int column = 0; column < columns; ++column) {
            // Null columns are not reported, so a visitor has to take a missing name as null.
            if (sqlite3_column_type(statement, column) == SQLITE_NULL) continue;
            const char* name = sqlite3_column_name(statement, column);
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            if (name != nullptr && text != nullptr) visit(name, text);
        }
        if (rowDone) rowDone();
    }
    sqlite3_finalize(statement);
    return result == SQLITE_DONE ? SQLITE_OK : result;
}

int64_t guideTextToInt64(const char* text) {
    // strtoll saturates at the 64-bit limits, where atoll would be undefined.
    return std::strtoll(text, nullptr, 10);
}

int32_t guideTextToInt(const char* text) {
    const int64_t value = guideTextToInt64(text);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Null stays distinct from 0. An integer of 3000000000 becomes 2147483647; a real goes through its
// text, so 2.7 gives 2.
std::optional<int32_t> guideColumnInt(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL: return std::nullopt;
    case SQLITE_INTEGER: {
        const int64_t value = sqlite3_column_int64(statement, column);
        return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    }
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        if (text == nullptr) return std::nullopt;
        return guideTextToInt(text);
    }
    }
}

double guideTextToReal(const char* text) { return finiteOrZero(std::strtod(text, nullptr)); }

// Empty pieces are dropped, not read as 0: "1.5,,2" appends 1.5 and 2, so later values move up.
void appendGuideRealList(const char* text, std::vector<double>& values) {
    const char* piece = text;
    while (*piece != '\0') {
        const char* end = std::strchr(piece, ',');
        const size_t length = end != nullptr ? size_t(end - piece) : std::strlen(piece);
        // strtod stops at the comma, which is not part of any number.
        if (length > 0) values.push_back(guideTextToReal(piece));
        if (end == nullptr) break;
        piece = end + 1;
    }
}

}  // namespace mv
