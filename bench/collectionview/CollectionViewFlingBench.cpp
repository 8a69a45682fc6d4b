// Flinging a 10,000-item flow-layout grid of four columns: per frame the scroll offset moves as a
// fling slows down, and the grid's layout pass asks the layout for the attributes in its bounds,
// queues the cells that left and dequeues cells for the items that came in. Reports the mean and
// the 99th percentile of the work per frame and how many cells were ever made (goal: under 2 ms a
// frame on one core).
#include "collectionview/GRCollectionView.h"
#include "collectionview/GRCollectionViewFlowLayout.h"


#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

using namespace mv;

int cellsMade = 0;

class Cell : public GRCollectionViewCell {
public:
    explicit Cell(CGRect frame) : GRCollectionViewCell(frame) { ++cellsMade; }
};

class Source : public GRCollectionViewDataSource {
public:
    int64_t numberOfItemsInSection(GRCollectionView&, int64_t) override { return 10000; }
    std::shared_ptr<GRCollectionViewCell> cellForItemAtIndexPath(GRCollectionView& view, IndexPath path) override {
        auto cell = view.dequeueReusableCellWithReuseIdentifier("cell", path);
        cell->backgroundView()->setBackgroundColor(colours[size_t(path.item % 16)]);
        return cell;
    }
    std::vector<std::shared_ptr<UIColor>> colours = [] {
        std::vector<std::shared_ptr<UIColor>> all;
        for (int i = 0; i < 16; ++i) all.push_back(UIColor::colorWithRed(float(i) / 16, 0.5f, 1 - float(i) / 16, 1));
        return all;
    }();
};

void BM_FlingGrid(benchmark::State& state) {
    cellsMade = 0;
    auto layout = std::make_shared<GRCollectionViewFlowLayout>();
    layout->itemSize = {73, 73};
    layout->sectionInset = {7, 7, 7, 7};
    layout->minimumInteritemSpacing = 4;
    layout->minimumLineSpacing = 4;
    auto grid = std::make_shared<GRCollectionView>(CGRectMake(0, 0, 320, 460), layout);
    auto source = std::make_shared<Source>();
    grid->registerClassForCellWithReuseIdentifier(GRViewClass::of<Cell>("Cell"), "cell");
    grid->setDataSource(source);
    grid->layoutSubviews();
    const float bottom = grid->contentSize().height - 460;

    // A fling at 6,000 points a second, slowing by the normal rate each millisecond; a new one
    // starts (the other way at the ends) when it has run out.
    float offset = 0, velocity = 6000, direction = 1;
    std::vector<double> frames;
    for (auto _ : state) {
        for (int ms = 0; ms < 16; ++ms) {
            velocity *= 0.998f;
            offset += direction * velocity / 1000;
        }
        if (velocity < 50 || offset <= 0 || offset >= bottom) {
            offset = std::clamp(offset, 0.0f, bottom);
            if (offset <= 0 || offset >= bottom) direction = -direction;
            velocity = 6000;
        }
        auto start = std::chrono::steady_clock::now();
        grid->setContentOffset({0, offset});
        grid->layoutSubviews();
        frames.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(frames.begin(), frames.end());
    double sum = 0;
    for (double f : frames) sum += f;
    state.counters["mean_us"] = frames.empty() ? 0 : sum / double(frames.size());
    state.counters["p99_us"] = frames.empty() ? 0 : frames[std::min(frames.size() - 1, size_t(double(frames.size()) * 0.99))];
    state.counters["cells_made"] = cellsMade;
    state.counters["shown"] = double(grid->visibleViewsDict().size());
}
BENCHMARK(BM_FlingGrid)->Unit(benchmark::kMicrosecond)->Iterations(20000);

}  // namespace
