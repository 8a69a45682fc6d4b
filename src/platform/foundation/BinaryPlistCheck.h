#pragma once
// A structural check of binary property lists from outside, run before libplist parses them:
// libplist follows nested containers by recursion and copies a container once per reference,
// so a small hostile file could exhaust the stack or the memory. The check bounds both.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace mv {

// Nothing when the bytes are a binary property list whose containers nest at most `maxDepth`
// deep and expand to at most `maxNodes` nodes; else what is wrong with them.
std::optional<std::string> binaryPropertyListProblem(std::span<const uint8_t> bytes, size_t maxDepth = 512,
                                                     uint64_t maxNodes = uint64_t{1} << 22);

}  // namespace mv
