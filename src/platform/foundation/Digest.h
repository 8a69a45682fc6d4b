#pragma once
// Message digests where nothing more particular is asked for, and their hexadecimal text.

#include <array>
#include <span>
#include <string>

#include "platform/foundation/Value.h"

namespace mv {

std::array<uint8_t, 16> md5Digest(std::span<const uint8_t> bytes);
std::array<uint8_t, 20> sha1Digest(std::span<const uint8_t> bytes);
// Lower-case, two digits a byte.
std::string hexString(std::span<const uint8_t> bytes);

}  // namespace mv
