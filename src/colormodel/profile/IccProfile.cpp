#include "colormodel/profile/IccProfile.h"

#include "platform/graphics/IccTagCounts.h"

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
// kept as raw bytes) is only checked for lying inside the profile and for counts that its bytes
// cannot hold, so a damaged tag that nothing reads does not refuse the profile otherwise.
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

// The header and tag table, checked before the library sees the bytes (IccLayout.h).
bool checkLayout(const uint8_t* bytes, size_t length, Error* error, IccTagWork* tagWork) {
    const auto problem = iccLayoutProblem(bytes, length, tagWork);
    if (!problem) return true;
    static constexpr CLProfileError kCodes[] = {kCLProfileNotAProfile, kCLProfileTruncated, kCLProfileBadTagTable,
                                                kCLProfileDamagedTag};
    return fail(error, kCodes[int(problem->fault)], problem->description);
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

IccProfilePtr LoadIccProfileFromMemory(const uint8_t* bytes, size_t length, Error* error, IccTagWork* tagWork) {
    if (!checkLayout(bytes, length, error, tagWork)) return nullptr;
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
                 "The profile's tag '" + IccSignatureText(signature) + "' is damaged: " + damage->second + ".");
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
