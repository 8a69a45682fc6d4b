/*
 * Builds text in buffers the caller owns and offers small string helpers, without allocating.
 * Every append goes through the same cut-off rule, so long input is shortened and the result stays
 * terminated.
 */
#include "betasdk/TFCrashText.h"

#include <unistd.h>

namespace mv::betasdk {

void TFTextCursor::append(const char* text, size_t n) {
    if (size == 0) return;
    // One byte is kept for the NUL: appending "abcdef" to an empty buffer of 5 gives "abcd".
    for (size_t i = 0; i < n && length + 1 < size; ++i) buffer[length++] = text[i];
    buffer[length] = '\0';
}

void TFTextCursor::append(const char* text) { append(text, tf_text_length(text)); }

void TFTextCursor::appendDecimal(int64_t value) {
    char digits[24];
    size_t n = 0;
    // Work on the magnitude as unsigned so that the smallest value has one too.
    uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[n++] = '-';
    char text[24];
    // The digits were produced lowest first, so -42 is held as "24-" and reversed here.
    for (size_t i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    append(text, n);
}

void TFTextCursor::appendHex(uint64_t value, int digits) {
    char text[16];
    if (digits > 16) digits = 16;
    // Fills from the right with leading zeros; higher digits are dropped, so 0x1234 with 2 digits
    // gives "34".
    for (int i = digits - 1; i >= 0; --i) {
        text[i] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    }
    append(text, size_t(digits));
}

void TFTextCursor::padTo(size_t width) {
    while (length < width && length + 1 < size) buffer[length++] = ' ';
    if (size > 0) buffer[length] = '\0';
}

size_t tf_text_length(const char* text) {
    size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

int tf_text_compare(const char* a, const char* b) {
    size_t i = 0;
    for (; a[i] != '\0' && a[i] == b[i]; ++i) {
    }
    // Tells only equal from different; -1 implies no order.
    return a[i] == b[i] ? 0 : -1;
}

size_t tf_line_length(const char* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n] != '\0' && text[n] != '\n' && text[n] != '\r') ++n;
    return n;
}

const char* tf_last_path_component(const char* path) {
    const char* last = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/') last = p + 1;
    return last;
}

long tf_copy_descriptor(int from, int to) {
    if (from == -1 || to == -1) return -1;
    char buffer[512];
    long result = 0;
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n <= 0) return result;
        // The result is that of the last write, not a total: 1200 bytes go as 512, 512 and 176,
        // and 176 is returned.
        result = ::write(to, buffer, size_t(n));
        if (result != n) return result;
    }
}

}  // namespace mv::betasdk
