#pragma once
// View tags written as four characters ('bcvi'), the first character in the high byte.

namespace mv {

constexpr int fourCharacterTag(const char (&code)[5]) {
    return int(unsigned(static_cast<unsigned char>(code[0])) << 24 | unsigned(static_cast<unsigned char>(code[1])) << 16 |
               unsigned(static_cast<unsigned char>(code[2])) << 8 | unsigned(static_cast<unsigned char>(code[3])));
}

}  // namespace mv
