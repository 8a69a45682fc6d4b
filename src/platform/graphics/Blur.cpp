#include "platform/graphics/Blur.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace mv {

namespace {

// A plane of coverage values, one byte a pixel.
struct Plane {
    int width, height;
    std::vector<uint8_t> values;
    uint8_t* at(int x, int y) { return values.data() + size_t(y) * size_t(width) + size_t(x); }
};

// One box pass along rows (horizontal) or columns: each value becomes the mean of the 2 * radius + 1
// values around it, those beyond the edge counting as 0.
void boxPass(Plane& plane, int radius, bool horizontal) {
    const int lines = horizontal ? plane.height : plane.width, length = horizontal ? plane.width : plane.height;
    const ptrdiff_t step = horizontal ? 1 : plane.width;
    const int window = 2 * radius + 1;
    std::vector<uint8_t> line(size_t(length) + 2 * size_t(radius) + 1, 0);
    for (int l = 0; l < lines; ++l) {
        uint8_t* first = horizontal ? plane.at(0, l) : plane.at(l, 0);
        // The line with `radius` zeros before it and radius + 1 after, so the window never tests an edge.
        uint8_t* padded = line.data() + radius;
        for (int i = 0; i < length; ++i) padded[i] = first[i * step];
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += padded[i];
        for (int i = 0; i < length; ++i) {
            first[i * step] = uint8_t(sum / window);
            sum += padded[i + radius + 1] - padded[i - radius];
        }
    }
}

}  // namespace

QImage shadowImage(const QImage& shape, const QColor& color, float radius, QPoint& origin) {
    const int margin = int(std::ceil(radius * 1.5f)) + 1;
    const QImage source = shape.format() == QImage::Format_ARGB32_Premultiplied
                              ? shape
                              : shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A shadow is one colour at every pixel; only its coverage varies. Blurring the coverage alone
    // is a quarter of the work of blurring four channels, and the colour is applied once after.
    Plane plane{source.width() + 2 * margin, source.height() + 2 * margin, {}};
    plane.values.assign(size_t(plane.width) * size_t(plane.height), 0);
    for (int y = 0; y < source.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        uint8_t* target = plane.at(margin, y + margin);
        for (int x = 0; x < source.width(); ++x) target[x] = uint8_t(qAlpha(row[x]));
    }
    // Three box passes of this width approximate a gaussian of standard deviation radius / 2.
    if (const int box = int(std::lround(radius / 2)); box >= 1)
        for (int pass = 0; pass < 3; ++pass) {
            boxPass(plane, box, true);
            boxPass(plane, box, false);
        }
    QImage out(plane.width, plane.height, QImage::Format_ARGB32_Premultiplied);
    const QRgb tint = color.rgba();
    const int alpha = qAlpha(tint);
    // The premultiplied pixel for each coverage, made once.
    QRgb byCoverage[256];
    for (int c = 0; c < 256; ++c) {
        const int a = (alpha * c + 127) / 255;
        byCoverage[c] = qRgba((qRed(tint) * a + 127) / 255, (qGreen(tint) * a + 127) / 255, (qBlue(tint) * a + 127) / 255, a);
    }
    for (int y = 0; y < plane.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        const uint8_t* coverage = plane.at(0, y);
        for (int x = 0; x < plane.width; ++x) row[x] = byCoverage[coverage[x]];
    }
    origin = QPoint(-margin, -margin);
    return out;
}

}  // namespace mv
