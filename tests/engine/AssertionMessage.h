// The message an engine assertion prints, as a regular expression for death tests.
#pragma once

#include <string>

namespace mv::engine::test {

inline std::string assertionMessage(const std::string& expression, const std::string& function,
                                    const std::string& unit, int line) {
    const std::string text = "Assertion failed: (" + expression + "), function " + function +
                             ", file " + unit + ", line " + std::to_string(line) + ".";
    std::string pattern;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

}  // namespace mv::engine::test
