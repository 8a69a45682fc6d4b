#include "colormodel/profile/VideoCardGamma.h"

#include <algorithm>
#include <cmath>

namespace mv {

namespace {

uint16_t readBE16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

constexpr size_t kTablesOffset = 18;
constexpr size_t kTableBytes = 512;

}  // namespace

std::optional<VideoCardGamma> VideoCardGamma::fromTagBytes(std::span<const uint8_t> tag) {
    if (tag.size() < kTablesOffset) return std::nullopt;
    // Gamma type 0 is the table form; in the formula form the count fields hold gamma values.
    const uint32_t gammaType = uint32_t(tag[8]) << 24 | uint32_t(tag[9]) << 16 | uint32_t(tag[10]) << 8 | tag[11];
    if (gammaType != 0) return std::nullopt;
    if (readBE16(&tag[12]) != 3 || readBE16(&tag[14]) != 256 || readBE16(&tag[16]) != 2) return std::nullopt;
    if (tag.size() < kTablesOffset + 3 * kTableBytes) return std::nullopt;
    VideoCardGamma gamma;
    for (size_t c = 0; c < 3; ++c)
        for (size_t i = 0; i < 256; ++i) gamma.channels[c][i] = readBE16(&tag[kTablesOffset + c * kTableBytes + 2 * i]);
    return gamma;
}

float VideoCardGamma::lookup(int channel, float value) const {
    // NaN and values outside the table read its ends.
    const float clamped = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    const auto index = size_t(clamped * 255.0f);
    return float(channels[size_t(channel)][index]) / 65535.0f;
}

}  // namespace mv
