#include "UITestSupport.h"

#include "platform/graphics/LayerRenderer.h"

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
    Clock::setCurrent(nullptr);
}

void UITest::step(double seconds) {
    clock->advance(seconds);
    turn();
}

void UITest::turn() {
    // Work queued by this turn's work (a completion that starts another animation) runs too.
    RunLoop& loop = RunLoop::main();
    for (int i = 0; i < 20; ++i) {
        loop.runOnceBeforeDate(Clock::current().now());
        auto next = loop.nextTimerDate();
        if (!next || *next > Clock::current().now()) break;
    }
}

QColor pixelAt(const QImage& image, CGPoint point, float scale) {
    int x = int(std::floor(point.x * scale)), y = int(std::floor(point.y * scale));
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return QColor();
    return QColor::fromRgba(image.pixel(x, y));
}

QImage renderView(UIView& view, float scale) { return renderLayerToImage(*view.layer(), scale); }

bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

}  // namespace mv::test
