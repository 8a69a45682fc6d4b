// The PIN (OAuth verifier) as the authorise page shows it and the user copies it: seven ASCII
// digits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mv {

// The first run of exactly seven ASCII digits in the text; a longer or shorter run does not
// count, and a run at the very end of the text does.
std::optional<std::string> scanAuthPin(std::string_view text);
// Every byte an ASCII digit (the empty text too).
bool oauthtwitterIsNumeric(std::string_view text);

}  // namespace mv
