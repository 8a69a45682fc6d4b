// Random batches of inserts, deletes, moves and reloads against a model data source: each batch
// either raises one of the grid's own texts or ends with exactly the views the layout shows, and
// a raised batch leaves a grid that reloads to the model.
#include "collectionview/GRCollectionView.h"
#include "collectionview/GRCollectionViewData.h"
#include "collectionview/GRCollectionViewFlowLayout.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Exception.h"

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace {

using namespace mv;

// Hands out the input one byte at a time and gives 0 once it runs out, so a short input still
// decodes into whole changes. It borrows the data, which must outlive it.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    int next() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

class Model : public GRCollectionViewDataSource {
public:
    // at() throws for a section the model lacks instead of reading outside the vector.
    int64_t numberOfItemsInSection(GRCollectionView&, int64_t section) override { return counts.at(size_t(section)); }
    std::optional<int64_t> numberOfSectionsInCollectionView(GRCollectionView&) override { return int64_t(counts.size()); }
    std::shared_ptr<GRCollectionViewCell> cellForItemAtIndexPath(GRCollectionView& view, IndexPath path) override {
        return view.dequeueReusableCellWithReuseIdentifier("cell", path);
    }
    std::vector<int64_t> counts;
};

// Matches the start of the reason only, since the numbers that follow a prefix vary with the
// batch.
bool isGridText(const Exception& e) {
    static const char* const prefixes[] = {
        "attempt to reload item (", "attempt to delete section (", "attempt to delete and move from the same section",
        "attempt to delete item (", "attempt to delete and move the same item (", "attempt to insert ",
        "attempt to perform an insert and a move to the same section (", "attempt to move section (",
        "attempt to move section to ", "attempt to move item (", "attempt to move item to (", "invalide update in section ",
        "Section "};
    for (const char* p : prefixes)
        if (e.reason().rfind(p, 0) == 0) return true;
    return false;
}

// The grid shows a view for exactly the cells the layout places in its bounds, each its subview.
void checkShown(GRCollectionView& view) {
    // Lay out first, so that the comparison below sees the views for the current bounds.
    view.layoutSubviews();
    std::unordered_set<GRCollectionViewItemKey> wanted;
    for (const auto& a : view.collectionViewData()->layoutAttributesForElementsInRect(view.bounds()))
        wanted.insert(GRCollectionViewItemKey::collectionItemKeyForLayoutAttributes(*a));
    // Equal sizes here, together with every shown key being wanted in the loop below, prove that
    // the two sets are the same.
    if (wanted.size() != view.visibleViewsDict().size()) __builtin_trap();
    for (const auto& [key, shown] : view.visibleViewsDict())
        if (!wanted.count(key) || shown->superview() != &view) __builtin_trap();
    // Counting the cell subviews catches a cell still in the view tree that the dictionary no
    // longer names.
    size_t cells = 0;
    for (const auto& sub : view.subviews()) cells += dynamic_cast<GRCollectionViewCell*>(sub.get()) != nullptr;
    if (cells != wanted.size()) __builtin_trap();
}

// One change of the batch, recorded in the grid and (as far as it makes sense) in the model.
void change(Bytes& in, GRCollectionView& view, std::vector<int64_t>& counts) {
    const int op = in.next() % 8;
    // Sections run from -1 to 3 and items from -1 to 14, so paths just outside the model come up
    // too: a byte of 9 gives section 9 % 5 - 1 = 3. All five bytes are read whatever the
    // operation.
    const int64_t s = in.next() % 5 - 1, i = in.next() % 16 - 1, s2 = in.next() % 5 - 1, i2 = in.next() % 16 - 1;
    // Guards only the model's vector; item paths and section moves reach the grid unchecked.
    const bool has = s >= 0 && size_t(s) < counts.size();
    switch (op) {
    case 0:
        view.insertItemsAtIndexPaths({{s, i}});
        if (has) ++counts[size_t(s)];
        break;
    case 1:
        view.deleteItemsAtIndexPaths({{s, i}});
        if (has && counts[size_t(s)] > 0) --counts[size_t(s)];
        break;
    case 2: view.reloadItemsAtIndexPaths({{s, i}}); break;
    // The counts stay as they are, even when the move goes from one section to another.
    case 3: view.moveItemAtIndexPath({s, i}, {s2, i2}); break;
    case 4:
        if (s >= 0) view.insertSections({size_t(s)});
        // A section equal to the size appends. The new section holds 0 to 5 items: i2 = 14 gives
        // 2.
        if (s >= 0 && size_t(s) <= counts.size()) counts.insert(counts.begin() + s, i2 < 0 ? 0 : i2 % 6);
        break;
    case 5:
        if (s >= 0) view.deleteSections({size_t(s)});
        if (has) counts.erase(counts.begin() + s);
        break;
    case 6:
        if (s >= 0) view.reloadSections({size_t(s)});
        break;
    default:
        view.moveSection(s, s2);
        // s2 is checked against the size before the erase, so it is at most the size after it and
        // the insert stays in range. Moving 0 to 2 in {3, 5, 7} leaves {5, 7} and then {5, 7, 3}.
        if (has && s2 >= 0 && size_t(s2) < counts.size()) {
            int64_t moved = counts[size_t(s)];
            counts.erase(counts.begin() + s);
            counts.insert(counts.begin() + s2, moved);
        }
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Made once per process, so time runs on from one input to the next.
    static auto clock = [] {
        auto c = std::make_shared<SteppedClock>(Date{1000});
        Clock::setCurrent(c);
        return c;
    }();
    Bytes in(data, size);
    auto layout = std::make_shared<GRCollectionViewFlowLayout>();
    layout->itemSize = {40, 40};
    auto view = std::make_shared<GRCollectionView>(CGRectMake(0, 0, 200, 200), layout);
    auto model = std::make_shared<Model>();
    for (int sections = 1 + in.next() % 3, k = 0; k < sections; ++k) model->counts.push_back(in.next() % 12);
    view->registerClassForCellWithReuseIdentifier(GRViewClass::of<GRCollectionViewCell>("GRCollectionViewCell"), "cell");
    view->setDataSource(model);
    view->layoutSubviews();

    for (int batch = 0; batch < 4 && !in.empty(); ++batch) {
        // The changes work on a copy. If one of them raises inside the block, the model keeps its
        // old counts, and the reload below uses those.
        auto counts = model->counts;
        const int changes = 1 + in.next() % 5;
        try {
            view->performBatchUpdates([&] {
                for (int k = 0; k < changes; ++k) change(in, *view, counts);
                // Input that has run out reads as 0, so this extra item is also added then.
                if (in.next() % 8 == 0 && !counts.empty()) ++counts.back();  // now and then the model says otherwise
                model->counts = counts;
            }, nullptr);
            clock->advance(0.35);
        } catch (const Exception& e) {
            // An exception with any other text is a failure, not an accepted refusal.
            if (!isGridText(e)) __builtin_trap();
            view->reloadData();
        }
        checkShown(*view);
    }
    return 0;
}
