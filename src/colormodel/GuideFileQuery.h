#pragma once
// Reading rows of a guide database file: statements with at most two bound integers, each row
// handed over as (column name, column text) pairs, and the text conversions of column values.

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace mv {

// Called once per non-NULL column of a row; the text is NUL-terminated and valid only during the call.
using GuideColumnVisitor = std::function<void(const char* column, const char* text)>;

// Runs one statement, binding `parameters` to ?1, ?2, ...; `rowDone`, when given, runs after the
// columns of each row. Answers the SQLite result code of the run (0 also when there were no rows).
int forEachGuideRow(sqlite3* db, const char* sql, std::initializer_list<int64_t> parameters,
                    const GuideColumnVisitor& visit, const std::function<void()>& rowDone = {});

// The C library's conversions, made safe for hostile text: integers saturate at the 32-bit limits,
// and a real that is not finite (an overflow, "nan", "inf") reads as 0.
int32_t guideTextToInt(const char* text);
int64_t guideTextToInt64(const char* text);
double guideTextToReal(const char* text);
// Inline: the value walks call it for every number they read.
inline double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

// A column of the current row as guideTextToInt reads its text, without making the text when the
// value is an integer; none for NULL.
std::optional<int32_t> guideColumnInt(sqlite3_stmt* statement, int column);

// A text of reals separated by commas; runs of commas and empty ends give no value.
void appendGuideRealList(const char* text, std::vector<double>& values);

}  // namespace mv
