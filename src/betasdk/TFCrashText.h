#pragma once
// Text building for the crash path: no allocation, no locale, no lock, only fixed buffers given
// by the caller. Every writer stops at the buffer's end (keeping room for the terminating zero)
// instead of running past it.

#include <cstddef>
#include <cstdint>

namespace mv::betasdk {

// A cursor over a fixed, zero-terminated text buffer.
struct TFTextCursor {
    char* buffer;
    size_t size;
    size_t length = 0;

    TFTextCursor(char* b, size_t s) : buffer(b), size(s) {
        if (size > 0) buffer[0] = '\0';
    }
    void append(const char* text);
    void append(const char* text, size_t n);
    void appendDecimal(int64_t value);
    void appendHex(uint64_t value, int digits);  // lower case, exactly `digits` digits
    void padTo(size_t width);                    // spaces; a longer text stays as it is
};

size_t tf_text_length(const char* text);
// 0 when equal, -1 otherwise.
int tf_text_compare(const char* a, const char* b);
// Length up to the first zero byte, line feed or carriage return.
size_t tf_line_length(const char* text, size_t limit);
// The part after the last "/".
const char* tf_last_path_component(const char* path);
// Copies everything from `from`'s current position to `to` in 512-byte pieces: the last write's
// result, 0 when the source is empty, -1 when either descriptor is -1.
long tf_copy_descriptor(int from, int to);

// Address text width: 16 digits where addresses are 64 bits wide, 8 on 32-bit builds.
inline constexpr int kTFAddressDigits = sizeof(void*) == 8 ? 16 : 8;

}  // namespace mv::betasdk
