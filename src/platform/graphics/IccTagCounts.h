#pragma once
// The counts inside an ICC tag checked against the tag's own size, before Little CMS reads it:
// the library allocates (and clears) what a tag announces before it finds the bytes missing, so
// a 76-byte text that announces 33 million records would cost 400 MB and a second of work.
//
// Offsets are the other danger: entries may all point at the same bytes, so that a list of
// elements naming one curve set whose curves all name one long segmented curve costs the product
// of the three. What an offset reaches is checked once, however many entries name it; what the
// library would spend reading it for every entry is counted against a budget that grows with the
// profile's size.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

namespace mv {

// The work of one profile's tags. Steps estimate the library's work in reading them, a step about
// what it spends on a byte; items count what the check itself walks (records, segments, curves,
// elements, entries).
class IccTagWork {
public:
    explicit IccTagWork(uint64_t profileSize);

    uint64_t steps() const { return steps_; }
    uint64_t stepLimit() const { return stepLimit_; }
    uint64_t itemsVisited() const { return items_; }
    // The reason a tag gives when the steps pass the limit.
    std::string overBudget() const;

    // For the check: adds steps and says whether they are still within the limit; counts items
    // walked; keeps the steps of a structure found sound at these bytes.
    bool spend(uint64_t steps);
    void visit(uint64_t items) { items_ += items; }
    std::optional<uint64_t> knownSteps(std::span<const uint8_t> at) const;
    void remember(std::span<const uint8_t> at, uint64_t steps);

private:
    struct PlaceHash {
        size_t operator()(const std::pair<const uint8_t*, size_t>& place) const;
    };
    uint64_t profileSize_, stepLimit_, steps_ = 0, items_ = 0;
    std::unordered_map<std::pair<const uint8_t*, size_t>, uint64_t, PlaceHash> known_;
};

// Why the counts that a tag declares cannot fit in its bytes (`tag` from its type signature on),
// or why reading it would cost more than the profile's budget: texts, curves, colorant and
// named-colour lists, tables with their curves and grids, processing elements, profile sequences
// and dictionaries, with the texts and curves nested in them. None when they fit or the tag's type
// declares no counts. The steps go to `work`, shared by the tags of one profile.
std::optional<std::string> IccTagCountsOverrun(std::span<const uint8_t> tag, IccTagWork& work);

}  // namespace mv
