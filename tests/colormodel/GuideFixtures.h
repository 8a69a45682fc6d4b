#pragma once
// Small guide database files that the tests build themselves from SQL scripts.

#include <string>

namespace mv::test {

// Every table the guide reader knows, empty.
extern const char* const kGuideSchema;

// A path for a new file in the test's own data root.
std::string scratchPath(const std::string& name);
// Replaces any file at `path` by a new database by running `sql`; fails the test when a statement fails.
void writeDatabase(const std::string& path, const std::string& sql);
bool fileExists(const std::string& path);

}  // namespace mv::test
