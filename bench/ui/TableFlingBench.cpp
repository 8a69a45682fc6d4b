// A plain table of 1,000 rows flung by a finger from the top to the bottom, frame by frame at
// 60 Hz on a stepped clock: each frame is the scroll view's motion step with the rows placed
// again (cells reused as they leave the screen), then the 640 x 960-pixel render of the
// 320 x 480-point window. Frame work is the thread's CPU time on one core (the machine may be
// shared). The counters give the table's part of a frame (motion and rows) and the whole frame
// with the render, median and 99th percentile in milliseconds, the frames, the flings it took and
// the cells made.
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/scroll/TableView.h"
#include "platform/ui/scroll/TableViewCell.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/view/Window.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace {

using namespace mv;

constexpr double kFrame = 1.0 / 60;

class Rows : public UITableViewDataSource {
public:
    int64_t numberOfRowsInSection(UITableView&, int64_t) override { return 1000; }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, IndexPath path) override {
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "row");
            ++made;
        }
        cell->textLabel()->setText("Row " + std::to_string(path.row()));
        return cell;
    }
    int made = 0;
};

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double percentile(std::vector<double> values, int p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * size_t(p) / 100)] * 1e3;
}

void BM_FlingTableEndToEnd(benchmark::State& state) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);

    auto clock = std::make_shared<SteppedClock>(Date{1000});
    Clock::setCurrent(clock);
    auto rows = std::make_shared<Rows>();
    auto window = std::make_shared<UIWindow>();
    window->makeKeyAndVisible();
    auto table = std::make_shared<UITableView>(CGRectMake(0, 20, 320, 460));
    table->setDataSource(rows);
    window->addSubview(table);

    std::vector<double> tableWork, frameWork;
    int flings = 0;
    // One frame: time moves on a frame (the motion runs), the rows are laid out, the window drawn.
    auto frame = [&](const std::function<void()>& input) {
        const double start = threadSeconds();
        if (input) input();
        clock->advance(kFrame);
        RunLoop::main().runOnceBeforeDate(clock->now());
        table->layoutIfNeeded();
        const double placed = threadSeconds();
        QImage picture = window->renderImage(2);
        benchmark::DoNotOptimize(picture.constBits());
        tableWork.push_back(placed - start);
        frameWork.push_back(threadSeconds() - start);
    };
    for (auto _ : state) {
        table->reloadData();
        table->setContentOffset(CGPointZero);
        tableWork.clear();
        frameWork.clear();
        flings = 0;
        const float bottom = table->contentSize().height - table->bounds().size.height;
        while (table->contentOffset().y < bottom - 0.5f && flings < 100) {
            // A finger swept up 300 points in three frames and lifted: about 6,000 points a second.
            ++flings;
            frame([&] { window->injectTouch(0, UITouchPhase::Began, {160, 420}); });
            for (int i = 1; i <= 3; ++i) frame([&] { window->injectTouch(0, UITouchPhase::Moved, {160, 420 - 100.0f * float(i)}); });
            frame([&] { window->injectTouch(0, UITouchPhase::Ended, {160, 120}); });
            while (table->isDecelerating()) frame(nullptr);
        }
        state.SetIterationTime(std::accumulate(frameWork.begin(), frameWork.end(), 0.0));
    }
    state.counters["frames"] = double(frameWork.size());
    state.counters["flings"] = flings;
    state.counters["cells_made"] = rows->made;
    state.counters["table_median_ms"] = percentile(tableWork, 50);
    state.counters["table_p99_ms"] = percentile(tableWork, 99);
    state.counters["frame_median_ms"] = percentile(frameWork, 50);
    state.counters["frame_p99_ms"] = percentile(frameWork, 99);
    Clock::setCurrent(nullptr);
}
BENCHMARK(BM_FlingTableEndToEnd)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
