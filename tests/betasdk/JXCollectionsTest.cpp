/*
 * Exercises the SDK's JSON collections through their own calls and compares sizes, contents and
 * the exact text of raised exceptions. Dictionaries and arrays are made either directly, with a
 * flag that chooses mutability, or by the decoder, whose dictionary refuses changes. The
 * dictionary tests follow the hash table itself: its size for a count, its growth, and whether
 * keys sharing a start slot stay reachable. The array test runs one mutable array through a fixed
 * sequence, so later expectations depend on the earlier steps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "betasdk/JXCollectionErrors.h"
#include "betasdk/TrialFrameJSONDecoder.h"
#include "betasdk/TrialFrameJXArray.h"
#include "betasdk/TrialFrameJXDictionary.h"
#include "platform/foundation/Exception.h"

using namespace mv::betasdk;

namespace {

JXRef str(const std::string& s) { return JXString::make(s); }

// Gives the name of the raised exception, or "" when f returns normally, so a missing exception
// shows up as a plain mismatch. `reason` is written only on a raise and otherwise keeps its
// earlier text; exceptions of other types pass through.
std::string raisedName(const std::function<void()>& f, std::string* reason = nullptr) {
    try {
        f();
    } catch (const mv::Exception& e) {
        if (reason) *reason = e.reason();
        return e.name();
    }
    return "";
}

// Keys whose hashes share a start slot in a table of the given size.
std::vector<std::string> collidingKeys(size_t tableSize, size_t count) {
    std::vector<std::string> keys;
    // "k0" sets the wanted slot, so it is itself the first key returned.
    const uint32_t wanted = str("k0")->hash() % tableSize;
    for (int i = 0; keys.size() < count; ++i) {
        const std::string k = "k" + std::to_string(i);
        if (str(k)->hash() % tableSize == wanted) keys.push_back(k);
    }
    return keys;
}

}  // namespace

TEST(JXCollections, TableSizesComeFromThePrimeList) {
    // The pairs sit on both sides of a step: 6 entries fit a table of 7 but 7 entries take 13, and
    // 10 fit 13 while 11 take 23.
    const std::pair<size_t, uint32_t> cases[] = {{0, 0}, {1, 3}, {3, 3}, {4, 7}, {6, 7}, {7, 13},
                                                 {10, 13}, {11, 23}, {18, 23}, {1000, 1723}};
    for (auto [n, size] : cases) EXPECT_EQ(JKDictionaryCapacityForCount(n), size) << n;
}

TEST(JXCollections, MutableDictionaryGrowsFillsAndKeepsClustersReachable) {
    auto d = JKDictionaryCreate(std::vector<JXHashTableEntry>{}, true);
    EXPECT_EQ(d->capacity(), 0u);
    // With no slots at all, the lookup has no place to start and must still answer null.
    EXPECT_EQ(d->objectForKey("a"), nullptr);
    d->setObject(str("1"), str("a"));
    EXPECT_EQ(d->capacity(), 3u);
    d->setObject(str("2"), str("b"));
    d->setObject(str("3"), str("c"));
    EXPECT_EQ(d->capacity(), 3u);  // a full table is allowed
    // All three slots are taken here, so a probe that ended only at an empty slot would go round
    // forever on a missing key.
    EXPECT_EQ(d->objectForKey("zz"), nullptr);
    d->setObject(str("4"), str("d"));
    EXPECT_EQ(d->capacity(), 7u);
    // Setting a key that is present replaces its value: the count stays 4.
    d->setObject(str("one"), str("a"));
    EXPECT_EQ(d->count(), 4u);
    EXPECT_EQ(d->objectForKey("a")->description(), "one");

    // Remove a key in the middle of one probe cluster: every other key stays findable.
    auto c = JKDictionaryCreate(std::vector<JXHashTableEntry>{}, true);
    // The keys collide only modulo 7, the size a table has for four entries; the capacity
    // assertion below guards that assumption.
    const auto keys = collidingKeys(7, 4);
    for (const auto& k : keys) c->setObject(str("v" + k), str(k));
    ASSERT_EQ(c->capacity(), 7u);
    // keys[2] and keys[3] were inserted after this key and from the same start slot, so just
    // emptying its slot could cut them off from their start.
    c->removeObjectForKey(str(keys[1]));
    c->removeObjectForKey(str("absent"));
    EXPECT_EQ(c->count(), 3u);
    EXPECT_EQ(c->objectForKey(keys[1]), nullptr);
    for (size_t i : {0, 2, 3}) ASSERT_NE(c->objectForKey(keys[i]), nullptr) << keys[i];
}

TEST(JXCollections, DecodedDictionaryEnumeratesInTableOrderAndIsImmutable) {
    TrialFrameJSONDecoder decoder;
    // Six members but five distinct keys, which fit a table of 7.
    const std::string text = R"({"a":1,"b":2,"c":3,"d":4,"e":5,"a":6})";
    auto d = std::dynamic_pointer_cast<TrialFrameJXDictionary>(
        decoder.objectWithUTF8String(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->count(), 5u);
    EXPECT_EQ(d->capacity(), 7u);
    EXPECT_EQ(d->objectForKey("a")->description(), "6");  // the later duplicate wins

    // entries() includes the empty slots, here two of seven, so those without a key are skipped.
    std::vector<std::string> tableOrder;
    for (const auto& e : d->entries())
        if (e.key) tableOrder.push_back(e.key->description());
    std::vector<std::string> enumerated;
    TrialFrameJXDictionaryEnumerator keys(d);
    while (JXRef k = keys.nextObject()) enumerated.push_back(k->description());
    EXPECT_EQ(enumerated, tableOrder);
    // allObjects() gives what is still to be enumerated, which is nothing after the loop.
    EXPECT_EQ(keys.allObjects().size(), 0u);

    std::string reason;
    EXPECT_EQ(raisedName([&] { d->setObject(str("x"), str("y")); }, &reason), mv::kInternalInconsistencyException);
    EXPECT_EQ(reason, "*** -[TrialFrameJXDictionary setObject:forKey:]: mutating method sent to immutable object");
    // Compares pointers: copying an immutable dictionary gives the same object.
    EXPECT_EQ(d->copy(), d);
    EXPECT_EQ(d->toValue()["e"].toInteger(), 5);  // an ordinary foundation dictionary
}

TEST(JXCollections, ArrayBoundsMutabilityAndNilChecks) {
    auto frozen = JKArrayCreate({str("a")}, false);
    std::string reason;
    // addObject reports its error under the name of insertObject:atIndex:.
    EXPECT_EQ(raisedName([&] { frozen->addObject(str("b")); }, &reason), mv::kInternalInconsistencyException);
    EXPECT_EQ(reason, "*** -[TrialFrameJXArray insertObject:atIndex:]: mutating method sent to immutable object");
    EXPECT_EQ(raisedName([&] { frozen->objectAtIndex(1); }, &reason), mv::kRangeException);
    EXPECT_EQ(reason, "*** -[TrialFrameJXArray objectAtIndex:]: index (1) beyond bounds (1)");

    auto a = JKArrayCreate({str("a"), str("b")}, true);
    a->insertObject(str("c"), 2);  // at count: appends
    EXPECT_EQ(a->objectAtIndex(2)->description(), "c");
    // The array holds three objects, so 3 is the last index allowed for an insertion. The message
    // gives count + 1 as the bound, unlike objectAtIndex, which gives the count.
    EXPECT_EQ(raisedName([&] { a->insertObject(str("d"), 4); }, &reason), mv::kRangeException);
    EXPECT_EQ(reason, "*** -[TrialFrameJXArray insertObject:atIndex:]: index (4) beyond bounds (4)");
    EXPECT_EQ(raisedName([&] { a->insertObject(nullptr, 0); }, &reason), mv::kInvalidArgumentException);
    EXPECT_EQ(reason, "*** -[TrialFrameJXArray insertObject:atIndex:]: attempt to insert nil");
    a->removeObjectAtIndex(0);
    a->replaceObjectAtIndex(0, str("B"));
    EXPECT_EQ(a->description(), "(B, c)");
    // Three changes succeeded (insert, remove, replace), which fits a counter that starts at 1 and
    // is not advanced by the refused inserts.
    EXPECT_EQ(a->mutations(), 4u);
    EXPECT_EQ(raisedName([&] { a->getObjects(nullptr, 0, 1); }, &reason), mv::kRangeException);
    EXPECT_EQ(reason, "*** -[TrialFrameJXArray getObjects:range:]: pointer to objects array is NULL but range length is 1");

    // One more than UINT32_MAX wraps to 0, which has to be skipped.
    uint32_t mutations = UINT32_MAX;
    jx_advanceMutations(mutations);
    EXPECT_EQ(mutations, 1u);  // never 0, which marks an immutable collection
}
