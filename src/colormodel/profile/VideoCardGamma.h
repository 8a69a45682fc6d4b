#pragma once
// The video-card gamma table of a display profile, read from the raw bytes of its 'vcgt' tag.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace mv {

struct VideoCardGamma {
    // Red, green and blue: 256 entries each, in native byte order.
    std::array<std::array<uint16_t, 256>, 3> channels{};

    // Only the table form the screens use: 3 channels of 256 two-byte entries. Any other count,
    // the formula form, or a tag too short for its tables gives none.
    static std::optional<VideoCardGamma> fromTagBytes(std::span<const uint8_t> tag);

    // table[⌊v × 255⌋] / 65535 in single precision; values outside 0 to 1 are clamped first.
    float lookup(int channel, float value) const;
};

}  // namespace mv
