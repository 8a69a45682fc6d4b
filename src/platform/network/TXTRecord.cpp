/*
 * Converts TXT records between a dictionary, the wire form of length-prefixed "key=value" entries,
 * and Avahi's string list. Reading and list building share one parser, which copies each entry
 * out.
 */
#include "platform/network/TXTRecord.h"

#include <algorithm>
#include <vector>

namespace mv {

namespace {

// The length prefix is a single byte.
constexpr size_t kMaxEntry = 255;

// The longest prefix of at most `limit` bytes that does not end inside a UTF-8 sequence.
size_t utf8Prefix(const Data& text, size_t limit) {
    if (text.size() <= limit) return text.size();
    // With limit 4, the five bytes of "abcé" have a continuation byte at index 4, so the cut moves
    // back to 3 and leaves "abc".
    size_t end = limit;
    while (end > 0 && (text[end] & 0xC0) == 0x80) --end;  // text[end] continues a character: cut before it
    return end;
}

std::vector<Data> entries(const Data& data) {
    std::vector<Data> result;
    size_t at = 0;
    while (at < data.size()) {
        const size_t length = data[at];
        // An entry that claims more bytes than remain ends the parse; those before it are kept.
        if (at + 1 + length > data.size()) break;
        result.emplace_back(data.begin() + long(at + 1), data.begin() + long(at + 1 + length));
        at += 1 + length;
    }
    return result;
}

}  // namespace

Data dataFromTXTRecordDictionary(const TXTRecordDictionary& dictionary) {
    Data out;
    for (const auto& [key, value] : dictionary) {
        // A key may have at most 254 bytes, which leaves room for the "=".
        if (key.empty() || key.size() >= kMaxEntry) continue;
        Data entry(key.begin(), key.end());
        entry.push_back('=');
        // The value is cut to what the entry has left: after "path=" that is 250 bytes.
        entry.insert(entry.end(), value.begin(), value.begin() + long(utf8Prefix(value, kMaxEntry - entry.size())));
        out.push_back(static_cast<uint8_t>(entry.size()));
        out.insert(out.end(), entry.begin(), entry.end());
    }
    return out;
}

TXTRecordDictionary dictionaryFromTXTRecordData(const Data& data) {
    TXTRecordDictionary dictionary;
    for (const Data& entry : entries(data)) {
        // The first "=" splits the entry, so later ones belong to the value. Without one the value
        // is empty, just as for "key=".
        auto equals = std::find(entry.begin(), entry.end(), '=');
        std::string key(entry.begin(), equals);
        if (key.empty()) continue;
        Data value = equals == entry.end() ? Data{} : Data(equals + 1, entry.end());
        // emplace leaves an existing key alone, so the first of several duplicates wins.
        dictionary.emplace(std::move(key), std::move(value));
    }
    return dictionary;
}

AvahiStringList* avahiStringListFromTXTRecordData(const Data& data) {
    AvahiStringList* list = nullptr;
    const std::vector<Data> all = entries(data);
    // Avahi prepends: add in reverse to keep the order.
    for (auto it = all.rbegin(); it != all.rend(); ++it) list = avahi_string_list_add_arbitrary(list, it->data(), it->size());
    return list;
}

Data TXTRecordDataFromAvahiStringList(const AvahiStringList* list) {
    Data out;
    for (const AvahiStringList* item = list; item != nullptr; item = item->next) {
        // A longer item would not fit its length byte and would garble all that follows, so it is
        // skipped.
        if (item->size > kMaxEntry) continue;
        out.push_back(static_cast<uint8_t>(item->size));
        out.insert(out.end(), item->text, item->text + item->size);
    }
    return out;
}

}  // namespace mv
