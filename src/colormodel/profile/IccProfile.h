#pragma once
// The ICC side of profiles, on Little CMS: parsing bytes into a profile that has been checked
// tag by tag, its MD5 profile ID, the profile-ID text, the texts and raw bytes of tags, saving,
// and the colour-space channel table. Profiles arrive from other machines, so nothing in the
// bytes is trusted: every failure is an error with a reason, never a crash.
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/IccLayout.h"

#include <lcms2.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace mv {

class IccTagWork;

inline constexpr const char* kCLProfileErrorDomain = "CLProfileErrorDomain";
enum CLProfileError : int64_t {
    kCLProfileNotAProfile = 1,  // too short, no 'acsp' signature, or the library refuses the header
    kCLProfileTruncated = 2,    // the header claims more bytes than were given
    kCLProfileBadTagTable = 3,  // a tag count or a tag element outside the profile
    kCLProfileDamagedTag = 4,   // a tag whose contents the library finds corrupt
    kCLProfileUnreadable = 5,   // no file, or the file cannot be read or written
};

struct IccProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
// A parsed profile, owned.
using IccProfilePtr = std::unique_ptr<void, IccProfileCloser>;

// The one Little CMS context of the colour data model; its error handler feeds the error
// reports of the calls below.
cmsContext IccContext();

// Parses the bytes: checks that every tag lies inside the profile, reads the tags that the system
// and its transforms use (other tags, 'vcgt' among them, stay raw bytes and are saved as read),
// and writes the MD5 profile ID of the bytes into the parsed header, whatever the file stored
// there. Null with the reason in `error` when the bytes are no readable profile. `tagWork`, when
// given, receives what checking the tags cost.
IccProfilePtr LoadIccProfileFromMemory(const uint8_t* bytes, size_t length, Error* error = nullptr,
                                       IccTagWork* tagWork = nullptr);

// The ICC profile ID: MD5 over the profile with the profile flags, the
// rendering intent and the profile ID taken as zero. `bytes` holds the whole profile.
std::array<uint8_t, 16> ComputeIccProfileID(std::span<const uint8_t> bytes);

// Writes the 16-character profile-ID text (the high hexadecimal digit of each byte) and a
// terminating zero into `buffer` (at least 17 bytes) and returns it.
char* FormatIccProfileID(char* buffer, const uint8_t* profileID);

// The raw bytes of a tag as stored, from its type signature on, in the bytes of a profile that
// LoadIccProfileFromMemory accepted; none when there is no such tag.
std::optional<std::span<const uint8_t>> IccRawTag(std::span<const uint8_t> profile, uint32_t tagSignature);

// The text of a 'desc'-style tag: a textDescription or text tag gives its text, a
// multiLocalizedUnicode tag its entry for "en"/"US" only. Anything else: none.
std::optional<std::string> IccDescriptionText(cmsHPROFILE profile, std::span<const uint8_t> bytes,
                                              uint32_t tagSignature);
// The text of a 'cprt'-style tag: a text tag's 8-bit text read as UTF-8, or a multiLocalizedUnicode
// tag's "en"/"US" entry; other tag types give none.
std::optional<std::string> IccCopyrightText(cmsHPROFILE profile, std::span<const uint8_t> bytes,
                                            uint32_t tagSignature);

// The library serialises the parsed profile anew.
std::optional<Data> SaveIccProfile(cmsHPROFILE profile, Error* error = nullptr);

// Channels of a colour-space signature by the library's table; 0 for an unknown space.
uint32_t IccChannelCount(uint32_t colorSpace);

}  // namespace mv
