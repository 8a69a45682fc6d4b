/*
 * Finds an entry by starting at its key hash modulo the table size and stepping one slot at a
 * time, wrapping at the end, until the key or an empty slot turns up. Creation sizes the table
 * from the member count and adds the members one by one; setObject first grows the table if one
 * more member calls for it, then adds by the same path. Removal re-places the entries that follow,
 * so that no gap cuts a probe short. A null key marks an empty slot, so stored keys must not be
 * null.
 */
#include "betasdk/TrialFrameJXDictionary.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "betasdk/JXCollectionErrors.h"
#include "platform/foundation/Exception.h"

namespace mv::betasdk {

namespace {

// Must stay in ascending order for the binary search below. The leading 0 gives an empty
// dictionary no slots at all, so a modulo by the table size needs a check for 0 first.
constexpr uint32_t kTableSizes[] = {
    0,        3,        7,        13,       23,        41,        71,        127,       191,       251,
    383,      631,      1087,     1723,     2803,      4523,      7351,      11959,     19447,     31231,
    50683,    81919,    132607,   214519,   346607,    561109,    907759,    1468927,   2376191,   3845119,
    6221311,  10066421, 16287743, 26354171, 42641881,  68996069,  111638519, 180634607, 292272623, 472907251,
};

}  // namespace

uint32_t JKDictionaryCapacityForCount(size_t count) {
    // Rounding down lets small tables fill up completely: 3 members give 3.99, so 3, and a table
    // of 3 slots; 4 give 5.32, so 5, and 7 slots. Probing loops therefore stop after size steps
    // instead of counting on an empty slot.
    const auto wanted = static_cast<uint64_t>(std::lround(std::floor(double(count) * 1.33)));
    const auto* found = std::lower_bound(std::begin(kTableSizes), std::end(kTableSizes), wanted);
    if (found == std::end(kTableSizes)) throw mv::Exception("NSMallocException", "Unable to allocate memory for hash table.");
    return *found;
}

JXDictionaryRef JKDictionaryCreate(std::vector<JXHashTableEntry> members, bool isMutable, JXArena* arena) {
    // Equal keys are counted separately here, so the table can come out larger than the final
    // count needs.
    const size_t capacity = JKDictionaryCapacityForCount(members.size());
    auto dictionary = arena != nullptr ? std::allocate_shared<TrialFrameJXDictionary>(
                                             JXArenaAllocator<TrialFrameJXDictionary>(*arena),
                                             TrialFrameJXDictionary::Token{}, capacity, isMutable)
                                       : std::make_shared<TrialFrameJXDictionary>(TrialFrameJXDictionary::Token{},
                                                                                  capacity, isMutable);
    for (JXHashTableEntry& m : members) dictionary->addObject(m.keyHash, std::move(m.key), std::move(m.object));
    return dictionary;
}

JXDictionaryRef JKDictionaryCreate(std::vector<std::pair<JXRef, JXRef>> members, bool isMutable) {
    std::vector<JXHashTableEntry> entries;
    entries.reserve(members.size());
    for (auto& [key, object] : members) {
        // The hash is taken while key still holds the object; the move below empties it.
        const uint32_t hash = key->hash();
        entries.push_back({hash, std::move(key), std::move(object)});
    }
    return JKDictionaryCreate(std::move(entries), isMutable);
}

const JXHashTableEntry* TrialFrameJXDictionary::entryForKey(const JXObject* key, uint32_t hash) const {
    const size_t size = table_.size();
    if (key == nullptr || size == 0) return nullptr;
    const size_t start = hash % size;
    for (size_t i = 0; i < size; ++i) {
        const JXHashTableEntry& e = table_[(start + i) % size];
        // An empty slot ends the search, because addObject would have used it for this key and
        // removeEntryAt leaves no gap inside a cluster.
        if (!e.key) return nullptr;
        // The stored hash is compared first, which spares isEqual for keys that merely share a
        // slot: in 7 slots, hashes 3 and 10 both start at slot 3.
        if (e.keyHash == hash && (e.key.get() == key || e.key->isEqual(*key))) return &e;
    }
    return nullptr;
}

JXRef TrialFrameJXDictionary::objectForKey(const JXObject* key) const {
    if (key == nullptr) return nullptr;
    const JXHashTableEntry* e = entryForKey(key, key->hash());
    return e ? e->object : nullptr;
}

JXRef TrialFrameJXDictionary::objectForKey(std::string_view key) const {
    // Lives on the stack for this one lookup; the search keeps no reference to it.
    const JXString probe{std::string(key)};
    return objectForKey(&probe);
}

void TrialFrameJXDictionary::getObjects(std::vector<JXRef>* objects, std::vector<JXRef>* keys) const {
    for (const JXHashTableEntry& e : table_) {
        if (!e.key) continue;
        if (objects) objects->push_back(e.object);
        if (keys) keys->push_back(e.key);
    }
}

std::vector<JXRef> TrialFrameJXDictionary::allKeys() const {
    std::vector<JXRef> keys;
    getObjects(nullptr, &keys);
    return keys;
}

void TrialFrameJXDictionary::addObject(uint32_t keyHash, JXRef key, JXRef object) {
    const size_t size = table_.size();
    if (size == 0) return;
    const size_t start = keyHash % size;
    for (size_t i = 0; i < size; ++i) {
        const size_t at = (start + i) % size;
        JXHashTableEntry& e = table_[at];
        // An equal key is removed rather than overwritten, so the new key object takes over too.
        // The removal can pull a later entry into this same slot. The reference e stays valid, as
        // the table is not resized, and the test below then finds the slot taken and probing goes
        // on.
        if (e.key && e.keyHash == keyHash && (e.key == key || e.key->isEqual(*key))) removeEntryAt(at);
        if (!e.key) {
            e = {keyHash, std::move(key), std::move(object)};
            ++count_;
            return;
        }
    }
    // No free slot: the pair is dropped (the table is always sized for one more before adding).
}

void TrialFrameJXDictionary::removeEntryAt(size_t index) {
    const size_t size = table_.size();
    table_[index] = {};
    --count_;
    // Re-place the rest of the probe cluster so every remaining key stays reachable.
    for (size_t i = 1; i < size; ++i) {
        const size_t at = (index + i) % size;
        // The cluster ends at the first empty slot; entries beyond it were placed without passing
        // the hole.
        if (!table_[at].key) break;
        JXHashTableEntry moved = std::move(table_[at]);
        // Its own slot is emptied first, so the search below ends there at the latest. With 7
        // slots and hashes 3, 10 and 4 in slots 3, 4 and 5, removing the first moves 10 to slot 3
        // and 4 to slot 4.
        table_[at] = {};
        size_t to = moved.keyHash % size;
        while (table_[to].key) to = (to + 1) % size;
        table_[to] = std::move(moved);
    }
}

void TrialFrameJXDictionary::resizeIfNecessary() {
    // Asks for one more even if the key is already present, so replacing a value in a full table
    // can grow it, for instance from 3 slots to 7. Tables are not shrunk.
    const uint32_t wanted = JKDictionaryCapacityForCount(count_ + 1);
    if (wanted <= table_.size()) return;
    std::vector<JXHashTableEntry> old = std::move(table_);
    table_ = std::vector<JXHashTableEntry>(wanted);
    // addObject counts the entries again as they go in; their stored hashes are reused.
    count_ = 0;
    for (JXHashTableEntry& e : old)
        if (e.key) addObject(e.keyHash, std::move(e.key), std::move(e.object));
}

void TrialFrameJXDictionary::setObject(JXRef object, JXRef key) {
    if (mutations_ == 0) jx_raiseMutatingImmutable(className(), "setObject:forKey:");
    if (!key) jx_raiseInvalidArgument(className(), "setObject:forKey:", "attempt to insert nil key");
    if (!object)
        jx_raiseInvalidArgument(className(), "setObject:forKey:",
                                "attempt to insert nil value (key: " + key->description() + ")");
    // Has to come before addObject, which returns without storing anything when the table has no
    // slots.
    resizeIfNecessary();
    const uint32_t hash = key->hash();
    addObject(hash, std::move(key), std::move(object));
    jx_advanceMutations(mutations_);
}

void TrialFrameJXDictionary::removeObjectForKey(const JXRef& key) {
    if (mutations_ == 0) jx_raiseMutatingImmutable(className(), "removeObjectForKey:");
    if (!key) jx_raiseInvalidArgument(className(), "removeObjectForKey:", "attempt to remove nil key");
    const JXHashTableEntry* e = entryForKey(key.get(), key->hash());
    // A key that is not there is no error and does not count as a change.
    if (e == nullptr) return;
    removeEntryAt(size_t(e - table_.data()));
    jx_advanceMutations(mutations_);
}

JXRef TrialFrameJXDictionary::copy() {
    if (!isMutable()) return shared_from_this();
    std::vector<JXHashTableEntry> members;
    for (const JXHashTableEntry& e : table_)
        if (e.key) members.push_back(e);
    // The copy's table is sized for its own count, so its size, and with it the order of the
    // members, may differ from this one.
    return JKDictionaryCreate(std::move(members), false);
}

std::string TrialFrameJXDictionary::description() const {
    std::string out = "{";
    for (const JXHashTableEntry& e : table_)
        if (e.key) out += (out.size() > 1 ? "; " : "") + e.key->description() + " = " + e.object->description();
    return out + "}";
}

bool TrialFrameJXDictionary::isEqual(const JXObject& other) const {
    if (other.kind() != JXKind::Dictionary) return false;
    const auto& d = static_cast<const TrialFrameJXDictionary&>(other);
    // With equal counts one direction is enough: keys are unique within a table, so if each of
    // ours is found there, none of theirs is left over. Table order plays no part.
    if (d.count() != count()) return false;
    for (const JXHashTableEntry& e : table_) {
        if (!e.key) continue;
        const JXRef theirs = d.objectForKey(e.key.get());
        if (!theirs || !theirs->isEqual(*e.object)) return false;
    }
    return true;
}

mv::Value TrialFrameJXDictionary::toValue() const {
    // Keys of different kinds can read alike: the later in the table wins.
    std::vector<mv::Value::Dictionary::value_type> entries;
    entries.reserve(count());
    for (const JXHashTableEntry& e : table_)
        if (e.key) entries.emplace_back(e.key->description(), e.object->toValue());
    return mv::Value(mv::Value::Dictionary::fromEntries(std::move(entries)));
}

JXRef TrialFrameJXDictionaryEnumerator::nextObject() {
    const auto& table = collection_->entries();
    // The position is a slot number in the live table, so the dictionary must stay unchanged while
    // it is walked. Past the last slot the answer remains nullptr.
    while (nextObject_ < table.size()) {
        const JXHashTableEntry& e = table[nextObject_++];
        if (e.key) return e.key;
    }
    return nullptr;
}

// Returns only the keys the walk has not reached yet and leaves the enumerator at its end, so a
// second call gives an empty list.
std::vector<JXRef> TrialFrameJXDictionaryEnumerator::allObjects() {
    std::vector<JXRef> rest;
    while (JXRef key = nextObject()) rest.push_back(std::move(key));
    return rest;
}

}  // namespace mv::betasdk
