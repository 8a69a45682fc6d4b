// Frames per second of the one renderer: the 320 x 480-point window at scale 2 (640 x 960
// pixels) with 300 layers, half of them turned in 3-D under a perspective, on one core. The rate
// counts frames per second of the process's CPU time, as the machine may be shared.
#include "platform/graphics/LayerRenderer.h"
#include "platform/ui/view/Window.h"


#include <benchmark/benchmark.h>

#include <cmath>

namespace {

std::shared_ptr<mv::UIWindow> busyWindow() {
    using namespace mv;
    auto window = std::make_shared<UIWindow>();
    window->setBackgroundColor(UIColor::whiteColor());
    window->makeKeyAndVisible();
    CATransform3D perspective = CATransform3DIdentity;
    perspective.m34 = -1.0f / 500;
    window->layer()->setSublayerTransform(perspective);
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    for (int i = 0; i < 300; ++i) {
        auto layer = CALayer::layer();
        float x = float((i * 37) % 280), y = float((i * 53) % 440);
        layer->setFrame(CGRectMake(x, y, 40, 40));
        layer->setBackgroundColor(CGColor::rgb(float(i % 7) / 7, float(i % 5) / 5, float(i % 3) / 3, 1));
        layer->setCornerRadius(float(i % 4) * 3);
        if (i % 2 == 0) layer->setTransform(CATransform3DMakeRotation(0.2f + float(i % 9) * 0.1f, 0, 1, 0));
        window->layer()->addSublayer(layer);
    }
    CATransaction::commit();
    return window;
}

void BM_RenderWindow(benchmark::State& state) {
    auto window = busyWindow();
    for (auto _ : state) {
        QImage frame = window->renderImage(2);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderWindow)->Unit(benchmark::kMillisecond);

}  // namespace
