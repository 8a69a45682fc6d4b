#pragma once
// A dictionary kept as one sorted run of (key, value) entries in a vector: the interface of a
// std::map<std::string, V, std::less<>> (the same byte order of keys, unique keys, lookups by
// std::string_view) in one allocation instead of a node per entry.
//
// Unlike a map, a change to the dictionary moves the entries after the change: references,
// pointers and iterators into it do not survive an insertion or an erase.
//
// An insertion whose key sorts after the last one is an append, so a builder that adds its keys in
// order stays linear; a decoder of outside input, whose keys come in any order, collects its
// entries and builds once with fromEntries().
//
// V may be incomplete where the dictionary is named (a value type holding dictionaries of itself):
// nothing here needs V complete until it is used.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace mv {

template <typename V>
class SortedDictionary {
public:
    using key_type = std::string;
    using mapped_type = V;
    using value_type = std::pair<std::string, V>;
    using size_type = std::size_t;
    using container_type = std::vector<value_type>;
    using iterator = typename container_type::iterator;
    using const_iterator = typename container_type::const_iterator;
    using reverse_iterator = typename container_type::reverse_iterator;
    using const_reverse_iterator = typename container_type::const_reverse_iterator;

    SortedDictionary() = default;
    // As a map's constructors do, of a key given twice the first is kept.
    SortedDictionary(std::initializer_list<value_type> entries)
        : entries_(entries.begin(), entries.end()) { sortUnique(entries_, false); }
    template <typename InputIt>
    SortedDictionary(InputIt first, InputIt last) : entries_(first, last) { sortUnique(entries_, false); }

    // Takes entries in any order; of a key given twice the last is kept (a document's repeated
    // key: the later value wins).
    static SortedDictionary fromEntries(container_type entries) {
        sortUnique(entries, true);
        SortedDictionary d;
        d.entries_ = std::move(entries);
        return d;
    }

    iterator begin() noexcept { return entries_.begin(); }
    iterator end() noexcept { return entries_.end(); }
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }
    const_iterator cbegin() const noexcept { return entries_.cbegin(); }
    const_iterator cend() const noexcept { return entries_.cend(); }
    reverse_iterator rbegin() noexcept { return entries_.rbegin(); }
    reverse_iterator rend() noexcept { return entries_.rend(); }
    const_reverse_iterator rbegin() const noexcept { return entries_.rbegin(); }
    const_reverse_iterator rend() const noexcept { return entries_.rend(); }

    size_type size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    void clear() noexcept { entries_.clear(); }
    void reserve(size_type n) { entries_.reserve(n); }
    void swap(SortedDictionary& other) noexcept { entries_.swap(other.entries_); }
    friend void swap(SortedDictionary& a, SortedDictionary& b) noexcept { a.swap(b); }

    iterator lower_bound(std::string_view key) { return begin() + lowerIndex(key); }
    const_iterator lower_bound(std::string_view key) const { return begin() + lowerIndex(key); }
    iterator find(std::string_view key) { return begin() + findIndex(key); }
    const_iterator find(std::string_view key) const { return begin() + findIndex(key); }
    size_type count(std::string_view key) const { return findIndex(key) != size() ? 1 : 0; }
    bool contains(std::string_view key) const { return findIndex(key) != size(); }

    V& at(std::string_view key) { return entries_[checkedIndex(key)].second; }
    const V& at(std::string_view key) const { return entries_[checkedIndex(key)].second; }
    V& operator[](std::string_view key) { return try_emplace(std::string(key)).first->second; }

    template <typename... Args>
    std::pair<iterator, bool> try_emplace(key_type key, Args&&... args) {
        const size_type i = lowerIndex(key);
        if (i != size() && entries_[i].first == key) return {begin() + i, false};
        auto it = entries_.emplace(begin() + i, std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                                   std::forward_as_tuple(std::forward<Args>(args)...));
        return {it, true};
    }
    template <typename M>
    std::pair<iterator, bool> insert_or_assign(key_type key, M&& value) {
        const size_type i = lowerIndex(key);
        if (i != size() && entries_[i].first == key) {
            entries_[i].second = std::forward<M>(value);
            return {begin() + i, false};
        }
        return {entries_.emplace(begin() + i, std::move(key), std::forward<M>(value)), true};
    }
    // Of a key already present the entry held is kept, as a map's insert does.
    std::pair<iterator, bool> insert(value_type entry) {
        const size_type i = lowerIndex(entry.first);
        if (i != size() && entries_[i].first == entry.first) return {begin() + i, false};
        return {entries_.insert(begin() + i, std::move(entry)), true};
    }
    template <typename... Args>
    std::pair<iterator, bool> emplace(Args&&... args) { return insert(value_type(std::forward<Args>(args)...)); }

    size_type erase(std::string_view key) {
        const size_type i = findIndex(key);
        if (i == size()) return 0;
        entries_.erase(begin() + i);
        return 1;
    }
    iterator erase(const_iterator pos) { return entries_.erase(pos); }
    iterator erase(iterator pos) { return entries_.erase(pos); }
    iterator erase(const_iterator first, const_iterator last) { return entries_.erase(first, last); }

    friend bool operator==(const SortedDictionary& a, const SortedDictionary& b) { return a.entries_ == b.entries_; }

private:
    // Below this many entries a run is sorted in place by insertion, without a buffer.
    static constexpr size_type kInsertionSortRun = 32;

    static bool keyLess(const value_type& a, const value_type& b) {
        return std::string_view(a.first) < std::string_view(b.first);
    }

    size_type lowerIndex(std::string_view key) const {
        // Keys added in order land after the last entry: answered without a search.
        if (entries_.empty() || std::string_view(entries_.back().first) < key) return entries_.size();
        auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                   [](const value_type& e, std::string_view k) { return std::string_view(e.first) < k; });
        return static_cast<size_type>(it - entries_.begin());
    }
    size_type findIndex(std::string_view key) const {
        const size_type i = lowerIndex(key);
        return i != size() && entries_[i].first == key ? i : size();
    }
    size_type checkedIndex(std::string_view key) const {
        const size_type i = findIndex(key);
        if (i == size()) throw std::out_of_range("SortedDictionary::at: no such key");
        return i;
    }

    // Sorts stably by key and keeps one entry of each key: the last given when keepLast, else the
    // first.
    static void sortUnique(container_type& entries, bool keepLast) {
        if (entries.size() < 2) return;
        if (entries.size() <= kInsertionSortRun) {
            for (size_type i = 1; i < entries.size(); ++i) {
                if (!keyLess(entries[i], entries[i - 1])) continue;
                value_type moving = std::move(entries[i]);
                size_type j = i;
                for (; j > 0 && keyLess(moving, entries[j - 1]); --j) entries[j] = std::move(entries[j - 1]);
                entries[j] = std::move(moving);
            }
        } else if (!std::is_sorted(entries.begin(), entries.end(), keyLess)) {
            std::stable_sort(entries.begin(), entries.end(), keyLess);
        }
        size_type kept = 1;
        for (size_type i = 1; i < entries.size(); ++i) {
            if (entries[i].first == entries[kept - 1].first) {
                if (keepLast) entries[kept - 1].second = std::move(entries[i].second);
            } else {
                if (i != kept) entries[kept] = std::move(entries[i]);
                ++kept;
            }
        }
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
    }

    container_type entries_;
};

}  // namespace mv
