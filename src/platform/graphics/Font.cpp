#include "platform/graphics/Font.h"

#include "platform/foundation/Paths.h"
#include "platform/graphics/Context.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QTextLayout>

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

namespace mv {

namespace {

// The family of the bundle's font, registered with Qt once. Liberation Sans has Helvetica's
// widths, for which the screens' labels were laid out.
QString systemFamily() {
    static QString family = [] {
        QString found = "Liberation Sans";
        for (const char* file : {"fonts/LiberationSans-Regular.ttf", "fonts/LiberationSans-Bold.ttf"}) {
            auto path = pathForResource(file, "");
            if (path.empty()) continue;
            int id = QFontDatabase::addApplicationFont(QString::fromStdString(path.string()));
            if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
                found = QFontDatabase::applicationFontFamilies(id).front();
        }
        return found;
    }();
    return family;
}

// A device of 72 dots per inch, on which a font of n points is n units.
QPaintDevice* pointDevice() {
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        setPointResolution(image);
        return image;
    }();
    return &device;
}

// The font for drawing on the painter's device. Pages (printers, PDF) are drawn a painter unit
// per point at their own resolution (1200 dots per inch), where Qt would make a font of n points
// n / 72 inches in device pixels and then scale it again: there the size is given in painter
// units, so text prints at the size the 72-dpi measures gave.
QFont deviceFont(const QFont& font, const QPainter& painter) {
    QFont scaled = font;
    if (const auto* page = dynamic_cast<const QPagedPaintDevice*>(painter.device()); page && page->logicalDpiY() != 72)
        scaled.setPointSizeF(font.pointSizeF() * 72.0 / page->logicalDpiY());
    return scaled;
}

QString qText(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

Qt::TextElideMode elideMode(UILineBreakMode mode) {
    switch (mode) {
    case UILineBreakMode::HeadTruncation: return Qt::ElideLeft;
    case UILineBreakMode::MiddleTruncation: return Qt::ElideMiddle;
    case UILineBreakMode::TailTruncation: return Qt::ElideRight;
    default: return Qt::ElideNone;
    }
}

// The line as shown in `width` by the mode: elided for truncation, whole otherwise (clipped).
QString fitLine(const QString& text, const QFontMetricsF& metrics, float width, UILineBreakMode mode) {
    Qt::TextElideMode elide = elideMode(mode);
    if (elide == Qt::ElideNone || metrics.horizontalAdvance(text) <= width) return text;
    return metrics.elidedText(text, elide, width);
}

float shrunkSize(const QString& text, const UIFont& font, float minFontSize, float width) {
    float size = font.pointSize();
    while (size > minFontSize &&
           QFontMetricsF(font.fontWithSize(size)->qFont(), pointDevice()).horizontalAdvance(text) > width)
        size = std::max(minFontSize, size - 1);
    return size;
}

// A text wrapped in `width`, its lines a line height of the font apart: measured and drawn alike.
// The painter's own layout would space the lines by its device's rounded metrics (at twice the
// scale, 16.5 points for a line of 15.6), so text drawn in a box measured here lost its last line.
// Laid out on `device` (the 72-dpi device, or a page with the font of deviceFont).
std::unique_ptr<QTextLayout> wrappedText(const QString& text, const QFont& font, QPaintDevice* device, float width,
                                         UILineBreakMode mode, Qt::Alignment alignment) {
    QString lines = text;
    lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
    auto layout = std::make_unique<QTextLayout>(lines, font, device);
    QTextOption option(alignment);
    // Word wrap breaks a word inside only where it alone is longer than the line.
    option.setWrapMode(mode == UILineBreakMode::WordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WrapAnywhere);
    layout->setTextOption(option);
    const qreal lineHeight = QFontMetricsF(font, device).height();
    layout->beginLayout();
    for (qreal y = 0;; y += lineHeight) {
        QTextLine line = layout->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
    }
    layout->endLayout();
    return layout;
}

// How many whole lines of `lineHeight` a box of `height` shows: at least one.
int wholeLines(int lines, float height, float lineHeight) {
    return std::min(lines, std::max(1, int(std::floor(height / lineHeight + 1e-3f))));
}

QPainter* currentPainter() {
    CGContext* context = UIGraphicsGetCurrentContext();
    return context ? &context->painter() : nullptr;
}

}  // namespace

// Fontconfig loads its configuration once per process, whichever thread asks first; Qt's font
// database then finds it loaded.
void prepareFontsInBackground() {
    std::thread([] { FcInit(); }).detach();
}

std::shared_ptr<UIFont> UIFont::systemFontOfSize(float size) { return std::make_shared<UIFont>(size, false); }
std::shared_ptr<UIFont> UIFont::boldSystemFontOfSize(float size) { return std::make_shared<UIFont>(size, true); }
std::shared_ptr<UIFont> UIFont::fontWithSize(float size) const { return std::make_shared<UIFont>(size, bold_); }

QFont UIFont::qFont() const {
    QFont font(systemFamily());
    font.setPointSizeF(size_ > 0 ? size_ : 1);
    font.setBold(bold_);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

float UIFont::ascender() const { return float(QFontMetricsF(qFont(), pointDevice()).ascent()); }
float UIFont::descender() const { return -float(QFontMetricsF(qFont(), pointDevice()).descent()); }
float UIFont::lineHeight() const { return float(QFontMetricsF(qFont(), pointDevice()).height()); }

CGSize sizeWithFont(const std::string& text, const UIFont& font) {
    QFontMetricsF metrics(font.qFont(), pointDevice());
    return {std::ceil(float(metrics.horizontalAdvance(qText(text)))), std::ceil(float(metrics.height()))};
}

CGSize sizeWithFont(const std::string& text, const UIFont& font, CGSize constrained, UILineBreakMode mode) {
    QFontMetricsF metrics(font.qFont(), pointDevice());
    QString q = qText(text);
    if (mode != UILineBreakMode::WordWrap && mode != UILineBreakMode::CharacterWrap) {
        QString line = fitLine(q, metrics, constrained.width, mode);
        return {std::ceil(std::min(float(metrics.horizontalAdvance(line)), constrained.width)),
                std::ceil(std::min(float(metrics.height()), constrained.height))};
    }
    auto layout = wrappedText(q, font.qFont(), pointDevice(), constrained.width, mode, Qt::AlignLeft);
    // Whole lines only, up to the height allowed.
    const int lines = wholeLines(layout->lineCount(), constrained.height, float(metrics.height()));
    qreal width = 0;
    for (int i = 0; i < lines; ++i) width = std::max(width, layout->lineAt(i).naturalTextWidth());
    return {std::ceil(std::min(float(width), constrained.width)), std::ceil(float(lines * metrics.height()))};
}

CGSize sizeWithFont(const std::string& text, const UIFont& font, float minFontSize, float* actualFontSize, float width,
                    UILineBreakMode mode) {
    QString q = qText(text);
    float size = minFontSize > 0 ? shrunkSize(q, font, minFontSize, width) : font.pointSize();
    if (actualFontSize) *actualFontSize = size;
    QFontMetricsF metrics(font.fontWithSize(size)->qFont(), pointDevice());
    QString line = fitLine(q, metrics, width, mode);
    return {std::ceil(std::min(float(metrics.horizontalAdvance(line)), width)), std::ceil(float(metrics.height()))};
}

CGSize drawAtPoint(const std::string& text, CGPoint point, const UIFont& font) {
    CGSize size = sizeWithFont(text, font);
    QPainter* painter = currentPainter();
    if (!painter) return size;
    QFontMetricsF metrics(font.qFont(), pointDevice());
    painter->setFont(deviceFont(font.qFont(), *painter));
    painter->setPen(UIGraphicsGetCurrentContext()->fillColor());
    painter->drawText(QPointF(point.x, point.y + metrics.ascent()), qText(text));
    return size;
}

CGSize drawAtPoint(const std::string& text, CGPoint point, float width, const UIFont& font, float minFontSize,
                   float* actualFontSize, UILineBreakMode mode, UIBaselineAdjustment adjustment) {
    QString q = qText(text);
    float size = minFontSize > 0 ? shrunkSize(q, font, minFontSize, width) : font.pointSize();
    if (actualFontSize) *actualFontSize = size;
    auto used = font.fontWithSize(size);
    QFontMetricsF metrics(used->qFont(), pointDevice()), full(font.qFont(), pointDevice());
    QString line = fitLine(q, metrics, width, mode);
    CGSize drawn{std::ceil(std::min(float(metrics.horizontalAdvance(line)), width)), std::ceil(float(metrics.height()))};
    QPainter* painter = currentPainter();
    if (!painter) return drawn;
    // The smaller font sits on the original baseline, or centred on the original line.
    double baseline = point.y + full.ascent();
    if (adjustment == UIBaselineAdjustment::AlignCenters)
        baseline = point.y + full.height() / 2 + (metrics.ascent() - metrics.descent()) / 2;
    else if (adjustment == UIBaselineAdjustment::None)
        baseline = point.y + metrics.ascent();
    painter->save();
    painter->setClipRect(QRectF(point.x, point.y, width, full.height()), Qt::IntersectClip);
    painter->setFont(deviceFont(used->qFont(), *painter));
    painter->setPen(UIGraphicsGetCurrentContext()->fillColor());
    painter->drawText(QPointF(point.x, baseline), line);
    painter->restore();
    return drawn;
}

CGSize drawInRect(const std::string& text, CGRect rect, const UIFont& font, UILineBreakMode mode,
                  UITextAlignment alignment) {
    CGSize size = sizeWithFont(text, font, rect.size, mode);
    QPainter* painter = currentPainter();
    if (!painter) return size;
    QFontMetricsF metrics(font.qFont(), pointDevice());
    int align = alignment == UITextAlignment::Center ? Qt::AlignHCenter
                : alignment == UITextAlignment::Right ? Qt::AlignRight
                                                      : Qt::AlignLeft;
    QRectF target(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    painter->save();
    painter->setClipRect(target, Qt::IntersectClip);
    painter->setFont(deviceFont(font.qFont(), *painter));
    painter->setPen(UIGraphicsGetCurrentContext()->fillColor());
    QString q = qText(text);
    if (mode == UILineBreakMode::WordWrap || mode == UILineBreakMode::CharacterWrap) {
        // On a page, laid out at the page's resolution with the font drawn there (deviceFont).
        const bool page = dynamic_cast<const QPagedPaintDevice*>(painter->device()) != nullptr;
        const QFont shown = page ? deviceFont(font.qFont(), *painter) : font.qFont();
        QPaintDevice* device = page ? painter->device() : pointDevice();
        auto layout = wrappedText(q, shown, device, rect.size.width, mode, Qt::Alignment(align));
        const int lines = wholeLines(layout->lineCount(), rect.size.height, float(QFontMetricsF(shown, device).height()));
        for (int i = 0; i < lines; ++i) layout->lineAt(i).draw(painter, target.topLeft());
    } else {
        painter->drawText(target, align | Qt::AlignTop, fitLine(q, metrics, rect.size.width, mode));
    }
    painter->restore();
    return size;
}

}  // namespace mv
