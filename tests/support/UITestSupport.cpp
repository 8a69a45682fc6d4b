/*
 * Runs view tests on controlled time and looks at what they draw. The fixture installs a clock
 * that starts at 1000, and each step advances it before draining the main run loop up to the new
 * time. The free helpers convert between points and pixels to send wheel events or read rendered
 * images, and walk a view tree for text that doesn't fit.
 */
#include "UITestSupport.h"

#include "platform/graphics/Context.h"
#include "platform/graphics/LayerRenderer.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/view/WindowHost.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>

namespace mv::test {

void UITest::SetUp() {
    clock = std::make_shared<SteppedClock>(Date{1000});
    Clock::setCurrent(clock);
}

void UITest::TearDown() {
    // Let pending completions run while their objects still exist.
    turn();
    // Comes after the last turn, which still reads the time from the stepped clock.
    Clock::setCurrent(nullptr);
}

// The clock jumps the whole interval before anything fires: after step(1) from 1000, work due at
// 1000.2 runs with the clock reading 1001.
void UITest::step(double seconds) {
    clock->advance(seconds);
    turn();
}

void UITest::turn() {
    // Work queued by this turn's work (a completion that starts another animation) runs too.
    RunLoop& loop = RunLoop::main();
    // Stops early once no timer is due at the current time. The cap of 20 passes keeps work that
    // reschedules itself without delay from hanging the test.
    for (int i = 0; i < 20; ++i) {
        loop.runOnceBeforeDate(Clock::current().now());
        auto next = loop.nextTimerDate();
        if (!next || *next > Clock::current().now()) break;
    }
}

void sendWheel(UIWindow& window, CGPoint at, QPoint pixels, QPoint angle, Qt::KeyboardModifiers modifiers,
               Qt::ScrollPhase phase) {
    auto* host = static_cast<WindowHost*>(window.hostWindow());
    const QRectF picture = host->pictureRect();
    const CGRect shown = WindowHost::shownBounds(window);
    const double scale = host->pixelsPerPoint();
    // With the picture at x 10, a shown origin of 0 and 2 pixels per point, x 30 lands at 10 + 30
    // * 2 = 70.
    const QPointF position(picture.x() + (at.x - shown.origin.x) * scale, picture.y() + (at.y - shown.origin.y) * scale);
    QWheelEvent event(position, position, pixels, angle, Qt::NoButton, modifiers, phase, false);
    QCoreApplication::sendEvent(host, &event);
}

QColor pixelAt(const QImage& image, CGPoint point, float scale) {
    // Rounds down rather than towards zero, so -0.25 at scale 2 becomes -1 and is rejected instead
    // of reading column 0.
    int x = int(std::floor(point.x * scale)), y = int(std::floor(point.y * scale));
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return QColor();
    return QColor::fromRgba(image.pixel(x, y));
}

QImage renderView(UIView& view, float scale) { return renderLayerToImage(*view.layer(), scale); }

namespace {

// The width of one line of text as the platform draws it: a font of n points is n units.
float lineWidth(const std::string& text, const UIFont& font) {
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        setPointResolution(image);
        return image;
    }();
    return float(QFontMetricsF(font.qFont(), &device).horizontalAdvance(QString::fromStdString(text)));
}

void collectCutLabels(UIView& view, UIView& root, std::vector<std::string>& cut) {
    // Returns before the recursion, so everything below a hidden or nearly transparent view is
    // skipped too.
    if (view.isHidden() || view.alpha() <= 0.01f) return;
    auto* label = dynamic_cast<UILabel*>(&view);
    if (label && label->numberOfLines() == 1 && !label->text().empty() && label->font()) {
        const CGRect b = label->bounds();
        auto font = label->font();
        // A label that may shrink counts as cut only if its smallest size doesn't fit: 17 points
        // with a minimum of 12 is measured at 12, while 10 points stays 10.
        if (label->adjustsFontSizeToFitWidth() && label->minimumFontSize() > 0)
            font = font->fontWithSize(std::min(font->pointSize(), label->minimumFontSize()));
        const float needs = lineWidth(label->text(), *font);
        const CGRect text = label->convertRectToView(label->textRectForBounds(b), &root);
        const CGRect area = root.bounds();
        if (needs > b.size.width + 0.01f)
            cut.push_back(label->text() + ": needs " + std::to_string(needs) + " of " + std::to_string(b.size.width));
        else if (text.origin.x < area.origin.x - 0.5f || CGRectGetMaxX(text) > CGRectGetMaxX(area) + 0.5f)
            cut.push_back(label->text() + ": beyond the edge, from " + std::to_string(text.origin.x) + " to " +
                          std::to_string(CGRectGetMaxX(text)));
    }
    for (const auto& child : view.subviews()) collectCutLabels(*child, root, cut);
}

}  // namespace

std::vector<std::string> cutLabels(UIView& root) {
    std::vector<std::string> cut;
    collectCutLabels(root, root, cut);
    return cut;
}

bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

}  // namespace mv::test
