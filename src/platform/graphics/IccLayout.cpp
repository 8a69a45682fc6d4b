#include "platform/graphics/IccLayout.h"

#include "platform/graphics/IccTagCounts.h"

#include <algorithm>
#include <vector>

namespace mv {

namespace {

constexpr size_t kHeaderSize = 128;
constexpr uint64_t kMostTags = 100;

uint32_t readBE32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

std::optional<IccLayoutProblem> problem(IccLayoutFault fault, std::string description) {
    return IccLayoutProblem{fault, std::move(description)};
}

}  // namespace

std::string IccSignatureText(uint32_t signature) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((signature >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

std::optional<IccLayoutProblem> iccLayoutProblem(const uint8_t* bytes, size_t length, IccTagWork* tagWork) {
    if (bytes == nullptr || length < kHeaderSize + 4)
        return problem(IccLayoutFault::NotAProfile, "The data is too short to be an ICC profile.");
    if (readBE32(bytes + 36) != IccSignature("acsp"))
        return problem(IccLayoutFault::NotAProfile, "The data has no ICC profile signature ('acsp').");
    const uint64_t size = readBE32(bytes);
    if (size > length)
        return problem(IccLayoutFault::Truncated,
                    "The profile is truncated: its header gives " + std::to_string(size) + " bytes, but only " +
                        std::to_string(length) + " are there.");
    if (size < kHeaderSize + 4)
        return problem(IccLayoutFault::NotAProfile, "The profile's header gives a size too small for a profile.");
    const uint64_t count = readBE32(bytes + kHeaderSize);
    if (count > (size - kHeaderSize - 4) / 12)
        return problem(IccLayoutFault::BadTagTable,
                    "The profile's tag table lists " + std::to_string(count) + " tags, more than the profile holds.");
    // The library reads no more tags than this; the checks below stay cheap with it.
    if (count > kMostTags)
        return problem(IccLayoutFault::BadTagTable,
                    "The profile's tag table lists " + std::to_string(count) + " tags, more than the " +
                        std::to_string(kMostTags) + " the ICC library reads.");
    const uint64_t tableEnd = kHeaderSize + 4 + 12 * count;
    struct Element {
        uint64_t offset, size;
        uint32_t signature;
    };
    std::vector<Element> elements;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* entry = bytes + kHeaderSize + 4 + 12 * i;
        const uint64_t offset = readBE32(entry + 4), tagSize = readBE32(entry + 8);
        if (offset < tableEnd || tagSize < 8 || offset + tagSize > size)
            return problem(IccLayoutFault::BadTagTable,
                        "The tag '" + IccSignatureText(readBE32(entry)) + "' lies outside the profile (offset " +
                            std::to_string(offset) + ", size " + std::to_string(tagSize) + ").");
        elements.push_back({offset, tagSize, readBE32(entry)});
    }
    // Tags share their bytes whole (same offset and size), which the library reads once, or not at
    // all: overlapping tables would each be parsed anew, a megabyte of them nine times over. In the
    // table's order among tags that share, so that a damaged one is named by its first entry.
    std::stable_sort(elements.begin(), elements.end(), [](const Element& a, const Element& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.size < b.size;
    });
    for (size_t i = 1; i < elements.size(); ++i) {
        const Element &before = elements[i - 1], &element = elements[i];
        const bool shared = element.offset == before.offset && element.size == before.size;
        if (!shared && element.offset < before.offset + before.size)
            return problem(IccLayoutFault::BadTagTable,
                        "The tag '" + IccSignatureText(element.signature) + "' overlaps the tag '" +
                            IccSignatureText(before.signature) + "'.");
    }
    // Every tag, not only those read below: a transform may ask the library for others later. A tag
    // that several entries share is checked once, as the library reads it once.
    IccTagWork work(size);
    for (size_t i = 0; i < elements.size(); ++i) {
        const Element& element = elements[i];
        if (i > 0 && element.offset == elements[i - 1].offset && element.size == elements[i - 1].size) continue;
        if (const auto overrun = IccTagCountsOverrun({bytes + element.offset, size_t(element.size)}, work)) {
            if (tagWork != nullptr) *tagWork = std::move(work);
            return problem(IccLayoutFault::DamagedTag,
                        "The profile's tag '" + IccSignatureText(element.signature) + "' is damaged: " + *overrun + ".");
        }
    }
    if (tagWork != nullptr) *tagWork = std::move(work);
    return std::nullopt;
}

}  // namespace mv
