#pragma once
// Reads keyed archives (see KeyedArchiver.h). The bytes come from files and from other devices,
// so everything is checked: a damaged, truncated or foreign archive gives an error, never a crash;
// only classes registered with registerCodingClass are decoded; nesting is bounded.
// Objects are decoded when first asked for, each once, so shared objects stay shared and cycles
// come back as cycles.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Coding.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Value.h"

namespace mv {

inline constexpr const char* kKeyedArchiveErrorDomain = "MVKeyedArchiveErrorDomain";

class KeyedUnarchiver {
public:
    // Error codes.
    enum { kNotAnArchive = 1, kDamaged = 2, kUnknownClass = 3, kTooLarge = 4, kWrongType = 5 };

    explicit KeyedUnarchiver(std::span<const uint8_t> bytes);
    ~KeyedUnarchiver();
    KeyedUnarchiver(const KeyedUnarchiver&) = delete;
    KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

    // The first problem met while reading the archive or decoding from it. Once set, every
    // decode answers null, NO or 0.
    const std::optional<Error>& error() const { return error_; }

    // From the object being decoded (at the top level: the archive's $top). A missing key, or a
    // value of another kind than asked for, gives null, NO or 0.
    bool containsValueForKey(std::string_view key) const;
    // An object of a registered class.
    std::shared_ptr<Coding> decodeObjectForKey(std::string_view key);
    template <typename T>
    std::shared_ptr<T> decodeObjectOfClass(std::string_view key) {
        return std::dynamic_pointer_cast<T>(decodeObjectForKey(key));
    }
    // A plain value: string, number, data, date, UUID, or an array or dictionary of such.
    Value decodeValueForKey(std::string_view key);
    // The elements of an array that are objects of class T, in order; others are skipped.
    template <typename T>
    std::vector<std::shared_ptr<T>> decodeArrayOfObjectsOfClass(std::string_view key) {
        std::vector<std::shared_ptr<T>> result;
        for (const auto& object : decodeArrayOfObjects(key))
            if (auto typed = std::dynamic_pointer_cast<T>(object)) result.push_back(std::move(typed));
        return result;
    }
    std::vector<std::shared_ptr<Coding>> decodeArrayOfObjects(std::string_view key);
    bool decodeBoolForKey(std::string_view key);
    int32_t decodeInt32ForKey(std::string_view key);
    int64_t decodeInt64ForKey(std::string_view key);
    double decodeDoubleForKey(std::string_view key);
    float decodeFloatForKey(std::string_view key);

    // The root object of an archive; nullptr for an archive of nil, or with the error.
    static std::shared_ptr<Coding> unarchiveObjectWithData(std::span<const uint8_t> bytes, Error* error = nullptr);
    static std::shared_ptr<Coding> unarchiveObjectWithFile(const std::filesystem::path& path, Error* error = nullptr);
    // The root value of an archive of plain values; null for an archive of nil; nothing with the error.
    static std::optional<Value> unarchiveValueWithData(std::span<const uint8_t> bytes, Error* error = nullptr);

private:
    struct Decoded;
    void fail(int code, std::string text);
    void requireRoot();
    void* fieldForKey(std::string_view key) const;
    std::optional<uint64_t> referenceForKey(std::string_view key);
    const Decoded& decode(uint64_t uid);
    // The plain value of an object, with what the copy holds of the heap.
    std::optional<Value> plainValue(uint64_t uid, int depth, uint64_t& heldBytes);
    std::optional<Value> plainContainer(void* dict, bool isArray, int depth, uint64_t& heldBytes);
    // Counts `bytes` more of values or objects handed out; past the archive's bound (its tree
    // included), fails (kTooLarge).
    bool charge(uint64_t bytes);
    std::optional<uint64_t> uidOf(void* node) const;
    std::string classNameOf(void* dict);

    void* root_ = nullptr;           // the whole property list
    uint64_t treeBytes_ = 0;         // what it holds of the heap, as the check charged it
    void* objects_ = nullptr;        // its $objects
    std::vector<void*> objectNodes_;  // its $objects' items, found once
    std::vector<void*> containers_;  // the dictionaries being decoded, innermost last
    std::map<uint64_t, std::unique_ptr<Decoded>> decoded_;
    std::optional<Error> error_;
    uint64_t valueBytes_ = 0;      // heap held by the plain values and objects made so far, copies included
    uint64_t mostValueBytes_ = 0;  // the most the tree and these may hold together
};

}  // namespace mv
