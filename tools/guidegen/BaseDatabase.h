#pragma once
// The bundle's empty base database, into which the guide importer writes imported colour lists.

#include <string>

namespace mv::guidegen {

// Writes the base database's tables, empty, to a new file that replaces `path` once complete.
bool writeBaseDatabase(const std::string& path, std::string& error);

}  // namespace mv::guidegen
