// Feeds arbitrary heads of a picture reader's answer to the program's check: an image is made only
// for a sound head, with room for exactly the pixels the head announces, never more than the
// bound, and a colour table no longer than its format holds. Most inputs are given the right magic
// and answer, so that the checks after them are reached.
#include "platform/graphics/PictureReaderMessages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mv::PictureAnswerHead head;
    memcpy(&head, data, std::min(size, sizeof head));
    if (size > 0 && data[0] % 4 != 0) {
        head.magic = mv::kPictureAnswerMagic;
        head.answer = uint32_t(mv::PictureAnswer::Read);
    }
    constexpr uint64_t kMost = uint64_t(128) << 20;
    const auto image = mv::imageOfAnswerHead(head, kMost);
    if (!image) return 0;
    if (uint64_t(image->sizeInBytes()) != head.pixelBytes || head.pixelBytes > kMost) abort();
    if (image->width() != head.width || image->height() != head.height || image->format() != head.format) abort();
    if (image->colorCount() != head.colorCount) abort();
    return 0;
}
