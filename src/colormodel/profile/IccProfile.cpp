#include "colormodel/profile/IccProfile.h"

#include "platform/foundation/Digest.h"

#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace mv {

namespace {

constexpr size_t kHeaderSize = 128;

// The tags that the system or the library's transforms read: texts, matrix-shaper and table
// models, white and black points, adaptation, gamut and preview tables, named colours. Only
// these are parsed as a profile opens; every other tag (private ones, 'meta', 'vcgt', which is
// kept as raw bytes) is only checked for lying inside the profile, so a damaged tag that nothing
// reads cannot reach the library's parsers.
constexpr cmsTagSignature kReadTags[] = {
    cmsSigProfileDescriptionTag, cmsSigCopyrightTag,       cmsSigMediaWhitePointTag, cmsSigMediaBlackPointTag,
    cmsSigChromaticAdaptationTag, cmsSigRedColorantTag,    cmsSigGreenColorantTag,   cmsSigBlueColorantTag,
    cmsSigRedTRCTag,             cmsSigGreenTRCTag,        cmsSigBlueTRCTag,         cmsSigGrayTRCTag,
    cmsSigAToB0Tag,              cmsSigAToB1Tag,           cmsSigAToB2Tag,           cmsSigBToA0Tag,
    cmsSigBToA1Tag,              cmsSigBToA2Tag,           cmsSigDToB0Tag,           cmsSigDToB1Tag,
    cmsSigDToB2Tag,              cmsSigDToB3Tag,           cmsSigBToD0Tag,           cmsSigBToD1Tag,
    cmsSigBToD2Tag,              cmsSigBToD3Tag,           cmsSigGamutTag,           cmsSigPreview0Tag,
    cmsSigPreview1Tag,           cmsSigPreview2Tag,        cmsSigNamedColor2Tag,
};

// The library's name of a tag the system reads; none for any other signature, which is never
// converted to the library's enumeration (private signatures lie outside its values).
std::optional<cmsTagSignature> readTag(uint32_t signature) {
    for (const cmsTagSignature tag : kReadTags)
        if (uint32_t(tag) == signature) return tag;
    return std::nullopt;
}

uint32_t readBE32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Errors that the library reports while a call of ours runs on this thread.
struct ErrorSink {
    std::vector<std::pair<cmsUInt32Number, std::string>> reports;
};
thread_local ErrorSink* currentSink = nullptr;

void recordError(cmsContext, cmsUInt32Number code, const char* text) {
    if (currentSink != nullptr) currentSink->reports.emplace_back(code, text != nullptr ? text : "");
}

class CaptureErrors {
public:
    CaptureErrors() : previous_(currentSink) { currentSink = &sink_; }
    ~CaptureErrors() { currentSink = previous_; }
    CaptureErrors(const CaptureErrors&) = delete;
    CaptureErrors& operator=(const CaptureErrors&) = delete;

    // The first report that means damage; unknown tag types are only private extensions.
    const std::pair<cmsUInt32Number, std::string>* damage() const {
        for (const auto& report : sink_.reports)
            if (report.first != cmsERROR_UNKNOWN_EXTENSION) return &report;
        return nullptr;
    }
    std::string firstText() const { return sink_.reports.empty() ? std::string() : sink_.reports.front().second; }

private:
    ErrorSink sink_;
    ErrorSink* previous_;
};

bool fail(Error* error, CLProfileError code, const std::string& description) {
    if (error != nullptr) *error = Error::withDescription(kCLProfileErrorDomain, code, description);
    return false;
}

std::string signatureText(uint32_t sig) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((sig >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

// A dictionary ('dict' type) whose records point outside the tag: the library follows such
// offsets and sizes unchecked, so the tag is refused before anything parses it.
bool dictionaryRecordsInside(const uint8_t* tag, uint64_t tagSize) {
    if (tagSize < 16) return false;
    const uint64_t count = readBE32(tag + 8), recordLength = readBE32(tag + 12);
    if (recordLength != 16 && recordLength != 24 && recordLength != 32) return false;
    if (count > (tagSize - 16) / recordLength) return false;
    for (uint64_t field = 16; field < 16 + count * recordLength; field += 8) {
        const uint64_t offset = readBE32(tag + field), size = readBE32(tag + field + 4);
        if (offset != 0 && (offset < 16 || offset + size > tagSize)) return false;
    }
    return true;
}

// The entries of a colour table of `channels` inputs with these grid points per input, times
// `perEntry` bytes; saturates past `limit` (no overflow, and no need to know more).
uint64_t gridBytes(const uint8_t* gridPoints, unsigned channels, uint64_t perEntry, uint64_t limit) {
    uint64_t bytes = perEntry;
    for (unsigned i = 0; i < channels && bytes <= limit; ++i) bytes *= gridPoints[i];
    return bytes;
}

// Whether a table tag's colour table and curves fit in the tag's bytes. The library allocates
// (and clears) what the counts announce before it reads, up to half a gigabyte, and only then
// finds that the bytes are missing: a few kilobytes would cost a second of work each.
bool tableFitsTag(const uint8_t* tag, uint64_t tagSize) {
    const uint32_t type = readBE32(tag);
    if (type == IccSignature("mft1") || type == IccSignature("mft2")) {
        if (tagSize < 52) return false;
        const unsigned inputs = tag[8], outputs = tag[9];
        if (inputs == 0 || outputs == 0 || inputs > 15 || outputs > 15) return false;
        const uint8_t grid[15] = {tag[10], tag[10], tag[10], tag[10], tag[10], tag[10], tag[10], tag[10],
                                  tag[10], tag[10], tag[10], tag[10], tag[10], tag[10], tag[10]};
        const bool wide = type == IccSignature("mft2");
        const uint64_t inEntries = wide ? uint64_t(tag[48]) << 8 | tag[49] : 256;
        const uint64_t outEntries = wide ? uint64_t(tag[50]) << 8 | tag[51] : 256;
        const uint64_t entry = wide ? 2 : 1;
        const uint64_t needed = (wide ? 52 : 48) + (inEntries * inputs + outEntries * outputs) * entry +
                                gridBytes(grid, inputs, outputs * entry, tagSize);
        return needed <= tagSize;
    }
    if (type == IccSignature("mAB ") || type == IccSignature("mBA ")) {
        if (tagSize < 32) return false;
        const unsigned inputs = tag[8], outputs = tag[9];
        const uint64_t clut = readBE32(tag + 24);
        if (clut == 0) return true;
        if (inputs == 0 || outputs == 0 || inputs > 15 || outputs > 15 || clut + 20 > tagSize) return false;
        const unsigned precision = tag[clut + 16];
        if (precision != 1 && precision != 2) return false;
        return clut + 20 + gridBytes(tag + clut, inputs, uint64_t(outputs) * precision, tagSize) <= tagSize;
    }
    if (type == IccSignature("mpet")) {
        if (tagSize < 16) return false;
        const uint64_t elements = readBE32(tag + 12);
        if (elements > (tagSize - 16) / 8) return false;
        for (uint64_t i = 0; i < elements; ++i) {
            const uint64_t offset = readBE32(tag + 16 + 8 * i), size = readBE32(tag + 20 + 8 * i);
            if (offset < 16 || size < 8 || offset + size > tagSize) return false;
            const uint8_t* element = tag + offset;
            if (readBE32(element) != IccSignature("clut")) continue;
            if (size < 28) return false;
            const unsigned inputs = unsigned(element[8]) << 8 | element[9], outputs = unsigned(element[10]) << 8 | element[11];
            if (inputs == 0 || outputs == 0 || inputs > 15 || outputs > 15) return false;
            if (28 + gridBytes(element + 12, inputs, uint64_t(outputs) * 4, size) > size) return false;
        }
    }
    return true;
}

// The header and tag table, checked before the library sees the bytes: the library skips tag
// elements that point outside the profile instead of refusing them.
bool checkLayout(const uint8_t* bytes, size_t length, Error* error) {
    if (bytes == nullptr || length < kHeaderSize + 4)
        return fail(error, kCLProfileNotAProfile, "The data is too short to be an ICC profile.");
    if (readBE32(bytes + 36) != IccSignature("acsp"))
        return fail(error, kCLProfileNotAProfile, "The data has no ICC profile signature ('acsp').");
    const uint64_t size = readBE32(bytes);
    if (size > length)
        return fail(error, kCLProfileTruncated,
                    "The profile is truncated: its header gives " + std::to_string(size) + " bytes, but only " +
                        std::to_string(length) + " are there.");
    if (size < kHeaderSize + 4)
        return fail(error, kCLProfileNotAProfile, "The profile's header gives a size too small for a profile.");
    const uint64_t count = readBE32(bytes + kHeaderSize);
    if (count > (size - kHeaderSize - 4) / 12)
        return fail(error, kCLProfileBadTagTable,
                    "The profile's tag table lists " + std::to_string(count) + " tags, more than the profile holds.");
    const uint64_t tableEnd = kHeaderSize + 4 + 12 * count;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* entry = bytes + kHeaderSize + 4 + 12 * i;
        const uint64_t offset = readBE32(entry + 4), tagSize = readBE32(entry + 8);
        if (offset < tableEnd || tagSize < 8 || offset + tagSize > size)
            return fail(error, kCLProfileBadTagTable,
                        "The tag '" + signatureText(readBE32(entry)) + "' lies outside the profile (offset " +
                            std::to_string(offset) + ", size " + std::to_string(tagSize) + ").");
        if (readBE32(bytes + offset) == IccSignature("dict") && !dictionaryRecordsInside(bytes + offset, tagSize))
            return fail(error, kCLProfileDamagedTag,
                        "The profile's tag '" + signatureText(readBE32(entry)) +
                            "' is damaged: a dictionary entry lies outside the tag.");
        if (readTag(readBE32(entry)) && !tableFitsTag(bytes + offset, tagSize))
            return fail(error, kCLProfileDamagedTag,
                        "The profile's tag '" + signatureText(readBE32(entry)) +
                            "' is damaged: its tables are larger than the tag.");
    }
    return true;
}

// Text up to its terminating zero; none when it is not UTF-8, unless it may be read as Latin-1.
std::optional<std::string> utf8Text(std::span<const uint8_t> text, bool latin1Fallback = false) {
    const auto end = std::find(text.begin(), text.end(), uint8_t(0));
    const QByteArray bytes(reinterpret_cast<const char*>(text.data()), qsizetype(end - text.begin()));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(bytes);
    if (!decoder.hasError()) return decoded.toStdString();
    if (latin1Fallback) return QString::fromLatin1(bytes).toStdString();
    return std::nullopt;
}

std::optional<std::string> englishUSEntry(cmsHPROFILE profile, uint32_t tagSignature) {
    CaptureErrors capture;
    const auto tag = readTag(tagSignature);
    if (!tag) return std::nullopt;
    const auto* mlu = static_cast<const cmsMLU*>(cmsReadTag(profile, *tag));
    if (mlu == nullptr) return std::nullopt;
    char language[3] = {}, country[3] = {};
    // The library falls back to another entry when there is none for "en"/"US"; that is no name.
    if (!cmsMLUgetTranslation(mlu, "en", "US", language, country) || std::strcmp(language, "en") != 0 ||
        std::strcmp(country, "US") != 0)
        return std::nullopt;
    const cmsUInt32Number bytes = cmsMLUgetWide(mlu, "en", "US", nullptr, 0);
    if (bytes == 0) return std::nullopt;
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, 0);
    cmsMLUgetWide(mlu, "en", "US", text.data(), cmsUInt32Number(text.size() * sizeof(wchar_t)));
    return QString::fromWCharArray(text.data()).toStdString();
}

}  // namespace

cmsContext IccContext() {
    static const cmsContext context = [] {
        cmsContext c = cmsCreateContext(nullptr, nullptr);
        cmsSetLogErrorHandlerTHR(c, recordError);
        return c;
    }();
    return context;
}

std::array<uint8_t, 16> ComputeIccProfileID(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    const auto zero = [&](size_t from, size_t count) {
        if (copy.size() >= from + count) std::memset(copy.data() + from, 0, count);
    };
    zero(44, 4);  // profile flags
    zero(64, 4);  // rendering intent
    zero(84, 16);  // profile ID
    return md5Digest(copy);
}

IccProfilePtr LoadIccProfileFromMemory(const uint8_t* bytes, size_t length, Error* error) {
    if (!checkLayout(bytes, length, error)) return nullptr;
    const size_t size = readBE32(bytes);
    CaptureErrors capture;
    IccProfilePtr profile(cmsOpenProfileFromMemTHR(IccContext(), bytes, cmsUInt32Number(size)));
    if (!profile) {
        const std::string reason = capture.firstText();
        fail(error, kCLProfileNotAProfile,
             "The ICC library cannot read the profile" + (reason.empty() ? std::string(".") : ": " + reason + "."));
        return nullptr;
    }
    // Read the tags the system uses now, so that a damaged one refuses the profile here rather
    // than when a transform first needs it. The signatures come from the bytes, already checked.
    const uint64_t count = readBE32(bytes + kHeaderSize);
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t signature = readBE32(bytes + kHeaderSize + 4 + 12 * i);
        const auto tag = readTag(signature);
        if (!tag) continue;
        cmsReadTag(profile.get(), *tag);
        if (const auto* damage = capture.damage()) {
            fail(error, kCLProfileDamagedTag,
                 "The profile's tag '" + signatureText(signature) + "' is damaged: " + damage->second + ".");
            return nullptr;
        }
    }
    auto id = ComputeIccProfileID({bytes, size});
    cmsSetHeaderProfileID(profile.get(), id.data());
    return profile;
}

char* FormatIccProfileID(char* buffer, const uint8_t* profileID) {
    for (int i = 0; i < 16; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", profileID[i]);
        buffer[i] = pair[0];
    }
    buffer[16] = '\0';
    return buffer;
}

std::optional<std::span<const uint8_t>> IccRawTag(std::span<const uint8_t> profile, uint32_t tagSignature) {
    if (profile.size() < kHeaderSize + 4) return std::nullopt;
    const uint64_t size = std::min<uint64_t>(readBE32(profile.data()), profile.size());
    const uint64_t count = readBE32(profile.data() + kHeaderSize);
    for (uint64_t i = 0; i < count && kHeaderSize + 4 + 12 * (i + 1) <= size; ++i) {
        const uint8_t* entry = profile.data() + kHeaderSize + 4 + 12 * i;
        if (readBE32(entry) != tagSignature) continue;
        const uint64_t offset = readBE32(entry + 4), tagSize = readBE32(entry + 8);
        if (offset + tagSize > size) return std::nullopt;
        return profile.subspan(size_t(offset), size_t(tagSize));
    }
    return std::nullopt;
}

std::optional<std::string> IccDescriptionText(cmsHPROFILE profile, std::span<const uint8_t> bytes,
                                              uint32_t tagSignature) {
    const auto tag = IccRawTag(bytes, tagSignature);
    if (!tag || tag->size() < 8) return std::nullopt;
    switch (readBE32(tag->data())) {
    case IccSignature("text"):
        return utf8Text(tag->subspan(8));
    case IccSignature("desc"): {
        // An ASCII count (with its terminating zero) and the ASCII text.
        if (tag->size() < 12) return std::nullopt;
        const uint64_t count = readBE32(tag->data() + 8);
        return utf8Text(tag->subspan(12, size_t(std::min<uint64_t>(count, tag->size() - 12))), true);
    }
    case IccSignature("mluc"):
        return englishUSEntry(profile, tagSignature);
    default:
        return std::nullopt;
    }
}

std::optional<std::string> IccCopyrightText(cmsHPROFILE profile, std::span<const uint8_t> bytes,
                                            uint32_t tagSignature) {
    const auto tag = IccRawTag(bytes, tagSignature);
    if (!tag || tag->size() < 8) return std::nullopt;
    switch (readBE32(tag->data())) {
    case IccSignature("text"): return utf8Text(tag->subspan(8));
    case IccSignature("mluc"): return englishUSEntry(profile, tagSignature);
    default: return std::nullopt;
    }
}

std::optional<Data> SaveIccProfile(cmsHPROFILE profile, Error* error) {
    CaptureErrors capture;
    cmsUInt32Number needed = 0;
    if (cmsSaveProfileToMem(profile, nullptr, &needed) && needed > 0) {
        Data bytes(needed);
        if (cmsSaveProfileToMem(profile, bytes.data(), &needed)) {
            bytes.resize(needed);
            return bytes;
        }
    }
    fail(error, kCLProfileUnreadable, "The ICC library cannot write the profile: " + capture.firstText());
    return std::nullopt;
}

uint32_t IccChannelCount(uint32_t colorSpace) {
    const cmsInt32Number channels = cmsChannelsOfColorSpace(cmsColorSpaceSignature(colorSpace));
    return channels > 0 ? uint32_t(channels) : 0;
}

}  // namespace mv
