#include "platform/graphics/IccTagCounts.h"

#include "platform/graphics/IccLayout.h"

#include <algorithm>

namespace mv {

namespace {

using Bytes = std::span<const uint8_t>;
using Reason = std::optional<std::string>;

// Work beyond the bytes the library reads, in steps of about what it spends on one byte.
// A formula or segmented curve is sampled at 4096 points as it is read,
constexpr uint64_t kSampledCurveSteps = 40'000;
// each of a segmented curve's segments tested in turn at every point;
constexpr uint64_t kSegmentSteps = 600;
// a processing element is read into a stage of its own, which every colour through a transform
// passes.
constexpr uint64_t kElementSteps = 60'000;
// A profile may cost this much, and this much more for each of its bytes: a sound profile of any
// size stays well inside.
constexpr uint64_t kFreeSteps = 6'000'000;
constexpr uint64_t kStepsPerProfileByte = 3;

// Every read below lies inside the bytes: each caller checks the size first.
uint32_t be32(Bytes b, uint64_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
}
uint16_t be16(Bytes b, uint64_t at) { return uint16_t(b[at] << 8 | b[at + 1]); }

// Whether `count` items of `each` bytes fit after `header` bytes of `size`, without overflow.
bool countFits(uint64_t header, uint64_t count, uint64_t each, uint64_t size) {
    return header <= size && (each == 0 || count <= (size - header) / each);
}

std::string announces(const std::string& what, uint64_t count, const char* items, uint64_t size) {
    return what + " announces " + std::to_string(count) + " " + items + ", more than its " + std::to_string(size) +
           " bytes hold";
}

std::string tooShort(const std::string& what, uint64_t size) {
    return what + " is too short for its type (" + std::to_string(size) + " bytes)";
}

std::string typeText(uint32_t type) { return "'" + IccSignatureText(type) + "'"; }

const std::string kTables = "its tables are larger than the tag";

Reason spend(IccTagWork& work, uint64_t steps) {
    return work.spend(steps) ? std::nullopt : Reason(work.overBudget());
}

// A structure that an entry reaches through its offset: checked the first time, its steps counted
// every time, since the library reads it anew for each entry that names it.
template <typename Check>
Reason reached(IccTagWork& work, Bytes at, const Check& check) {
    if (const auto steps = work.knownSteps(at)) return spend(work, *steps);
    const uint64_t before = work.steps();
    if (auto reason = check()) return reason;
    work.remember(at, work.steps() - before);
    return std::nullopt;
}

// Each check below gives in `extent` how many bytes its structure spans, for the structures that
// sit one after another inside a tag (the curves of a table, the texts of a profile sequence).

Reason textDescription(Bytes t, uint64_t& extent, IccTagWork& work) {
    const uint64_t size = t.size();
    if (size < 12) return tooShort("its text description", size);
    const uint64_t ascii = be32(t, 8);
    if (!countFits(12, ascii, 1, size)) return announces("its text description", ascii, "characters", size);
    extent = 12 + ascii;
    // Older writers end the tag after the ASCII text; what follows is read only when it is there.
    if (size - extent < 8) {
        extent = size;
        return spend(work, extent);
    }
    const uint64_t unicode = be32(t, extent + 4);
    if (!countFits(extent + 8, unicode, 2, size))
        return announces("its text description", unicode, "Unicode characters", size);
    extent = std::min(size, extent + 8 + 2 * unicode + 70);  // the ScriptCode part: 2 + 1 + 67 bytes
    return spend(work, extent);
}

// `withHeader` false: the text as a dictionary holds it for Little CMS, from the record count on
// (its offsets still count from where the type signature would be).
Reason multiLocalized(Bytes t, uint64_t& extent, IccTagWork& work, bool withHeader = true) {
    const uint64_t size = t.size(), head = withHeader ? 8 : 0;
    if (size < head + 8) return tooShort("its multi-localised text", size);
    const uint64_t records = be32(t, head), recordSize = be32(t, head + 4);
    if (recordSize < 12)
        return "its multi-localised text has records of " + std::to_string(recordSize) + " bytes, fewer than 12";
    if (!countFits(head + 8, records, recordSize, size))
        return announces("its multi-localised text", records, "records", size);
    const uint64_t recordsEnd = head + 8 + records * recordSize;
    if (auto reason = spend(work, recordsEnd)) return reason;
    work.visit(records);
    extent = recordsEnd;
    for (uint64_t i = 0; i < records; ++i) {
        const uint64_t record = head + 8 + i * recordSize;
        const uint64_t length = be32(t, record + 4), offset = be32(t, record + 8) + head;
        if (offset < 8 || offset - 8 > size || length > size - (offset - 8))
            return "its multi-localised text's record " + std::to_string(i + 1) + " lies outside the tag";
        extent = std::max(extent, offset - 8 + length);
    }
    // The library reads the strings as one block, up to the end of the last.
    return spend(work, extent - recordsEnd);
}

// A text inside another tag: a profile sequence's descriptions, a sequence identifier's name.
Reason embeddedText(Bytes t, uint64_t& extent, const char* what, IccTagWork& work) {
    if (t.size() < 8) return std::string(what) + " lies outside the tag";
    switch (be32(t, 0)) {
    case IccSignature("desc"): return textDescription(t, extent, work);
    case IccSignature("mluc"): return multiLocalized(t, extent, work);
    case IccSignature("text"): extent = t.size(); return spend(work, extent);
    default: return std::string(what) + " has the type " + typeText(be32(t, 0)) + ", which is no text";
    }
}

Reason curve(Bytes t, uint64_t& extent, IccTagWork& work) {
    const uint64_t size = t.size();
    if (size < 12) return tooShort("its curve", size);
    const uint64_t entries = be32(t, 8);
    if (!countFits(12, entries, 2, size)) return announces("its curve", entries, "entries", size);
    extent = 12 + 2 * entries;
    // One entry is a gamma, which the library samples as a formula.
    return spend(work, extent + (entries == 1 ? kSampledCurveSteps : 0));
}

Reason parametricCurve(Bytes t, uint64_t& extent, IccTagWork& work) {
    static constexpr uint64_t kParameters[] = {1, 3, 4, 5, 7};
    const uint64_t size = t.size();
    if (size < 12) return tooShort("its parametric curve", size);
    const unsigned function = be16(t, 8);
    if (function >= std::size(kParameters))
        return "its parametric curve has the unknown function type " + std::to_string(function);
    extent = 12 + 4 * kParameters[function];
    if (extent > size)
        return "its parametric curve holds fewer parameters than its function type " + std::to_string(function) +
               " needs";
    return spend(work, extent + kSampledCurveSteps);
}

// `count` curves (each a curve or a parametric curve, padded to 4 bytes) from `offset` on.
Reason curveSet(Bytes t, uint64_t offset, unsigned count, IccTagWork& work) {
    work.visit(count);
    for (unsigned i = 0; i < count; ++i) {
        if (offset >= t.size() || t.size() - offset < 8) return kTables;
        const Bytes c = t.subspan(offset);
        uint64_t extent = 0;
        Reason reason;
        switch (be32(c, 0)) {
        case IccSignature("curv"): reason = curve(c, extent, work); break;
        case IccSignature("para"): reason = parametricCurve(c, extent, work); break;
        default: return "its table holds a curve of the type " + typeText(be32(c, 0));
        }
        if (reason) return reason;
        offset += (extent + 3) & ~uint64_t(3);
    }
    return std::nullopt;
}

// The entries of a colour table of `channels` inputs with these grid points per input, times
// `perEntry` bytes; saturates past `limit` (no overflow, and no need to know more).
uint64_t gridBytes(const uint8_t* gridPoints, unsigned channels, uint64_t perEntry, uint64_t limit) {
    uint64_t bytes = perEntry;
    for (unsigned i = 0; i < channels && bytes <= limit; ++i) bytes *= gridPoints[i];
    return bytes;
}

// Little CMS reads no more than 15 channels anywhere.
constexpr unsigned kMostChannels = 15;

bool channelsInRange(unsigned inputs, unsigned outputs) {
    return inputs > 0 && outputs > 0 && inputs <= kMostChannels && outputs <= kMostChannels;
}

std::string channelsText(const char* what, unsigned inputs, unsigned outputs) {
    return std::string(what) + " " + std::to_string(inputs) + " inputs and " + std::to_string(outputs) +
           " outputs (1 to 15 each)";
}

// lut8 and lut16: a matrix, input curves, one grid, output curves, all of fixed place.
Reason lutTable(Bytes t, bool wide) {
    const uint64_t size = t.size();
    if (size < 52) return tooShort("its table", size);
    const unsigned inputs = t[8], outputs = t[9];
    if (!channelsInRange(inputs, outputs)) return channelsText("its table has", inputs, outputs);
    uint8_t grid[kMostChannels];
    std::fill(std::begin(grid), std::end(grid), t[10]);
    const uint64_t inEntries = wide ? be16(t, 48) : 256, outEntries = wide ? be16(t, 50) : 256;
    const uint64_t entry = wide ? 2 : 1;
    const uint64_t needed = (wide ? 52 : 48) + (inEntries * inputs + outEntries * outputs) * entry +
                            gridBytes(grid, inputs, outputs * entry, size);
    return needed <= size ? std::nullopt : Reason(kTables);
}

// lutAtoB and lutBtoA: curves, a matrix and a grid, each where its offset says.
Reason lutAToBTable(Bytes t, bool aToB, IccTagWork& work) {
    const uint64_t size = t.size();
    if (size < 32) return tooShort("its table", size);
    const unsigned inputs = t[8], outputs = t[9];
    if (!channelsInRange(inputs, outputs)) return channelsText("its table has", inputs, outputs);
    const uint64_t bCurves = be32(t, 12), matrix = be32(t, 16), mCurves = be32(t, 20), clut = be32(t, 24),
                   aCurves = be32(t, 28);
    // A to B: A curves on the inputs, B and M curves on the outputs; B to A the other way round.
    const unsigned aCount = aToB ? inputs : outputs, bmCount = aToB ? outputs : inputs;
    const std::pair<uint64_t, unsigned> curveSets[] = {{aCurves, aCount}, {bCurves, bmCount}, {mCurves, bmCount}};
    for (const auto& [offset, count] : curveSets)
        if (offset != 0)
            if (auto reason = curveSet(t, offset, count, work)) return reason;
    if (matrix != 0 && (matrix > size || size - matrix < 48)) return kTables;
    uint64_t grid = 0;
    if (clut != 0) {
        if (clut > size || size - clut < 20) return kTables;
        const unsigned precision = t[clut + 16];
        if (precision != 1 && precision != 2) return "its table's grid has entries of " + std::to_string(precision) + " bytes";
        grid = 20 + gridBytes(t.data() + clut, inputs, uint64_t(outputs) * precision, size);
        if (clut + grid > size) return kTables;
    }
    return spend(work, 32 + grid + (matrix != 0 ? 48 : 0));
}

// A segmented curve ('curf') of a processing element: break points, then formula segments and
// sampled segments.
Reason segmentedCurve(Bytes c, IccTagWork& work) {
    const uint64_t size = c.size();
    if (size < 12 || be32(c, 0) != IccSignature("curf")) return "its curve set holds a curve that is no segmented curve";
    const uint64_t segments = be16(c, 8);
    if (segments == 0) return "its segmented curve has no segments";
    if (!countFits(12 + 4 * (segments - 1), segments, 12, size))
        return announces("its segmented curve", segments, "segments", size);
    uint64_t at = 12 + 4 * (segments - 1);
    if (auto reason = spend(work, at + kSampledCurveSteps + segments * kSegmentSteps)) return reason;
    work.visit(segments);
    for (uint64_t i = 0; i < segments; ++i) {
        if (size - at < 12) return announces("its segmented curve", segments, "segments", size);
        const uint64_t start = at;
        switch (be32(c, at)) {
        case IccSignature("parf"): {
            const unsigned function = be16(c, at + 8);
            if (function > 2) return "its curve segment has the unknown function type " + std::to_string(function);
            at += 12 + 4 * (function == 0 ? 4 : 5);
            if (at > size) return "its curve segment holds fewer parameters than its function type needs";
            break;
        }
        case IccSignature("samf"): {
            const uint64_t samples = be32(c, at + 8);
            if (!countFits(at + 12, samples, 4, size)) return announces("its sampled curve segment", samples, "samples", size);
            at += 12 + 4 * samples;
            break;
        }
        default: return "its segmented curve holds a segment of the type " + typeText(be32(c, at));
        }
        if (auto reason = spend(work, at - start)) return reason;
    }
    return std::nullopt;
}

Reason processingElement(Bytes e, IccTagWork& work) {
    const uint64_t size = e.size();
    switch (be32(e, 0)) {
    case IccSignature("clut"): {
        if (size < 28) return tooShort("its grid element", size);
        const unsigned inputs = be16(e, 8), outputs = be16(e, 10);
        if (!channelsInRange(inputs, outputs)) return channelsText("its table has", inputs, outputs);
        const uint64_t grid = 28 + gridBytes(e.data() + 12, inputs, uint64_t(outputs) * 4, size);
        return grid <= size ? spend(work, grid) : Reason(kTables);
    }
    case IccSignature("matf"): {
        if (size < 12) return tooShort("its matrix element", size);
        const uint64_t inputs = be16(e, 8), outputs = be16(e, 10);
        if (!countFits(12, inputs * outputs + outputs, 4, size))
            return announces("its matrix element", inputs * outputs + outputs, "coefficients", size);
        if (inputs > kMostChannels || outputs > kMostChannels)
            return channelsText("its matrix element has", unsigned(inputs), unsigned(outputs));
        return spend(work, 12 + 4 * (inputs * outputs + outputs));
    }
    case IccSignature("cvst"): {
        if (size < 12) return tooShort("its curve set element", size);
        const uint64_t curves = be16(e, 8);
        if (!countFits(12, curves, 8, size)) return announces("its curve set element", curves, "curves", size);
        if (curves > kMostChannels)
            return "its curve set element has " + std::to_string(curves) + " curves, more than 15";
        if (auto reason = spend(work, 12 + 8 * curves)) return reason;
        work.visit(curves);
        for (uint64_t i = 0; i < curves; ++i) {
            const uint64_t offset = be32(e, 12 + 8 * i), length = be32(e, 16 + 8 * i);
            if (offset > size || length > size - offset) return "its curve set element's curve lies outside the tag";
            const Bytes c = e.subspan(offset, length);
            if (auto reason = reached(work, c, [&] { return segmentedCurve(c, work); })) return reason;
        }
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

Reason multiProcessElements(Bytes t, IccTagWork& work) {
    const uint64_t size = t.size();
    if (size < 16) return tooShort("its processing elements", size);
    const unsigned inputs = be16(t, 8), outputs = be16(t, 10);
    if (!channelsInRange(inputs, outputs)) return channelsText("its processing elements have", inputs, outputs);
    const uint64_t elements = be32(t, 12);
    if (!countFits(16, elements, 8, size)) return announces("its element list", elements, "elements", size);
    if (auto reason = spend(work, 16 + 8 * elements)) return reason;
    work.visit(elements);
    for (uint64_t i = 0; i < elements; ++i) {
        const uint64_t offset = be32(t, 16 + 8 * i), length = be32(t, 20 + 8 * i);
        if (offset < 16 || length < 8 || offset > size || length > size - offset) return kTables;
        if (auto reason = spend(work, kElementSteps)) return reason;
        // Bounded by the tag, not by the element's own size: Little CMS writes a curve set's size
        // short of its last curve, and reads the curves where their offsets say.
        const Bytes element = t.subspan(offset);
        if (auto reason = reached(work, element, [&] { return processingElement(element, work); })) return reason;
    }
    return std::nullopt;
}

// A count of fixed-size items after a header.
Reason countedItems(Bytes t, uint64_t countAt, bool wideCount, uint64_t header, uint64_t each, const char* what,
                    const char* items) {
    const uint64_t size = t.size();
    if (size < header) return tooShort(what, size);
    const uint64_t count = wideCount ? be32(t, countAt) : be16(t, countAt);
    if (!countFits(header, count, each, size)) return announces(what, count, items, size);
    return std::nullopt;
}

Reason namedColors(Bytes t) {
    const uint64_t size = t.size();
    if (size < 84) return tooShort("its named colours", size);
    const uint64_t colors = be32(t, 12), deviceValues = be32(t, 16);
    if (deviceValues > kMostChannels)
        return "its named colours have " + std::to_string(deviceValues) + " device values each, more than 15";
    if (!countFits(84, colors, 38 + 2 * deviceValues, size)) return announces("its named-colour list", colors, "colours", size);
    return std::nullopt;
}

Reason profileSequence(Bytes t, IccTagWork& work) {
    // Each description: 20 bytes of signatures and attributes, then two texts of 8 bytes or more.
    if (auto reason = countedItems(t, 8, true, 12, 36, "its profile sequence", "profiles")) return reason;
    const uint64_t size = t.size(), profiles = be32(t, 8);
    work.visit(profiles);
    uint64_t at = 12;
    for (uint64_t i = 0; i < profiles; ++i) {
        if (size - at < 20) return announces("its profile sequence", profiles, "profiles", size);
        at += 20;
        for (int text = 0; text < 2; ++text) {
            uint64_t extent = 0;
            if (auto reason = embeddedText(t.subspan(at), extent, "its profile sequence's description", work))
                return reason;
            at += extent;
        }
    }
    return spend(work, 12 + 20 * profiles);
}

Reason profileSequenceIdentifiers(Bytes t, IccTagWork& work) {
    if (auto reason = countedItems(t, 8, true, 12, 8, "its profile sequence identifiers", "profiles")) return reason;
    const uint64_t size = t.size(), profiles = be32(t, 8);
    if (auto reason = spend(work, 12 + 8 * profiles)) return reason;
    work.visit(profiles);
    for (uint64_t i = 0; i < profiles; ++i) {
        const uint64_t offset = be32(t, 12 + 8 * i), length = be32(t, 16 + 8 * i);
        if (offset > size || length > size - offset || length < 16)
            return "its profile sequence identifier " + std::to_string(i + 1) + " lies outside the tag";
        // The profile ID, then the description.
        const Bytes text = t.subspan(offset + 16, length - 16);
        if (auto reason = spend(work, 16)) return reason;
        if (auto reason = reached(work, text, [&] {
                uint64_t extent = 0;
                return embeddedText(text, extent, "its profile sequence identifier's description", work);
            }))
            return reason;
    }
    return std::nullopt;
}

// A dictionary: records of (offset, size) pairs for name, value and, in longer records, the
// multi-localised display name and display value.
Reason dictionary(Bytes t, IccTagWork& work) {
    const uint64_t size = t.size();
    if (size < 16) return tooShort("its dictionary", size);
    const uint64_t records = be32(t, 8), recordLength = be32(t, 12);
    if (recordLength != 16 && recordLength != 24 && recordLength != 32)
        return "its dictionary has records of " + std::to_string(recordLength) + " bytes (16, 24 or 32)";
    if (!countFits(16, records, recordLength, size)) return announces("its dictionary", records, "entries", size);
    if (auto reason = spend(work, 16 + records * recordLength)) return reason;
    work.visit(records * (recordLength / 8));
    for (uint64_t record = 16; record < 16 + records * recordLength; record += recordLength)
        for (uint64_t field = 0; field < recordLength; field += 8) {
            const uint64_t offset = be32(t, record + field), length = be32(t, record + field + 4);
            if (offset == 0) continue;
            if (offset < 16 || offset > size || length > size - offset) return "a dictionary entry lies outside the tag";
            const Bytes text = t.subspan(offset, length);
            if (field < 16 || length == 0) {
                if (auto reason = spend(work, length)) return reason;
                continue;
            }
            // Display names and values are multi-localised texts, which Little CMS writes and reads
            // without their type signature; one that has it is read as the format has it.
            if (auto reason = reached(work, text, [&] {
                    uint64_t extent = 0;
                    return multiLocalized(text, extent, work, length >= 4 && be32(text, 0) == IccSignature("mluc"));
                }))
                return reason;
        }
    return std::nullopt;
}

// Counted strings one after another: a product name and four rendering intents' names.
Reason renderingDictionaryInfo(Bytes t) {
    const uint64_t size = t.size();
    uint64_t at = 8;
    for (int i = 0; i < 5; ++i) {
        if (size - at < 4) return tooShort("its rendering dictionary names", size);
        const uint64_t characters = be32(t, at);
        if (!countFits(at + 4, characters, 1, size))
            return announces("its rendering dictionary name", characters, "characters", size);
        at += 4 + characters;
    }
    return std::nullopt;
}

Reason underColorRemoval(Bytes t) {
    const uint64_t size = t.size();
    if (size < 12) return tooShort("its under-colour removal", size);
    const uint64_t removal = be32(t, 8);
    if (!countFits(12, removal, 2, size)) return announces("its under-colour removal curve", removal, "entries", size);
    const uint64_t at = 12 + 2 * removal;
    if (size - at < 4) return tooShort("its black generation", size);
    const uint64_t generation = be32(t, at);
    if (!countFits(at + 4, generation, 2, size))
        return announces("its black-generation curve", generation, "entries", size);
    return std::nullopt;
}

}  // namespace

IccTagWork::IccTagWork(uint64_t profileSize)
    : profileSize_(profileSize), stepLimit_(kFreeSteps + kStepsPerProfileByte * profileSize) {}

std::string IccTagWork::overBudget() const {
    return "reading it would cost more work than a profile of " + std::to_string(profileSize_) +
           " bytes may take (its entries lead to the same bytes over and over, or to too many curves and elements)";
}

bool IccTagWork::spend(uint64_t steps) {
    // Each count is checked against the tag's bytes first, so no single charge comes near overflow.
    steps_ += steps;
    return steps_ <= stepLimit_;
}

size_t IccTagWork::PlaceHash::operator()(const std::pair<const uint8_t*, size_t>& place) const {
    return std::hash<const uint8_t*>()(place.first) ^ (std::hash<size_t>()(place.second) * 0x9E3779B97F4A7C15ull);
}

std::optional<uint64_t> IccTagWork::knownSteps(std::span<const uint8_t> at) const {
    const auto found = known_.find({at.data(), at.size()});
    return found != known_.end() ? std::optional<uint64_t>(found->second) : std::nullopt;
}

void IccTagWork::remember(std::span<const uint8_t> at, uint64_t steps) { known_[{at.data(), at.size()}] = steps; }

std::optional<std::string> IccTagCountsOverrun(std::span<const uint8_t> tag, IccTagWork& work) {
    if (tag.size() < 8) return tooShort("it", tag.size());
    uint64_t extent = 0;
    // Types without offsets cost the library their bytes.
    const auto plain = [&](Reason reason) { return reason ? reason : spend(work, tag.size()); };
    switch (be32(tag, 0)) {
    case IccSignature("desc"): return textDescription(tag, extent, work);
    case IccSignature("mluc"): return multiLocalized(tag, extent, work);
    case IccSignature("curv"): return curve(tag, extent, work);
    case IccSignature("para"): return parametricCurve(tag, extent, work);
    case IccSignature("mft1"): return plain(lutTable(tag, false));
    case IccSignature("mft2"): return plain(lutTable(tag, true));
    case IccSignature("mAB "): return lutAToBTable(tag, true, work);
    case IccSignature("mBA "): return lutAToBTable(tag, false, work);
    case IccSignature("mpet"): return multiProcessElements(tag, work);
    case IccSignature("ncl2"): return plain(namedColors(tag));
    case IccSignature("clrt"): return plain(countedItems(tag, 8, true, 12, 38, "its colorant table", "colorants"));
    case IccSignature("clro"): return plain(countedItems(tag, 8, true, 12, 1, "its colorant order", "colorants"));
    case IccSignature("chrm"): return plain(countedItems(tag, 8, false, 12, 8, "its chromaticities", "channels"));
    case IccSignature("scrn"): return plain(countedItems(tag, 12, true, 16, 12, "its screening", "channels"));
    case IccSignature("pseq"): return profileSequence(tag, work);
    case IccSignature("psid"): return profileSequenceIdentifiers(tag, work);
    case IccSignature("dict"): return dictionary(tag, work);
    case IccSignature("crdi"): return plain(renderingDictionaryInfo(tag));
    case IccSignature("bfd "): return plain(underColorRemoval(tag));
    default: return plain(std::nullopt);
    }
}

}  // namespace mv
