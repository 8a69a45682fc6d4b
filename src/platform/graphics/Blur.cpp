#include "platform/graphics/Blur.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace mv {

namespace {

// One box pass along rows (horizontal) or columns, over the four channels.
void boxPass(QImage& image, int radius, bool horizontal) {
    const int w = image.width(), h = image.height();
    const int lines = horizontal ? h : w, length = horizontal ? w : h;
    std::vector<uint32_t> line(static_cast<size_t>(length));
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        auto pixel = [&](int i) -> QRgb& {
            return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(l))[i]
                              : reinterpret_cast<QRgb*>(image.scanLine(i))[l];
        };
        for (int i = 0; i < length; ++i) line[size_t(i)] = pixel(i);
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            if (i < 0 || i >= length) return;
            uint32_t p = line[size_t(i)];
            for (int c = 0; c < 4; ++c) sum[c] += sign * int((p >> (8 * c)) & 0xff);
        };
        for (int i = -radius; i <= radius; ++i) add(i, 1);
        for (int i = 0; i < length; ++i) {
            uint32_t out = 0;
            for (int c = 0; c < 4; ++c) out |= uint32_t(std::clamp(sum[c] / window, 0, 255)) << (8 * c);
            pixel(i) = out;
            add(i - radius, -1);
            add(i + radius + 1, 1);
        }
    }
}

}  // namespace

void blurImage(QImage& image, float radius) {
    // Three box passes of this width approximate a gaussian of standard deviation radius / 2.
    int box = int(std::lround(radius / 2));
    if (box < 1) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(image, box, true);
        boxPass(image, box, false);
    }
}

QImage shadowImage(const QImage& shape, const QColor& color, float radius, QPoint& origin) {
    int margin = int(std::ceil(radius * 1.5f)) + 1;
    QImage out(shape.width() + 2 * margin, shape.height() + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.drawImage(margin, margin, shape);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(out.rect(), color);
    }
    blurImage(out, radius);
    origin = QPoint(-margin, -margin);
    return out;
}

}  // namespace mv
