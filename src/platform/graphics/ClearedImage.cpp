/*
 * Takes the pixel memory from calloc and hands it to a QImage, whose cleanup function frees it
 * once the last image sharing it goes.
 */
#include "platform/graphics/ClearedImage.h"

#include <cstdlib>

namespace mv {

QImage clearedImage(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    const qsizetype bytesPerLine = qsizetype(width) * 4;
    void* bits = std::calloc(size_t(height), size_t(bytesPerLine));
    if (!bits) return {};
    return QImage(static_cast<uchar*>(bits), width, height, bytesPerLine, QImage::Format_ARGB32_Premultiplied,
                  [](void* bits) { std::free(bits); }, bits);
}

}  // namespace mv
