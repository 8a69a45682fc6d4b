#pragma once
// Building the SDK's dictionaries from named entries, and reading them back as entries.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "betasdk/JXObject.h"

namespace mv::betasdk {

using TFEntries = std::vector<std::pair<std::string, JXRef>>;

// Entries without a value are left out.
JXRef tf_make_dictionary(const TFEntries& entries, bool isMutable = false);
// A dictionary's entries in its enumeration order (keys by their description); none for a value
// that is not a dictionary.
TFEntries tf_entries_of(const JXRef& dictionary);
// The value of key when it is a text (a number), else nothing.
std::optional<std::string> tf_text_for_key(const JXRef& dictionary, const char* key);
const JXNumber* tf_number_for_key(const JXRef& dictionary, const char* key);

}  // namespace mv::betasdk
