// Feeds arbitrary bytes to the walk over a JPEG's markers that decides, before any decoder runs,
// what the decoder would hold: it never crashes, keeps the reader's place, and counts coefficients
// only of a JPEG whose first scan it found.
#include "platform/graphics/JpegLayout.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return 0;
    const qint64 place = qint64(size / 2);
    buffer.seek(place);
    const auto layout = mv::readJpegLayout(buffer);
    if (buffer.pos() != place) std::abort();
    if (layout && !layout->scanFound && layout->wholeCoefficientBytes != 0) std::abort();
    (void)mv::jpegTooCostlyToDecode(buffer);
    return 0;
}
