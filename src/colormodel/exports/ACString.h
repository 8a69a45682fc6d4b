#pragma once
// The swatch-exchange library's reference-counted string. What a function whose name holds
// Create or Copy returns belongs to the caller, who releases it.

#include <QString>

#include <cstdint>

namespace mv {

enum ACStringEncoding {
    kACStringEncodingUTF8,
    kACStringEncodingUTF16,  // 16-bit units in the machine's byte order
};

struct ACString {
    int32_t refCount = 1;
    QString text;
};

// Null when the zero-terminated text is not valid in the encoding (for UTF-16, `text` points at
// 16-bit units ended by a zero unit).
ACString* ACStringCreateWithCString(const char* text, ACStringEncoding encoding);
ACString* ACStringCreateCopy(const ACString* string);
void ACStringRelease(ACString* string);
// A zero-filled buffer of the text in the encoding, sized for the encoding's longest form of the
// text plus 4 bytes (so it always ends in zeros); the caller frees it with free(). Null when the
// text cannot be converted (a lone surrogate has no UTF-8 form).
char* ACStringCopyCString(const ACString* string, ACStringEncoding encoding);
// The length in UTF-16 units.
int64_t ACStringGetLength(const ACString* string);

}  // namespace mv
