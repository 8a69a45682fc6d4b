#pragma once
// A structural check of binary property lists from outside, run before libplist parses them:
// libplist follows nested containers by recursion and makes a node of an object, copying its
// string or data, once per reference to it, so a small hostile file could exhaust the stack or the
// memory. The check walks what libplist will make, bounded by the list's own size, and charges
// each node what libplist's tree really holds of the heap for it (measured: see the tests), so
// that neither the check nor the parse can cost more than a small multiple of the bytes, and never
// more than a fixed amount: every count (objects, references, lengths) must be carried by bytes
// of the list, and what the references expand to may not outgrow it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace mv {

// What one node of libplist's tree holds of the C library's heap (its node and its value), and
// what a container that holds anything holds besides (its list of children).
inline constexpr uint64_t kPlistNodeHeapBytes = 96;
inline constexpr uint64_t kPlistChildrenHeapBytes = 32;
// What a parse holds besides its tree, whatever the list, for a moment.
inline constexpr uint64_t kPlistParseHeapBytes = 4096;
// What the C library's heap holds for a block of `size` bytes: a header, rounded to 16, at least 32.
constexpr uint64_t heapBlockBytes(uint64_t size) {
    const uint64_t block = (size + 8 + 15) & ~uint64_t{15};
    return block < 32 ? 32 : block;
}

// The heap a parsed list may hold: kMostHeapBytesPerByte times its size and
// kHeapBytesAllowance besides (a small archive of many short values is dense), at most
// kMostHeapBytes whatever its size.
inline constexpr uint64_t kMostHeapBytesPerByte = 16;
inline constexpr uint64_t kHeapBytesAllowance = 16 * 1024 * 1024;
inline constexpr uint64_t kMostHeapBytes = 64 * 1024 * 1024;

// Nothing when the bytes are a binary property list whose containers nest at most `maxDepth`
// deep, which expand to no more nodes than the list has bytes, and whose tree holds no more of
// the heap than its share; else what is wrong with them. `heapBytes`, when given, gets what the
// tree will hold (of a list that passes).
std::optional<std::string> binaryPropertyListProblem(std::span<const uint8_t> bytes, uint64_t* heapBytes = nullptr,
                                                     size_t maxDepth = 512);

// The heap a list of `size` bytes may make libplist hold.
uint64_t mostPropertyListHeapBytes(uint64_t size);

}  // namespace mv
