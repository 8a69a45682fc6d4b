#include "platform/graphics/ReducedImageFile.h"

#include "platform/graphics/ColorSpace.h"

#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace mv {

namespace {

// Megabytes one decoded picture may take, and the pictures that are too large to read at all
// (decoders work on the full-size picture before reducing it).
constexpr int kAllocationLimitMB = 128;
constexpr qint64 kLargestPixelCount = 64LL * 1000 * 1000;

}  // namespace

std::shared_ptr<UIImage> reducedImageWithContentsOfFile(const std::filesystem::path& path, double shorterSide) {
    QImageReader reader(QString::fromStdString(path.string()));
    reader.setAllocationLimit(kAllocationLimitMB);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > kLargestPixelCount) return nullptr;
    const double shorter = std::min(size.width(), size.height());
    if (shorterSide > 0 && shorter > shorterSide) {
        const double f = shorterSide / shorter;
        reader.setScaledSize(QSize(std::max(1, int(std::lround(size.width() * f))), std::max(1, int(std::lround(size.height() * f)))));
    }
    QImage pixels = reader.read();
    if (pixels.isNull()) return nullptr;
    return UIImage::imageWithCGImage(CGImage::create(std::move(pixels), CGColorSpace::deviceRGB()));
}

}  // namespace mv
