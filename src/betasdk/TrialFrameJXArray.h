#pragma once
// The decoder's array: built in one step from the decoder's members, immutable unless the caller
// asked for mutable collections.

#include <cstdint>
#include <vector>

#include "betasdk/JXArena.h"
#include "betasdk/JXObject.h"

namespace mv::betasdk {

class TrialFrameJXArray;
using JXArrayRef = std::shared_ptr<TrialFrameJXArray>;

// The one way to make an array: it takes the members over, with exactly as many slots. The
// decoder makes its arrays in its arena.
JXArrayRef JKArrayCreate(std::vector<JXRef> members, bool isMutable, JXArena* arena = nullptr);

class TrialFrameJXArray final : public JXObject, public std::enable_shared_from_this<TrialFrameJXArray> {
public:
    size_t count() const { return objects_.size(); }
    size_t capacity() const { return objects_.capacity(); }
    const JXRef& objectAtIndex(size_t index) const;
    // The members in order, for walks over every one (no bounds check per member).
    const std::vector<JXRef>& objects() const { return objects_; }
    // Copies the members of [location, location + length) into buffer.
    void getObjects(JXRef* buffer, size_t location, size_t length) const;
    bool isMutable() const { return mutations_ != 0; }
    // 0 for an immutable array; a mutable one starts at 1 and counts its changes, never reaching 0.
    uint32_t mutations() const { return mutations_; }

    void insertObject(JXRef object, size_t index);
    void addObject(JXRef object) { insertObject(std::move(object), count()); }
    void removeObjectAtIndex(size_t index);
    void replaceObjectAtIndex(size_t index, JXRef object);

    // An immutable array answers itself; a mutable one a new immutable array of its members.
    JXRef copy();

    JXKind kind() const override { return JXKind::Array; }
    const char* className() const override { return "TrialFrameJXArray"; }
    std::string description() const override;
    uint32_t hash() const override { return uint32_t(count()); }
    bool isEqual(const JXObject& other) const override;
    mv::Value toValue() const override;

private:
    friend JXArrayRef JKArrayCreate(std::vector<JXRef> members, bool isMutable, JXArena* arena);
    struct Token {
        explicit Token() = default;
    };

public:
    TrialFrameJXArray(Token, std::vector<JXRef> members, bool isMutable)
        : objects_(std::move(members)), mutations_(isMutable ? 1 : 0) {}

private:
    void checkMutable(const char* selector) const;
    std::vector<JXRef> objects_;
    uint32_t mutations_;
};

}  // namespace mv::betasdk
