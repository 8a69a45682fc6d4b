// Selection and highlight of the collection view, and the touches that drive them.
#include "collectionview/GRCollectionView.h"

#include "platform/ui/view/Touch.h"

namespace mv {

void GRCollectionView::setAllowsSelection(bool on) { setFlag(GRFlagAllowsSelection, on); }

void GRCollectionView::setAllowsMultipleSelection(bool on) {
    setFlag(GRFlagAllowsMultipleSelection, on);
    if (on || selected_.empty()) return;
    // One selected item stays: the last of the walk when the others are gone.
    const auto snapshot = selected_;
    // Walks a copy because each deselection erases from selected_. The size is read again on each
    // turn: with three items selected, two are deselected and the third stops the loop.
    for (const auto& path : snapshot) {
        if (selected_.size() <= 1) break;
        deselectItemAtIndexPath(path, true, true);
    }
}

std::vector<IndexPath> GRCollectionView::indexPathsForSelectedItems() const { return {selected_.begin(), selected_.end()}; }

std::vector<IndexPath> GRCollectionView::indexPathsForHighlightedItems() const {
    return {highlighted_.begin(), highlighted_.end()};
}

// Without a cell for the path only the look is skipped; the callers keep the state in selected_,
// which does not depend on a cell being there.
void GRCollectionView::setCellSelected(IndexPath path, bool selected) {
    if (auto cell = cellForItemAtIndexPath(path)) cell->setSelected(selected);
}

void GRCollectionView::setCellHighlighted(IndexPath path, bool highlighted) {
    if (auto cell = cellForItemAtIndexPath(path)) cell->setHighlighted(highlighted);
}

// The delegate is asked first, and no answer counts as yes. A refusal returns before the cell or
// highlighted_ is touched; didHighlight comes last, when both are up to date.
bool GRCollectionView::highlightItemAtIndexPath(IndexPath path, bool, GRCollectionViewScrollPosition, bool notify) {
    auto delegate = notify ? collectionDelegate() : nullptr;
    if (delegate && (flags_ & GRFlagDelegateShouldHighlight) &&
        !delegate->shouldHighlightItemAtIndexPath(*this, path).value_or(true))
        return false;
    setCellHighlighted(path, true);
    highlighted_.insert(path);
    if (delegate && (flags_ & GRFlagDelegateDidHighlight)) delegate->didHighlightItemAtIndexPath(*this, path);
    return true;
}

void GRCollectionView::unhighlightItemAtIndexPath(IndexPath path, bool, bool notify) {
    // Makes repeated calls harmless: a finger that keeps moving outside its item reports the
    // unhighlight once.
    if (!highlighted_.count(path)) return;
    setCellHighlighted(path, false);
    highlighted_.erase(path);
    if (auto delegate = notify ? collectionDelegate() : nullptr; delegate && (flags_ & GRFlagDelegateDidUnhighlight))
        delegate->didUnhighlightItemAtIndexPath(*this, path);
}

void GRCollectionView::unhighlightAllItems() {
    // A copy again, since each call erases from highlighted_ and would invalidate the iterator of
    // a loop over the set itself.
    const auto snapshot = highlighted_;
    for (const auto& path : snapshot) unhighlightItemAtIndexPath(path, false, true);
}

// The path is taken by value, so it outlives the erase even when the caller passes an element of
// the set. With notify, the delegate hears didUnhighlight before didDeselect, and selected_ no
// longer holds the path in either call.
void GRCollectionView::deselectItemAtIndexPath(IndexPath path, bool animated, bool notify) {
    if (!selected_.count(path)) return;
    setCellSelected(path, false);
    selected_.erase(path);
    unhighlightItemAtIndexPath(path, animated, notify);
    if (auto delegate = notify ? collectionDelegate() : nullptr; delegate && (flags_ & GRFlagDelegateDidDeselect))
        delegate->didDeselectItemAtIndexPath(*this, path);
}

void GRCollectionView::selectItemAtIndexPath(IndexPath path, bool animated, GRCollectionViewScrollPosition, bool notify) {
    // Keeps a view owned by a shared_ptr alive to the end of the method, even if a delegate call
    // drops its last other owner.
    auto keep = weak_from_this().lock();
    if (allowsMultipleSelection() && selected_.count(path)) {
        // A toggle.
        auto delegate = notify ? collectionDelegate() : nullptr;
        bool may = !delegate || !(flags_ & GRFlagDelegateShouldDeselect) ||
                   delegate->shouldDeselectItemAtIndexPath(*this, path).value_or(true);
        if (may) {
            // Silent, because the next line reports the deselection itself; passing notify on
            // would report it twice.
            deselectItemAtIndexPath(path, animated, false);
            if (delegate && (flags_ & GRFlagDelegateDidDeselect)) delegate->didDeselectItemAtIndexPath(*this, path);
        }
    } else {
        if (!allowsMultipleSelection()) {
            const auto snapshot = selected_;
            // The others go first, so the delegate hears of their deselection before it is asked
            // about the new path. The path itself is spared if it was already selected.
            for (const auto& other : snapshot)
                if (other != path) deselectItemAtIndexPath(other, animated, notify);
        }
        auto delegate = notify ? collectionDelegate() : nullptr;
        bool may = !delegate || !(flags_ & GRFlagDelegateShouldSelect) ||
                   delegate->shouldSelectItemAtIndexPath(*this, path).value_or(true);
        if (may) {
            setCellSelected(path, true);
            selected_.insert(path);
            if (delegate && (flags_ & GRFlagDelegateDidSelect)) delegate->didSelectItemAtIndexPath(*this, path);
        }
    }
    // Reached whatever the delegate answered, so a refused selection leaves no highlight behind.
    unhighlightItemAtIndexPath(path, animated, true);
}

void GRCollectionView::userSelectedItemAtIndexPath(IndexPath path) {
    // A tap on a selected item deselects it directly, so the toggle branch of
    // selectItemAtIndexPath is not entered from here.
    if (allowsMultipleSelection() && selected_.count(path)) deselectItemAtIndexPath(path, true, true);
    else selectItemAtIndexPath(path, true, GRCollectionViewScrollPosition::None, true);
}

std::optional<IndexPath> GRCollectionView::itemAtTouches(const TouchSet& touches) const {
    if (touches.empty()) return std::nullopt;
    // Only the first touch of the set counts; the others are ignored.
    return indexPathForItemAtPoint((*touches.begin())->locationInView(this));
}

void GRCollectionView::touchesBegan(const TouchSet& touches, UIEvent* event) {
    UIScrollView::touchesBegan(touches, event);
    auto path = itemAtTouches(touches);
    if (!path) return;
    // Clears only the look of the cells; selected_ stays as it was, which is what lets
    // cellTouchCancelled bring the old selection back.
    if (!allowsMultipleSelection())
        for (auto& cell : allCells()) {
            cell->setHighlighted(false);
            cell->setSelected(false);
        }
    highlightItemAtIndexPath(*path, true, GRCollectionViewScrollPosition::None, true);
    // Remembered even if the delegate refused the highlight, so the touch can still end in a
    // selection.
    touchingIndexPath_ = path;
}

void GRCollectionView::touchesMoved(const TouchSet& touches, UIEvent* event) {
    UIScrollView::touchesMoved(touches, event);
    if (!touchingIndexPath_) return;
    // The remembered path survives leaving the item, so moving back onto it highlights it again. A
    // point over no item compares unequal and counts as outside.
    if (itemAtTouches(touches) == touchingIndexPath_)
        highlightItemAtIndexPath(*touchingIndexPath_, true, GRCollectionViewScrollPosition::None, true);
    else
        unhighlightItemAtIndexPath(*touchingIndexPath_, true, true);
}

void GRCollectionView::touchesEnded(const TouchSet& touches, UIEvent* event) {
    UIScrollView::touchesEnded(touches, event);
    auto path = itemAtTouches(touches);
    // The first test ensures a remembered path, so equality means that path holds a value too and
    // can be dereferenced. A touch that began on item 3 and ends on item 4 selects nothing.
    if (touchingIndexPath_ && path == touchingIndexPath_) {
        userSelectedItemAtIndexPath(*path);
        unhighlightAllItems();
        touchingIndexPath_.reset();
    } else {
        cellTouchCancelled();
    }
}

void GRCollectionView::touchesCancelled(const TouchSet& touches, UIEvent* event) {
    UIScrollView::touchesCancelled(touches, event);
    cellTouchCancelled();
}

void GRCollectionView::cellTouchCancelled() {
    // Undoes the clearing in touchesBegan from selected_: with item 2 selected and a touch on item
    // 5 cancelled, the cell of item 2 gets its selected look back. Multiple selection cleared
    // nothing, so it needs no repair. The cast skips visible views that are not cells.
    if (!allowsMultipleSelection())
        for (const auto& [key, view] : visibleViews_)
            if (auto cell = std::dynamic_pointer_cast<GRCollectionViewCell>(view))
                cell->setSelected(selected_.count(key.indexPath) > 0);
    unhighlightAllItems();
    // From here touchesMoved does nothing until a new touch begins on an item.
    touchingIndexPath_.reset();
}

}  // namespace mv
