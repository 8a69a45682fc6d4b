#pragma once
// A grid on screen for tests: a window holding a collection view with a flow layout of 73-point
// items in four columns, fed by a model of sections of item numbers; its cells count how often
// they are made and prepared for reuse, and remember the item they show.
#include "collectionview/GRCollectionView.h"
#include "collectionview/GRCollectionViewFlowLayout.h"
#include "UITestSupport.h"

#include <memory>
#include <vector>

namespace mv::test {

class ModelCell : public GRCollectionViewCell {
public:
    explicit ModelCell(CGRect frame) : GRCollectionViewCell(frame) { ++made; }
    void prepareForReuse() override {
        GRCollectionViewCell::prepareForReuse();
        preparedSinceShown = true;
    }
    static inline int made = 0;
    int64_t item = -1;
    bool shown = false;
    bool preparedSinceShown = false;
};

class ModelSource : public GRCollectionViewDataSource {
public:
    int64_t numberOfItemsInSection(GRCollectionView&, int64_t section) override {
        return int64_t(sections.at(size_t(section)).size());
    }
    std::optional<int64_t> numberOfSectionsInCollectionView(GRCollectionView&) override { return int64_t(sections.size()); }
    std::shared_ptr<GRCollectionViewCell> cellForItemAtIndexPath(GRCollectionView& view, IndexPath path) override {
        auto queued = view.queuedCells("cell");
        auto cell = std::static_pointer_cast<ModelCell>(view.dequeueReusableCellWithReuseIdentifier("cell", path));
        ++dequeues;
        if (!queued.empty()) {
            if (queued.back() != cell) lifoBroken = true;
            if (!cell->preparedSinceShown) reusedUnprepared = true;
        }
        cell->item = sections.at(size_t(path.section)).at(size_t(path.item));
        cell->shown = true;
        cell->preparedSinceShown = false;
        return cell;
    }
    std::vector<std::vector<int64_t>> sections;
    int dequeues = 0;
    bool lifoBroken = false;
    bool reusedUnprepared = false;
};

// Items 0..n-1 in one section, or the given sections.
inline std::vector<std::vector<int64_t>> numbered(std::vector<size_t> counts) {
    std::vector<std::vector<int64_t>> sections;
    int64_t next = 0;
    for (size_t count : counts) {
        sections.emplace_back();
        for (size_t i = 0; i < count; ++i) sections.back().push_back(next++);
    }
    return sections;
}

class GridTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        ModelCell::made = 0;
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
    }
    // A 320 x 460 grid at the window's origin over the given sections.
    void makeGrid(std::vector<size_t> counts, std::shared_ptr<GRCollectionViewFlowLayout> flow = nullptr) {
        layout = flow ? flow : gridLayout();
        view = std::make_shared<GRCollectionView>(CGRectMake(0, 0, 320, 460), layout);
        source = std::make_shared<ModelSource>();
        source->sections = numbered(std::move(counts));
        view->registerClassForCellWithReuseIdentifier(GRViewClass::of<ModelCell>("ModelCell"), "cell");
        view->setDataSource(source);
        window->addSubview(view);
        view->layoutIfNeeded();
    }
    static std::shared_ptr<GRCollectionViewFlowLayout> gridLayout() {
        auto flow = std::make_shared<GRCollectionViewFlowLayout>();
        flow->itemSize = {73, 73};
        flow->sectionInset = {7, 7, 7, 7};
        flow->minimumInteritemSpacing = 4;
        flow->minimumLineSpacing = 4;
        return flow;
    }
    std::shared_ptr<ModelCell> cellAt(IndexPath path) const {
        return std::static_pointer_cast<ModelCell>(view->cellForItemAtIndexPath(path));
    }
    // Where a cell is shown now (its presentation), in the collection view's content.
    static CGPoint shownCenter(const UIView& cell) { return cell.layer()->presentation().position; }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<GRCollectionViewFlowLayout> layout;
    std::shared_ptr<GRCollectionView> view;
    std::shared_ptr<ModelSource> source;
};

}  // namespace mv::test
