/*
 * Prints four facts about one ICC profile, one a line, or the reason why it could not be opened.
 * The load reports through an Error object, whose text is joined with that of the underlying error
 * when there is one.
 */
#include "ProfileCommand.h"

#include "colormodel/profile/CLProfile.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// A signature's four characters, without the blanks that pad short ones ("RGB ").
std::string signatureText(uint32_t signature) {
    std::string text;
    // Takes the most significant byte first: 0x52474220 yields "RGB " and, once the trailing blank
    // is dropped, "RGB". Unprintable bytes become '?' so the output stays one clean line.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((signature >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

int runProfileCommand(int argc, char** argv) {
    if (argc < 2 || std::string_view(argv[1]) != "profile") return -1;
    if (argc != 3) {
        std::fprintf(stderr, "usage: colorcalc profile FILE\n");
        return 2;
    }
    mv::Error error;
    const auto profile = mv::CLProfile::initWithFilename(argv[2], &error);
    if (!profile) {
        std::string reason = error.localizedDescription();
        if (const auto underlying = error.userInfo.find(mv::kUnderlyingErrorKey); underlying != error.userInfo.end())
            reason += " " + underlying->second.toString();
        std::fprintf(stderr, "colorcalc: %s: %s\n", argv[2], reason.c_str());
        return 1;
    }
    // A profile without a name prints an empty first line, which keeps the other three at fixed
    // positions.
    std::printf("%s\n%s\n%s\n%s\n", profile->name().value_or("").c_str(), profile->profileID().c_str(),
                signatureText(profile->colorSpace()).c_str(), signatureText(profile->deviceClass()).c_str());
    return 0;
}
