#pragma once
// An ICC profile's header and tag table checked before Little CMS sees the bytes: the library
// skips tag elements that point outside the profile instead of refusing them, reads overlapping
// tables anew for each, and allocates what a tag announces before it finds the bytes missing
// (IccTagCounts.h). Profiles come from outside, in a peer's upload or inside a picture.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace mv {

class IccTagWork;

// ICC signatures as 32-bit integers, the first character in the high byte.
constexpr uint32_t IccSignature(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// The four characters of a signature, '?' for any that is not printable ASCII.
std::string IccSignatureText(uint32_t signature);

enum class IccLayoutFault {
    NotAProfile,  // too short, or no 'acsp' signature
    Truncated,    // the header claims more bytes than were given
    BadTagTable,  // a tag count or a tag element outside the profile, or tags overlapping
    DamagedTag,   // counts inside a tag that its bytes cannot hold, or that cost past the budget
};
struct IccLayoutProblem {
    IccLayoutFault fault;
    std::string description;
};

// Why the bytes are no profile for the library to read, in a sentence; none when they may be read.
// `tagWork`, when given, receives what checking the tags cost.
std::optional<IccLayoutProblem> iccLayoutProblem(const uint8_t* bytes, size_t length, IccTagWork* tagWork = nullptr);

}  // namespace mv
