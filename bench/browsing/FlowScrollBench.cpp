// Scrolling the guide flow across the 2,100-colour sample guide (300 pages and the cover), one
// offset step of 6 points per frame: each frame is the layout pass and the 640 x 960-pixel render
// of the 320 x 480-point window. Frame work is the thread's CPU time on one core (the machine may
// be shared); the counters give its median and 99th percentile in milliseconds and how many item
// contents were drawn on the way (each item entering the range once; layout only moves layers).
#include "browsing/MVFlowView.h"
#include "colormodel/CLLibrary.h"
#include "platform/ui/view/Window.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <vector>

namespace {

using namespace mv;

const std::shared_ptr<CLLibrary>& hueCircle() {
    static const std::shared_ptr<CLLibrary> guide = [] {
        const auto home = std::filesystem::temp_directory_path() / "mv-bench-flow-scroll";
        setenv("MYVELTORA_HOME", home.c_str(), 1);
        setenv("MYVELTORA_RESOURCES", MV_BUNDLE_DIR, 1);
        return CLLibrary::veltoraFandeckWithIdentifier("myveltora.hue-circle");
    }();
    return guide;
}

int draws = 0;

class CountingItem : public MVFandeckFlowViewItem {
public:
    void drawContents() override {
        ++draws;
        MVFandeckFlowViewItem::drawContents();
    }
};

// The guide's pages in the carousel's order, the cover first (as the guide browser supplies them).
class GuidePages : public MVFlowViewDataSource {
public:
    explicit GuidePages(std::shared_ptr<CLLibrary> guide) : guide_(std::move(guide)) {
        for (uint32_t p = 0; p < guide_->numberOfPages(); ++p)
            pages_.push_back(std::make_shared<std::vector<std::shared_ptr<UIColor>>>(
                guide_->displayColorsInBookOrderForPageAtIndex(int(p))));
    }
    unsigned numberOfItemsInflowView(MVFlowView&) override { return unsigned(pages_.size() + 1); }
    std::shared_ptr<MVFlowItem> flowViewItemAtIndex(MVFlowView& flow, unsigned index) override {
        auto item = std::dynamic_pointer_cast<MVFandeckFlowViewItem>(flow.dequeueReusableItem());
        if (!item) item = std::make_shared<CountingItem>();
        if (index == 0) item->setImage(guide_->coverImage());
        else item->setColors(pages_[index - 1]);
        return item;
    }

private:
    std::shared_ptr<CLLibrary> guide_;
    std::vector<std::shared_ptr<const std::vector<std::shared_ptr<UIColor>>>> pages_;
};

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void scrollAcross(benchmark::State& state, int layout) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);

    auto source = std::make_shared<GuidePages>(hueCircle());
    auto window = std::make_shared<UIWindow>();
    window->makeKeyAndVisible();
    auto flow = std::make_shared<MVFlowView>(CGRectMake(0, 0, 320, 480));
    window->addSubview(flow);
    flow->setDataSource(source);
    flow->setLayoutType(layout);
    std::vector<double> frames;
    for (auto _ : state) {
        flow->reloadData();
        flow->scrollView()->setContentOffset(CGPointZero);
        flow->layoutIfNeeded();
        draws = 0;
        frames.clear();
        const float end = flow->widthOfContent() - 320;
        for (float x = 0; x <= end; x += 6) {
            double start = threadSeconds();
            flow->scrollView()->setContentOffset(CGPointMake(x, 0));
            flow->layoutIfNeeded();
            QImage frame = window->renderImage(2);
            benchmark::DoNotOptimize(frame.constBits());
            frames.push_back(threadSeconds() - start);
        }
        state.SetIterationTime(std::accumulate(frames.begin(), frames.end(), 0.0));
    }
    std::sort(frames.begin(), frames.end());
    state.counters["frames"] = double(frames.size());
    state.counters["median_ms"] = frames[frames.size() / 2] * 1e3;
    state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)] * 1e3;
    state.counters["item_draws"] = draws;
}

void BM_ScrollCarousel(benchmark::State& state) { scrollAcross(state, MVFlowViewLayoutTypeCarousel); }
void BM_ScrollFan(benchmark::State& state) { scrollAcross(state, MVFlowViewLayoutTypeFan); }
BENCHMARK(BM_ScrollCarousel)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollFan)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
