#pragma once
// The decoder's dictionary: an open-addressing hash table with linear probing whose sizes come
// from a fixed list of primes; members come out in table order, not in text order.

#include <cstdint>
#include <string_view>
#include <vector>

#include "betasdk/JXArena.h"
#include "betasdk/JXObject.h"

namespace mv::betasdk {

struct JXHashTableEntry {
    uint32_t keyHash = 0;
    JXRef key;
    JXRef object;
};

class TrialFrameJXDictionary;
using JXDictionaryRef = std::shared_ptr<TrialFrameJXDictionary>;

// The table size for n members: the smallest listed prime at least floor(n x 1.33).
uint32_t JKDictionaryCapacityForCount(size_t count);

// The one way to make a dictionary: members are added in order with their key hashes, so of two
// equal keys the later one wins. The decoder makes its dictionaries in its arena.
JXDictionaryRef JKDictionaryCreate(std::vector<JXHashTableEntry> members, bool isMutable, JXArena* arena = nullptr);
JXDictionaryRef JKDictionaryCreate(std::vector<std::pair<JXRef, JXRef>> members, bool isMutable);

class TrialFrameJXDictionary final : public JXObject, public std::enable_shared_from_this<TrialFrameJXDictionary> {
public:
    size_t count() const { return count_; }
    size_t capacity() const { return table_.size(); }
    bool isMutable() const { return mutations_ != 0; }
    uint32_t mutations() const { return mutations_; }

    JXRef objectForKey(const JXObject* key) const;
    JXRef objectForKey(std::string_view key) const;
    // Fills either list that is given with the members' objects and keys, in table order.
    void getObjects(std::vector<JXRef>* objects, std::vector<JXRef>* keys) const;
    std::vector<JXRef> allKeys() const;

    void setObject(JXRef object, JXRef key);
    void removeObjectForKey(const JXRef& key);

    // An immutable dictionary answers itself; a mutable one a new immutable copy.
    JXRef copy();

    JXKind kind() const override { return JXKind::Dictionary; }
    const char* className() const override { return "TrialFrameJXDictionary"; }
    std::string description() const override;
    uint32_t hash() const override { return uint32_t(count_); }
    bool isEqual(const JXObject& other) const override;
    // Keys become their description (text keys as they are).
    mv::Value toValue() const override;

    // The table itself: capacity() slots, empty ones without a key.
    const std::vector<JXHashTableEntry>& entries() const { return table_; }

private:
    friend JXDictionaryRef JKDictionaryCreate(std::vector<JXHashTableEntry> members, bool isMutable,
                                              JXArena* arena);
    struct Token {
        explicit Token() = default;
    };

public:
    TrialFrameJXDictionary(Token, size_t capacity, bool isMutable)
        : table_(capacity), mutations_(isMutable ? 1 : 0) {}

private:
    const JXHashTableEntry* entryForKey(const JXObject* key, uint32_t hash) const;
    void addObject(uint32_t keyHash, JXRef key, JXRef object);
    void removeEntryAt(size_t index);
    void resizeIfNecessary();

    std::vector<JXHashTableEntry> table_;
    size_t count_ = 0;
    uint32_t mutations_;
};

// Walks the keys of a dictionary in table order.
class TrialFrameJXDictionaryEnumerator {
public:
    explicit TrialFrameJXDictionaryEnumerator(JXDictionaryRef dictionary) : collection_(std::move(dictionary)) {}
    JXRef nextObject();
    std::vector<JXRef> allObjects();

private:
    JXDictionaryRef collection_;
    size_t nextObject_ = 0;
};

}  // namespace mv::betasdk
