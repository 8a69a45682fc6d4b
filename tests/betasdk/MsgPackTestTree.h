#pragma once
// A MessagePack value tree for the tests, written from the public format description apart from
// the SDK's code. Throws on an unknown byte and on missing bytes.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "MsgPackTestDecoder.h"

namespace msgpacktest {

// A map's key and value. Not a std::pair: a pair of the node type inside the node itself is a
// pair of an incomplete type, which clang refuses with GCC's library.
struct Entry;

struct Node {
    char kind = '?';  // 'u' unsigned, 's' raw text, 'a' array, 'm' map
    int width = 0;    // bytes of an unsigned value
    uint64_t number = 0;
    std::string text;
    std::vector<Node> items;
    std::vector<Entry> pairs;
    bool cut = false;  // a container the input ended in, read up to there

    const Node& at(const std::string& key) const;
    std::vector<std::string> keys() const;
};

struct Entry {
    Node first, second;
};

inline const Node& Node::at(const std::string& key) const {
    for (const auto& [k, v] : pairs)
        if (k.text == key) return v;
    throw std::runtime_error("no key " + key);
}

inline std::vector<std::string> Node::keys() const {
    std::vector<std::string> out;
    for (const auto& pair : pairs) out.push_back(pair.first.text);
    return out;
}

class TreeReader : ByteCursor {
public:
    TreeReader(const uint8_t* bytes, size_t size) : ByteCursor(bytes, size) {}
    Node value() {
        const uint8_t b = take(1)[0];
        if (b >= 0x80 && b <= 0x8f) return map(b & 0x0f);
        if (b >= 0x90 && b <= 0x9f) return array(b & 0x0f);
        if (b >= 0xa0 && b <= 0xbf) return raw(b & 0x1f);
        switch (b) {
        case 0xce: return unsignedValue(4);
        case 0xcf: return unsignedValue(8);
        case 0xda: return raw(big(2));
        case 0xdb: return raw(big(4));
        case 0xdc: return array(big(2));
        case 0xdd: return array(big(4));
        case 0xde: return map(big(2));
        case 0xdf: return map(big(4));
        default: throw std::runtime_error("unexpected type byte " + std::to_string(b));
        }
    }
    bool atEnd() const { return p_ == end_; }
    // A value cut short: what was read whole is kept and each container the input ends in is
    // marked `cut`; missing bytes at the top give an empty node marked `cut`. A byte the format
    // does not know still throws.
    Node valueUpToCut() {
        upToCut_ = true;
        Node holder, top;
        next(holder, top);
        top.cut = top.cut || holder.cut;
        return top;
    }

private:
    Node unsignedValue(int n) {
        Node node;
        node.kind = 'u';
        node.width = n;
        node.number = big(n);
        return node;
    }
    Node raw(uint64_t n) {
        Node node;
        node.kind = 's';
        node.text.assign(reinterpret_cast<const char*>(take(n)), n);
        return node;
    }
    Node array(uint64_t n) {
        Node node;
        node.kind = 'a';
        for (uint64_t i = 0; i < n; ++i) {
            Node item;
            const bool whole = next(node, item);
            if (whole || item.cut) node.items.push_back(std::move(item));
            if (!whole) break;
        }
        return node;
    }
    Node map(uint64_t n) {
        Node node;
        node.kind = 'm';
        for (uint64_t i = 0; i < n; ++i) {
            Node k, v;
            if (!next(node, k)) break;
            const bool whole = next(node, v);
            if (whole || v.cut) node.pairs.push_back({std::move(k), std::move(v)});
            if (!whole) break;
        }
        return node;
    }
    // Reads the next value into `out`; false at the cut, which marks the container.
    bool next(Node& container, Node& out) {
        if (!upToCut_) {
            out = value();
            return true;
        }
        try {
            out = value();
        } catch (const InputEnds&) {
            container.cut = true;
            return false;
        }
        if (out.cut) container.cut = true;
        return !out.cut;
    }
    bool upToCut_ = false;
};

}  // namespace msgpacktest
