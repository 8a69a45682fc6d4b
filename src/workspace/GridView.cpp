/*
 * Lays out equal cells in rows and keeps real cell objects only for a band of rows around the
 * scroll offset. A reload counts the items, works out columns and gaps, turns the offset into a
 * row range, and then swaps cells until they match that range; scrolling repeats the last two
 * steps. The shown cells are kept in item order starting at the first row of the range, and the
 * lookups between cell and index rest on that. Touches travel from the scroll view's hooks to a
 * highlight and from the cell's touch end to a selection, which the data source hears about before
 * and after.
 */
#include "workspace/GridView.h"

#include "platform/foundation/Exception.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/view/Application.h"
#include "shell/RandomGenerator.h"
#include "shell/UIViewDump.h"

#include <algorithm>
#include <cmath>

namespace mv {

namespace {

// Points added to the frame's height when rows are counted, so rows just below the edge have their
// cells before they scroll in.
constexpr float kVisibleBandExtra = 100;
constexpr float kFlyInScale = 3;
constexpr float kFlyInSideways = 50;
constexpr float kFlyInVertical = 100;
constexpr double kFlyInDelay = 0.5;
constexpr double kFlyInDuration = 0.2;
constexpr float kSelectedOverlay = 0.7f;
constexpr float kHighlightedOverlay = 0.4f;
constexpr double kOverlayDuration = 0.1;

// The subtraction comes after the check that row is not below location, so it can't wrap, and
// location + length is not formed at all.
bool contains(const GridRange& range, uint32_t row) {
    return range.location != kGridNotFound && row >= range.location && row - range.location < range.length;
}

}  // namespace

// Cells.

GridViewCell::GridViewCell(std::string identifier) : UIView(CGRectZero), identifier_(std::move(identifier)) {
    setOpaque(false);
    setBackgroundColor(UIColor::clearColor());
}

std::shared_ptr<UIImage> GridViewCell::backgroundImage() { return UIImage::imageNamed("polaroid.png"); }

std::shared_ptr<UIImage> GridViewCell::selectionImage() { return UIImage::imageNamed("polaroidSelection.png"); }

UILabel& GridViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<UILabel>(CGRectZero);
        addSubview(textLabel_);
    }
    return *textLabel_;
}

UIImageView& GridViewCell::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<UIImageView>(CGRectZero);
        imageView_->setContentMode(UIViewContentMode::ScaleAspectFit);
        addSubview(imageView_);
        bringSubviewToFront(imageView_.get());
    }
    return *imageView_;
}

// Made on demand, perhaps after other subviews, so it has to be pushed to the back or it would
// cover them.
UIImageView& GridViewCell::backgroundImageView() {
    if (!backgroundImageView_) {
        backgroundImageView_ = std::make_shared<UIImageView>(backgroundImage());
        backgroundImageView_->setContentMode(UIViewContentMode::ScaleAspectFit);
        addSubview(backgroundImageView_);
        sendSubviewToBack(backgroundImageView_.get());
    }
    return *backgroundImageView_;
}

UIView& GridViewCell::selectionView() {
    if (!selectionView_) {
        selectionView_ = std::make_shared<UIView>(CGRectZero);
        selectionView_->setAlpha(0);
        selectionView_->setBackgroundColor(UIColor::blackColor());
        selectionView_->setUserInteractionEnabled(false);  // the cell itself takes its touches
        addSubview(selectionView_);
    }
    return *selectionView_;
}

// Going through the getters means the first layout also creates the three views. The text label
// gets no frame here; whoever uses it must place it.
void GridViewCell::layoutSubviews() {
    UIView::layoutSubviews();
    backgroundImageView().setFrame(bounds());
    imageView().setFrame(bounds());
    selectionView().setFrame(bounds());
}

void GridViewCell::setOverlay(float alpha, bool animated) {
    UIView& overlay = selectionView();
    if (animated) animateWithDuration(kOverlayDuration, [&] { overlay.setAlpha(alpha); });
    else overlay.setAlpha(alpha);
}

void GridViewCell::setSelected(bool selected, bool animated) {
    if (selected == selected_) return;
    selected_ = selected;
    // Selecting drops the highlight flag without touching the overlay. When the grid then
    // unhighlights the same item, setHighlighted(false) sees no change and returns, so the overlay
    // stays at 0.7 instead of being cleared to 0.
    if (selected) highlighted_ = false;
    setOverlay(selected ? kSelectedOverlay : 0, animated);
}

void GridViewCell::setHighlighted(bool highlighted, bool animated) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    setOverlay(highlighted ? kHighlightedOverlay : 0, animated);
}

void GridViewCell::runJumpAnimation() { addJumpAnimation(*this, 1.4f); }

void GridViewCell::runSmallJumpAnimation() { addJumpAnimation(*this, 1.2f); }

void GridViewCell::runWiggleAnimation() { addRockAnimation(*this, 0.1f, 0.1f, 0.08); }

// The highlight set when the touch began must still stand. If a drag took the touch over, the grid
// has already removed it and nothing is selected. The cell must be a direct subview of the grid
// for the cast to find it.
void GridViewCell::touchesEnded(const TouchSet&, UIEvent*) {
    if (!highlighted_) return;
    if (auto grid = dynamic_cast<GridView*>(superview())) grid->selectCell(this);
}

// The grid.

GridView::GridView(CGRect frame) : UIScrollView(frame) {
    setBackgroundColor(UIColor::whiteColor());
    // The grid listens to its own scrolling, which is how new rows get their cells.
    setOwnDelegate(this);
    updateCachedLayoutInfo();
    updateVisibleRowRangeInfo();
}

// Waiting fly-ins are registered under this pointer, so they are cancelled before it goes stale.
GridView::~GridView() { RunLoop::main().cancelPreviousPerformRequests(this); }

void GridView::setContentInset(UIEdgeInsets inset) {
    UIScrollView::setContentInset(inset);
    // The offset is set before the layout is worked out, because the visible rows are computed
    // from it.
    setContentOffset(CGPointMake(-inset.left, -inset.top));
    layoutChanged();
}

// Only the numbers are refreshed here; cells are created and placed by updateCellDisplay.
void GridView::layoutChanged() {
    updateCachedLayoutInfo();
    updateVisibleRowRangeInfo();
    setNeedsLayout();
}

void GridView::setCellSize(CGSize size) {
    cellSize_ = size;
    // From here on the columns follow from the cell size, until setNumberOfColumns turns it round
    // again.
    didSetCellSize_ = true;
    layoutChanged();
}

void GridView::setMaxNumberOfColumns(uint32_t columns) {
    if (columns == maxNumberOfColumns_) return;
    maxNumberOfColumns_ = columns;
    // The cap counts only with an explicit cell size; otherwise it is just remembered. Zero means
    // no cap.
    if (didSetCellSize_) layoutChanged();
}

void GridView::setNumberOfColumns(uint32_t columns) {
    columns = std::max(columns, 1u);  // a grid always has a column to divide its width by
    if (columns == numCols_) return;
    didSetCellSize_ = false;
    spacerSize_ = 0;
    numCols_ = columns;
    layoutChanged();
}

// Works in one of two directions: from a given cell size to columns and gap, or from a given
// column count to a square cell size. Row count and content size follow from either.
void GridView::updateCachedLayoutInfo() {
    const CGRect f = frame();
    const UIEdgeInsets in = contentInset();
    const float width = f.size.width - (in.left + in.right), height = f.size.height - (in.top + in.bottom);
    if (didSetCellSize_) {
        uint32_t columns = cellSize_.width > 0 ? uint32_t(std::max(0.0f, std::floor(width / cellSize_.width))) : 1;
        if (maxNumberOfColumns_ != 0 && columns >= maxNumberOfColumns_) columns = maxNumberOfColumns_;
        // A cell wider than the grid still gets a column; one column has no gap to spread.
        numCols_ = std::max(columns, 1u);
        // The leftover width is spread between the columns, and the same gap is used between rows.
        // A width of 320 with cells of 100 fits 3 columns and leaves (320 - 300) / 2 = 10 points
        // for each gap.
        spacerSize_ = numCols_ > 1 ? (width - float(numCols_) * cellSize_.width) / float(numCols_ - 1) : 0;
    } else {
        spacerSize_ = 0;
        // With 320 points and 3 columns the side is 106.67, rounded to 107.
        const float side = std::round(f.size.width / float(numCols_));
        cellSize_ = CGSizeMake(side, side);
    }
    // Division rounded up, so a partly filled last row counts: 10 items in 3 columns give 12 / 3 =
    // 4 rows.
    numRows_ = (numItems_ + numCols_ - 1) / numCols_;
    const float rowsHeight = float(numRows_) * cellSize_.height + spacerSize_ * (float(numRows_) - 1);
    // The content is at least as tall as the space inside the insets. This also covers zero rows,
    // where rowsHeight comes out as minus one gap.
    setContentSize(CGSizeMake(width, std::max(height, rowsHeight)));
}

void GridView::updateVisibleRowRangeInfo() {
    // The old range is set aside because updateCellDisplay compares the two to see which cells can
    // stay.
    previousVisibleRowRange_ = visibleRowRange_;
    const float step = cellSize_.height + spacerSize_;
    // Without items or a positive row height there is nothing to divide by, so the range becomes
    // "not found".
    if (numRows_ == 0 || numItems_ == 0 || !(step > 0)) {
        visibleRowRange_ = GridRange{};
        return;
    }
    // At offset 250 with rows of 107 the first row is 2. A frame 480 tall then needs ceil(580 /
    // 107) = 6 rows, so rows 2 to 7 are kept. Pulling past the top gives a negative row, which is
    // taken as 0 before the conversion to unsigned.
    const float first = std::floor(contentOffset().y / step);
    uint32_t location = first < 0 ? 0 : uint32_t(std::min(first, float(numRows_)));
    uint32_t count = uint32_t(std::ceil((frame().size.height + kVisibleBandExtra) / step));
    // Both ends are held inside the grid: with 20 rows, a start at 18 and a count of 6, only 2
    // rows remain.
    if (location >= numRows_) location = numRows_ - 1;
    if (location + count >= numRows_) count = numRows_ - location;
    visibleRowRange_ = GridRange{location, count};
}

// In content coordinates, with no insets added, since the scroll offset already accounts for them.
// With cells of 107 and no gap, row 1, column 2 starts at (214, 107).
CGRect GridView::frameForItem(uint32_t row, uint32_t column) const {
    return CGRectMake(float(column) * (cellSize_.width + spacerSize_), float(row) * (cellSize_.height + spacerSize_),
                      cellSize_.width, cellSize_.height);
}

void GridView::updateCellDisplay(bool animated) {
    // Scrolling within the same rows changes nothing, so most of the work is skipped here.
    if (visibleRowRange_.location == kGridNotFound || visibleRowRange_ == previousVisibleRowRange_) return;
    // The data source may let go of the grid during its calls, so the grid holds itself until the
    // pass ends. Locking the weak pointer gives null, where shared_from_this would throw, if no
    // shared pointer owns the grid.
    auto keep = weak_from_this().lock();
    previousVisibleCells_ = visibleCells_;
    visibleCells_.clear();
    const auto source = dataSource();
    const GridRange rows = visibleRowRange_, previous = previousVisibleRowRange_;
    bool done = false;
    for (uint32_t row = rows.location; row < rows.location + rows.length && !done; ++row) {
        for (uint32_t column = 0; column < numCols_; ++column) {
            const uint32_t index = row * numCols_ + column;
            if (index >= numItems_) {
                done = true;
                break;
            }
            // The cell's place in the old list. With 3 columns and an old range starting at row 2,
            // row 3, column 1 was at (3 - 2) * 3 + 1 = 4. For a row above the old range the value
            // is meaningless, which is why contains is asked first.
            const size_t kept = size_t(row - previous.location) * numCols_ + column;
            GridViewCellRef cell;
            if (contains(previous, row) && kept < previousVisibleCells_.size()) {
                cell = previousVisibleCells_[kept];
                visibleCells_.push_back(cell);
                cell->setFrame(frameForItem(row, column));
            } else {
                // The data source may dequeue here, but it finds only cells from earlier passes;
                // those dropped in this one are queued after the loop.
                cell = source ? source->gridViewCellForItemAtIndex(*this, index) : nullptr;
                if (!cell)
                    throw Exception("NSInternalInconsistencyException",
                                    "the grid's data source gave no cell for item " + std::to_string(index));
                visibleCells_.push_back(cell);
                if (!animated) {
                    cell->setFrame(frameForItem(row, column));
                    addSubview(cell);
                } else {
                    // The cell's own transform is remembered as the one to land on, and the cell
                    // is not added to the grid until flyIn runs.
                    const CGAffineTransform resting = cell->transform();
                    cell->setFrame(frameForItem(row, column));
                    CGAffineTransform t = CGAffineTransformScale(resting, kFlyInScale, kFlyInScale);
                    // The shift is applied inside the threefold scale, so from an untransformed
                    // cell 50 points become 150 on screen. The left half comes from the left: of 3
                    // columns, column 0 does and columns 1 and 2 come from the right. Rows split
                    // likewise into above and below.
                    t = CGAffineTransformTranslate(t, column < numCols_ / 2 ? -kFlyInSideways : kFlyInSideways, 0);
                    t = CGAffineTransformTranslate(t, 0, row < rows.location + rows.length / 2 ? -kFlyInVertical : kFlyInVertical);
                    cell->setTransform(t);
                    // The delayed block holds the cell but not the grid, so a waiting animation
                    // doesn't prolong the grid's life.
                    std::weak_ptr<UIResponder> weak = weak_from_this();
                    RunLoop::main().performAfterDelay(
                        this, "animateAddingCellWithInfo:",
                        [weak, cell, resting] {
                            if (auto self = std::static_pointer_cast<GridView>(weak.lock())) self->flyIn(cell, resting);
                        },
                        double(RandomGenerator::randomFloat()) * kFlyInDelay);
                }
            }
            // A reused cell still carries the state of its former item, so the selection is set
            // for each cell, selected or not.
            cell->setSelected(index == selectedItemIndex_, false);
        }
    }
    for (auto& cell : previousVisibleCells_) {
        // Cells are compared by identity; one that is shown again in this pass must not be taken
        // out.
        if (std::find(visibleCells_.begin(), visibleCells_.end(), cell) != visibleCells_.end()) continue;
        cell->removeFromSuperview();
        queuedCells_.push_back(cell);
    }
    previousVisibleCells_.clear();
}

void GridView::flyIn(const GridViewCellRef& cell, const CGAffineTransform& resting) {
    // A cell that left the grid before its turn stays out.
    if (std::find(visibleCells_.begin(), visibleCells_.end(), cell) == visibleCells_.end()) {
        // The cell may be waiting in the queue by now, and without this it would be reused blown
        // up and shifted.
        cell->setTransform(resting);
        return;
    }
    // Input is held back for the length of the flight; the completion block makes the matching
    // call and needs only the cell, not the grid.
    UIApplication::sharedApplication().beginIgnoringInteractionEvents();
    addSubview(cell);
    animateWithDuration(
        kFlyInDuration, 0, UIViewAnimationOptionLayoutSubviews, [&] { cell->setTransform(resting); },
        [cell](bool) {
            cell->runSmallJumpAnimation();
            cell->runWiggleAnimation();
            UIApplication::sharedApplication().endIgnoringInteractionEvents();
        });
}

void GridView::reloadData(bool animated) {
    auto keep = weak_from_this().lock();
    // The reuse queue goes as well, so after a reload the data source has to build its cells
    // afresh. The selected and highlighted indexes are kept, and the selection is shown again on
    // the new cells.
    queuedCells_.clear();
    for (auto& cell : visibleCells_) cell->removeFromSuperview();
    visibleCells_.clear();
    // Both ranges are emptied, or updateCellDisplay could take the new range for unchanged and
    // show nothing.
    visibleRowRange_ = previousVisibleRowRange_ = GridRange{};
    const auto source = dataSource();
    numItems_ = source ? source->numberOfItemsInGridView(*this) : 0;
    updateCachedLayoutInfo();
    updateVisibleRowRangeInfo();
    updateCellDisplay(animated);
}

void GridView::setFrame(CGRect frame) {
    const CGSize old = this->frame().size;
    UIScrollView::setFrame(frame);
    // A mere move leaves the cells alone, since they are placed relative to the content.
    if (old == frame.size) return;
    // Another size lays every row out anew; the cells shown go to the queue for the pass.
    updateCachedLayoutInfo();
    // The update below copies this empty range into the previous one, so no cell is kept by
    // position; positions from the old column count would not match.
    visibleRowRange_ = GridRange{};
    updateVisibleRowRangeInfo();
    updateCellDisplay(false);
}

void GridView::didMoveToSuperview() {
    UIScrollView::didMoveToSuperview();
    // Joining a superview reloads the grid; leaving one does not.
    if (superview()) reloadData(animatesOnReload_);
}

// The cell leaves the queue and belongs to the caller. Null means none with this identifier is
// free and a new one must be made.
GridViewCellRef GridView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto found = std::find_if(queuedCells_.begin(), queuedCells_.end(),
                              [&](const GridViewCellRef& c) { return c->identifier() == identifier; });
    if (found == queuedCells_.end()) return nullptr;
    GridViewCellRef cell = *found;
    queuedCells_.erase(found);
    return cell;
}

GridViewCell* GridView::cellForItemAtIndex(uint32_t index) const {
    if (visibleRowRange_.location == kGridNotFound || index == kGridNotFound) return nullptr;
    const uint32_t row = index / numCols_;
    // Unsigned subtraction tests both ends at once: a row above the range wraps to a huge number
    // and fails too.
    if (row - visibleRowRange_.location >= visibleRowRange_.length) return nullptr;
    // Item 7 in 3 columns, with row 2 the first one shown, sits at 7 - 6 = 1 in the list.
    const size_t at = size_t(index) - size_t(visibleRowRange_.location) * numCols_;
    return at < visibleCells_.size() ? visibleCells_[at].get() : nullptr;
}

uint32_t GridView::indexOfCell(const GridViewCell* cell) const {
    auto found = std::find_if(visibleCells_.begin(), visibleCells_.end(),
                              [&](const GridViewCellRef& c) { return c.get() == cell; });
    if (found == visibleCells_.end() || visibleRowRange_.location == kGridNotFound) return kGridNotFound;
    // The reverse of cellForItemAtIndex: place 1 with row 2 first gives 1 + 6 = 7. A cell that is
    // queued or foreign gives kGridNotFound.
    return uint32_t(found - visibleCells_.begin()) + visibleRowRange_.location * numCols_;
}

GridRange GridView::rangeForVisibleItems() const {
    if (visibleRowRange_.location == kGridNotFound) return GridRange{};
    // The length counts cells rather than rows times columns, because the last row may be short.
    return GridRange{visibleRowRange_.location * numCols_, uint32_t(visibleCells_.size())};
}

void GridView::selectCell(GridViewCell* cell) {
    uint32_t index = indexOfCell(cell);
    if (index != kGridNotFound) selectItemAtIndex(index, false);
}

// The old selection is fully withdrawn, with its two calls, before the new one is announced. The
// item need not be in view: its cell picks the state up from selectedItemIndex_ when it is made.
void GridView::selectItemAtIndex(uint32_t index, bool animated) {
    if (index == kGridNotFound || index == selectedItemIndex_) return;
    auto keep = weak_from_this().lock();
    if (selectedItemIndex_ != kGridNotFound) deselectItemAtIndex(selectedItemIndex_, animated);
    const auto source = dataSource();
    if (source) source->gridViewWillSelectRowAtIndex(*this, index);
    selectedItemIndex_ = index;
    if (GridViewCell* cell = cellForItemAtIndex(index)) cell->setSelected(true, animated);
    if (source) source->gridViewDidSelectRowAtIndex(*this, index);
    if (selectedItemIndex_ == highlightedItemIndex_) unhighlightItemAtIndex(highlightedItemIndex_, false);
}

void GridView::deselectItemAtIndex(uint32_t index, bool animated) {
    if (index == kGridNotFound || index != selectedItemIndex_) return;
    const auto source = dataSource();
    if (source) source->gridViewWillDeselectRowAtIndex(*this, index);
    // Cleared between the two calls, so the data source still finds the selection in the first and
    // none in the second.
    selectedItemIndex_ = kGridNotFound;
    if (GridViewCell* cell = cellForItemAtIndex(index)) cell->setSelected(false, animated);
    if (source) source->gridViewDidDeselectRowAtIndex(*this, index);
}

// At most one item is highlighted, so the former one is cleared first. The data source is not
// told.
void GridView::highlightItemAtIndex(uint32_t index, bool animated) {
    if (index == kGridNotFound || index == highlightedItemIndex_) return;
    if (highlightedItemIndex_ != kGridNotFound) {
        if (GridViewCell* other = cellForItemAtIndex(highlightedItemIndex_)) other->setHighlighted(false, animated);
        highlightedItemIndex_ = kGridNotFound;
    }
    highlightedItemIndex_ = index;
    if (GridViewCell* cell = cellForItemAtIndex(index)) cell->setHighlighted(true, animated);
}

void GridView::unhighlightItemAtIndex(uint32_t index, bool animated) {
    if (index == kGridNotFound || index != highlightedItemIndex_) return;
    highlightedItemIndex_ = kGridNotFound;
    if (GridViewCell* cell = cellForItemAtIndex(index)) cell->setHighlighted(false, animated);
}

void GridView::popItemAtIndex(uint32_t index) {
    if (GridViewCell* cell = cellForItemAtIndex(index)) cell->runSmallJumpAnimation();
}

// A touch on a cell highlights it before the cell receives the touch. A cell no longer among those
// shown is refused; other views get their touches as usual.
bool GridView::touchesShouldBegin(const TouchSet&, UIEvent*, UIView* view) {
    auto cell = dynamic_cast<GridViewCell*>(view);
    if (!cell) return true;
    uint32_t index = indexOfCell(cell);
    if (index == kGridNotFound) return false;
    highlightItemAtIndex(index, false);
    return true;
}

// The scroll view is about to take the touch for a drag. Removing the highlight keeps the cell's
// touch end from selecting, and returning true lets a drag start on any view.
bool GridView::touchesShouldCancelInContentView(UIView* view) {
    if (auto cell = dynamic_cast<GridViewCell*>(view)) {
        uint32_t index = indexOfCell(cell);
        if (index != kGridNotFound) unhighlightItemAtIndex(index, false);
    }
    return true;
}

void GridView::scrollViewDidScroll(UIScrollView&) {
    updateVisibleRowRangeInfo();
    updateCellDisplay(false);
}

void GridView::scrollViewDidEndDragging(UIScrollView&, bool willDecelerate) {
    // A grid still gliding reports from scrollViewDidEndDecelerating instead, so one drag gives
    // one report.
    if (willDecelerate) return;
    if (auto source = dataSource()) source->gridViewDidStabilize(*this);
}

void GridView::scrollViewDidEndDecelerating(UIScrollView&) {
    if (auto source = dataSource()) source->gridViewDidStabilize(*this);
}

// The controller.

GridView& GridViewController::gridView() { return static_cast<GridView&>(*view()); }

void GridViewController::loadView() {
    auto grid = std::make_shared<GridView>(CGRectMake(0, 0, 320, 480));
    grid->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The pointer shares the controller's ownership but points at its data source part. The grid
    // stores it weakly, so controller and grid don't keep each other alive.
    grid->setDataSource(std::shared_ptr<GridViewDataSource>(shared_from_this(), static_cast<GridViewDataSource*>(this)));
    setView(grid);
}

void GridViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // Fills the grid without animation; joining a superview later reloads it again, animated
    // unless animatesOnReload is turned off.
    gridView().reloadData(false);
}

}  // namespace mv
