// Feeds arbitrary heads of a picture reader's answer to the program's check: an image is made only
// for a sound head of the picture asked, at the size asked (its sides swapped when it was turned a
// quarter), in a format its decoder yields, with room for exactly the pixels the head announces,
// never more than the bound, and a colour table its format holds; the pixels that follow (the
// input's rest) are then checked for colours missing from the table. Most inputs are given the
// right magic and answer and asked their own size, so that the checks after them are reached.
#include "platform/graphics/PictureReaderMessages.h"

#include <QImageIOHandler>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mv::PictureAnswerHead head;
    memcpy(&head, data, std::min(size, sizeof head));
    const uint8_t choice = size > 0 ? data[0] : 0;
    if (choice % 4 != 0) {
        head.magic = mv::kPictureAnswerMagic;
        head.answer = uint32_t(mv::PictureAnswer::Read);
    }
    constexpr uint64_t kMost = uint64_t(128) << 20;
    mv::AskedPicture asked{mv::PictureFormat(choice / 4 % 5), QSize(head.width, head.height), choice / 32 % 2 != 0, kMost};
    if (choice / 64 == 1) asked.size = asked.size.transposed();
    const auto image = mv::imageOfAnswerHead(head, asked);
    if (!image) return 0;
    if (uint64_t(image->sizeInBytes()) != head.pixelBytes || head.pixelBytes > kMost) abort();
    if (image->width() != head.width || image->height() != head.height || image->format() != head.format) abort();
    const bool quarter = asked.turned && (head.transformation & QImageIOHandler::TransformationRotate90);
    if (image->size() != (quarter ? asked.size.transposed() : asked.size)) abort();
    if (!mv::decoderYields(asked.format, image->format())) abort();
    if (image->colorCount() != head.colorCount) abort();
    QImage pixels = *image;
    const size_t rest = size > sizeof head ? size - sizeof head : 0;
    if (rest > 0) memcpy(pixels.bits(), data + sizeof head, std::min<size_t>(rest, size_t(pixels.sizeInBytes())));
    const int most = mv::mostColorIndexUsed(pixels);
    if (most >= (pixels.colorCount() > 0 ? 1 << pixels.depth() : 0) || mv::colorsCoverPixels(pixels) != (most < pixels.colorCount()))
        abort();
    return 0;
}
