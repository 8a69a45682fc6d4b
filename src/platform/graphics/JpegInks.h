#pragma once
// A CMYK JPEG's inks are read with libjpeg, in the module "jpeginks" (platform/foundation/Module.h),
// so that the program maps libjpeg only when a picture's reader needs it, not at start-up.
#include <QIODevice>
#include <QImage>
#include <QSize>

#include <cstdint>

namespace mv {

class JpegInksModule {
public:
    // The inks of the four-channel JPEG on `device`, 4 bytes a pixel in a Format_RGB32 image, read
    // at the eighth, quarter or half of its size that is still at least `scaledSize`, as Qt's
    // decoder reads a JPEG; null when libjpeg refuses the picture, it has not four channels, or
    // it would be larger than `mostBytes`.
    virtual QImage readInks(QIODevice& device, QSize scaledSize, uint64_t mostBytes) = 0;

protected:
    ~JpegInksModule() = default;
};

}  // namespace mv
