#pragma once
// A structural check of binary property lists from outside, run before libplist parses them:
// libplist follows nested containers by recursion and makes a node of an object, copying its
// string or data, once per reference to it, so a small hostile file could exhaust the stack or the
// memory. The check walks what libplist will make, bounded by the list's own size, so that
// neither the check nor the parse can cost more than a small multiple of the bytes: every count
// (objects, references, lengths) must be carried by bytes of the list, and what the references
// expand to may not outgrow it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace mv {

// Nothing when the bytes are a binary property list whose containers nest at most `maxDepth`
// deep and expand to at most `maxNodes` nodes, and to no more nodes than the list has bytes, with
// strings and data copied at most kMostCopiedBytesPerByte times the list's size in all (and
// kCopiedBytesAllowance besides); else what is wrong with them.
inline constexpr uint64_t kMostCopiedBytesPerByte = 4;
inline constexpr uint64_t kCopiedBytesAllowance = 64 * 1024;
std::optional<std::string> binaryPropertyListProblem(std::span<const uint8_t> bytes, size_t maxDepth = 512,
                                                     uint64_t maxNodes = uint64_t{1} << 22);

}  // namespace mv
