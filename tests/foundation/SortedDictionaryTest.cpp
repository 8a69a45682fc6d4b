#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/SortedDictionary.h"

namespace mv {
namespace {

using Dict = SortedDictionary<int>;
using Entries = std::vector<std::pair<std::string, int>>;

Entries entriesOf(const Dict& d) { return Entries(d.begin(), d.end()); }

// Keys in a scrambled order, with bytes above 0x7F (which sort after ASCII), an embedded NUL,
// the empty key and prefixes of one another.
const std::vector<std::string> kScrambled = {"m", "\xC3\xA9", "ab", "", "B", "a", std::string("a\0b", 3), "zz", "abc",
                                             "\x7F", "A", "b"};

// Whatever way the keys go in, iteration is a map's order.
TEST(SortedDictionary, IteratesInTheOrderOfAMapWhateverTheWayKeysGoIn) {
    std::map<std::string, int, std::less<>> reference;
    for (size_t i = 0; i < kScrambled.size(); ++i) reference[kScrambled[i]] = int(i);
    const Entries expected(reference.begin(), reference.end());

    const std::vector<std::pair<const char*, std::function<void(Dict&, const std::string&, int)>>> ways = {
        {"operator[]", [](Dict& d, const std::string& k, int v) { d[k] = v; }},
        {"try_emplace", [](Dict& d, const std::string& k, int v) { d.try_emplace(k, v); }},
        {"insert_or_assign", [](Dict& d, const std::string& k, int v) { d.insert_or_assign(k, v); }},
        {"insert", [](Dict& d, const std::string& k, int v) { d.insert({k, v}); }},
        {"emplace", [](Dict& d, const std::string& k, int v) { d.emplace(k, v); }},
    };
    for (const auto& [name, add] : ways) {
        Dict d;
        for (size_t i = 0; i < kScrambled.size(); ++i) add(d, kScrambled[i], int(i));
        EXPECT_EQ(entriesOf(d), expected) << name;
    }
    Entries scrambled;
    for (size_t i = 0; i < kScrambled.size(); ++i) scrambled.emplace_back(kScrambled[i], int(i));
    EXPECT_EQ(entriesOf(Dict(scrambled.begin(), scrambled.end())), expected);
    const Dict built = Dict::fromEntries(scrambled);
    EXPECT_EQ(entriesOf(built), expected);
    EXPECT_EQ(Entries(built.rbegin(), built.rend()), Entries(reference.rbegin(), reference.rend()));
}

// A key given twice: the constructors and the adding calls keep the first, as a map's do; the
// assigning calls and fromEntries (a document's repeated key) keep the last. Both sizes of run
// that fromEntries sorts differently are covered.
TEST(SortedDictionary, RepeatedKeysKeepTheFirstOrTheLastAsTheCallSays) {
    EXPECT_EQ(entriesOf(Dict{{"k", 1}, {"a", 0}, {"k", 2}}), (Entries{{"a", 0}, {"k", 1}}));
    Dict d{{"k", 1}};
    EXPECT_FALSE(d.insert({"k", 2}).second);
    EXPECT_FALSE(d.try_emplace("k", 3).second);
    EXPECT_FALSE(d.emplace("k", 4).second);
    EXPECT_EQ(d.at("k"), 1);
    EXPECT_FALSE(d.insert_or_assign("k", 5).second);
    EXPECT_EQ(d.at("k"), 5);
    d["k"] = 6;
    EXPECT_EQ(entriesOf(d), (Entries{{"k", 6}}));

    for (int n : {5, 31, 32, 33, 500}) {
        Entries reversed;
        std::map<std::string, int> lastWins;
        for (int i = n; i > 0; --i) {
            const std::string key = "key" + std::to_string(i % (n / 2 + 1));  // about half repeat
            reversed.emplace_back(key, i);
            lastWins[key] = i;
        }
        Entries range = reversed;
        std::map<std::string, int> firstWins(range.begin(), range.end());
        EXPECT_EQ(entriesOf(Dict::fromEntries(std::move(reversed))), Entries(lastWins.begin(), lastWins.end())) << n;
        EXPECT_EQ(entriesOf(Dict(range.begin(), range.end())), Entries(firstWins.begin(), firstWins.end())) << n;
    }
}

TEST(SortedDictionary, LooksUpErasesAndComparesLikeAMap) {
    Dict d = Dict::fromEntries({{"b", 2}, {"a", 1}, {"d", 4}, {"c", 3}, {"e", 5}});
    const std::string_view text = "xcx";
    const std::string_view c = text.substr(1, 1);  // a view into a longer text, found by its bytes
    ASSERT_NE(d.find(c), d.end());
    EXPECT_EQ(d.find(c)->second, 3);
    EXPECT_EQ(d.find("cc"), d.end());
    EXPECT_TRUE(d.contains(c));
    EXPECT_EQ(d.count("zz"), 0u);
    EXPECT_EQ(d.lower_bound("bb")->first, "c");
    EXPECT_THROW(d.at("zz"), std::out_of_range);
    EXPECT_THROW(std::as_const(d).at(""), std::out_of_range);

    EXPECT_EQ(d.erase("zz"), 0u);
    EXPECT_EQ(d.erase("b"), 1u);
    EXPECT_EQ(d.erase(d.find("d"))->first, "e");
    EXPECT_EQ(d.erase(d.begin(), d.find("e"))->first, "e");
    EXPECT_EQ(entriesOf(d), (Entries{{"e", 5}}));

    Dict other{{"e", 5}};
    EXPECT_TRUE(d == other);
    other["e"] = 6;
    EXPECT_FALSE(d == other);
    swap(d, other);
    EXPECT_EQ(d.at("e"), 6);
    d.clear();
    EXPECT_TRUE(d.empty());
}

}  // namespace
}  // namespace mv
