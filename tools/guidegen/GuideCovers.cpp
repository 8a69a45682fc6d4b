/*
 * Paints a guide's cover and returns it as the bytes of a PDF or PNG file built in memory.
 * coverPDF and coverPNG only prepare a surface; paintCover does the drawing and takes its layout
 * and type sizes from the area it is given, so one design serves all formats. loadCoverFont has to
 * run first, or the text may fall back to another font.
 */
#include "GuideCovers.h"

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace mv::guidegen {

namespace {

constexpr QSizeF kVertical(180, 540), kHorizontal(540, 180);  // points
constexpr int kStripes = 28;
constexpr const char* kFamily = "Liberation Sans";

// A fan of stripes in colours taken evenly through the guide, and its name on a dark band.
void paintCover(QPainter& painter, const QRectF& area, const Guide& guide) {
    painter.fillRect(area, QColor(38, 38, 40));
    // The layout follows the shape of the area, with no flag to keep in step; a square would count
    // as vertical.
    const bool horizontal = area.width() > area.height();
    const QRectF fan = horizontal ? QRectF(area.left(), area.top(), area.width(), area.height() * 0.62)
                                  : QRectF(area.left(), area.top(), area.width(), area.height() * 0.72);
    const size_t count = guide.colours.size();
    for (int i = 0; i < kStripes && count > 0; ++i) {
        // Multiplying before dividing spreads the stripes over the whole guide: 56 colours give 0,
        // 2, 4 up to 54, while 10 colours repeat and end at index 9. An empty guide skips the loop
        // and keeps the dark ground.
        const GuideColour& c = guide.colours[size_t(i) * count / kStripes];
        const QColor colour(int(c.rgb[0]), int(c.rgb[1]), int(c.rgb[2]));
        const QRectF stripe = horizontal ? QRectF(fan.left() + fan.width() * i / kStripes, fan.top(),
                                                  fan.width() / kStripes + 0.5, fan.height())
                                         : QRectF(fan.left(), fan.top() + fan.height() * i / kStripes, fan.width(),
                                                  fan.height() / kStripes + 0.5);
        painter.fillRect(stripe, colour);
    }
    const QRectF band(area.left(), fan.bottom(), area.width(), area.bottom() - fan.bottom());
    QFont title(kFamily);
    // Sizes are fractions of the band: a horizontal cover 180 high has a band of 68.4 and a title
    // of 20 pixels. At double size the type grows with it.
    title.setPixelSize(int(band.height() * (horizontal ? 0.30 : 0.16)));
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    // The title keeps to the upper 65 percent of the band and the brand line starts at that mark,
    // so a wrapped name has its own space.
    painter.drawText(band.adjusted(10, 6, -10, -band.height() * 0.35), Qt::AlignCenter | Qt::TextWordWrap,
                     QString::fromStdString(guide.name));
    QFont brand(kFamily);
    brand.setPixelSize(int(band.height() * (horizontal ? 0.14 : 0.08)));
    painter.setFont(brand);
    painter.setPen(QColor(200, 200, 200));
    painter.drawText(band.adjusted(10, band.height() * 0.65, -10, -4), Qt::AlignCenter, "myVELTORA");
}

std::vector<uint8_t> bytesOf(const QByteArray& array) {
    return std::vector<uint8_t>(array.begin(), array.end());
}

}  // namespace

bool loadCoverFont(const std::filesystem::path& fontsFolder, std::string& error) {
    for (const char* file : {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"}) {
        const std::filesystem::path path = fontsFolder / file;
        // Qt answers -1 for a font it cannot load, and ids from 0 upwards otherwise.
        if (QFontDatabase::addApplicationFont(QString::fromStdString(path.string())) < 0) {
            error = "cannot load the covers' font " + path.string();
            return false;
        }
    }
    return true;
}

std::vector<uint8_t> coverPDF(const Guide& guide, bool horizontal) {
    QByteArray pdf;
    {
        // The inner block ends the painter first, then the writer, then the buffer. The document
        // is finished only by that, so the bytes must not be read before the block closes.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        const QSizeF size = horizontal ? kHorizontal : kVertical;
        writer.setPageSize(QPageSize(size, QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dots per inch one device pixel is one point, so the area in points and the pixel
        // sizes of the fonts agree.
        writer.setResolution(72);
        writer.setTitle(QString::fromStdString(guide.name));
        writer.setCreator("myVELTORA guide generator");
        QPainter painter(&writer);
        paintCover(painter, QRectF(QPointF(0, 0), size), guide);
    }
    return bytesOf(pdf);
}

std::vector<uint8_t> coverPNG(const Guide& guide) {
    // Twice the size in points, 1080 by 360 pixels. A new QImage has undefined content; paintCover
    // fills the whole area before anything else.
    QImage image(int(kHorizontal.width() * 2), int(kHorizontal.height() * 2), QImage::Format_ARGB32);
    {
        // The painter lives in its own block so that it has let go of the image before the image
        // is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        paintCover(painter, QRectF(image.rect()), guide);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytesOf(png);
}

}  // namespace mv::guidegen
