// Installing a layout in the collection view: plainly on a view not laid out yet, else moving
// every element from where the old layout put it to where the new one puts it.
#include "collectionview/GRCollectionView.h"
#include "collectionview/GRCollectionViewData.h"
#include "collectionview/GRCollectionViewLayout.h"

#include <unordered_set>

namespace mv {

namespace {

constexpr double kTransitionDuration = 0.3;

// One element's place in the old layout and in the new one. Either side is null when that layout
// gives no attributes for it, and previous is also null when there was no old layout.
struct Interchange {
    std::shared_ptr<GRCollectionViewLayoutAttributes> previous;
    std::shared_ptr<GRCollectionViewLayoutAttributes> next;
};

// The kind is the element kind for a supplementary view and the reuse identifier for a decoration
// view; for a cell it is ignored. A type outside the three cases falls through to null.
std::shared_ptr<GRCollectionViewLayoutAttributes> attributesForKey(GRCollectionViewLayout& layout,
                                                                   const GRCollectionViewItemKey& key,
                                                                   const std::string& kind) {
    switch (GRCollectionViewItemType(key.type)) {
    case GRCollectionViewItemType::Cell: return layout.layoutAttributesForItemAtIndexPath(key.indexPath);
    case GRCollectionViewItemType::SupplementaryView:
        return layout.layoutAttributesForSupplementaryViewOfKind(kind, key.indexPath);
    case GRCollectionViewItemType::DecorationView:
        return layout.layoutAttributesForDecorationViewWithReuseIdentifier(kind, key.indexPath);
    }
    return nullptr;
}

}  // namespace

void GRCollectionView::setCollectionViewLayout(std::shared_ptr<GRCollectionViewLayout> layout, bool animated) {
    // The test compares pointers, so setting the current layout again does nothing, while a second
    // layout object with the same settings still goes through.
    if (layout == layout_) return;
    if (CGRectIsEmpty(bounds()) || !(flags_ & GRFlagDoneFirstLayout)) installLayout(std::move(layout));
    else transitionToLayout(std::move(layout), animated);
}

void GRCollectionView::installLayout(std::shared_ptr<GRCollectionViewLayout> layout) {
    if (layout_) layout_->setCollectionView(nullptr);
    // The data gets the raw pointer, so it is built before the layout is moved into layout_, which
    // then shares its ownership.
    data_ = std::make_shared<GRCollectionViewData>(this, layout.get());
    if (layout) layout->setCollectionView(this);
    layout_ = std::move(layout);
    setFlag(GRFlagScheduledUpdateVisibleCells, true);
    setFlag(GRFlagScheduledUpdateVisibleCellLayoutAttributes, false);
    setNeedsDisplay();
    setNeedsLayout();
}

void GRCollectionView::transitionToLayout(std::shared_ptr<GRCollectionViewLayout> layout, bool animated) {
    auto old = layout_;
    // From here to the end of the method layout_ still holds the old layout, and neither is
    // detached, so both can be asked for attributes.
    layout->setCollectionView(this);
    data_ = std::make_shared<GRCollectionViewData>(this, layout.get());
    data_->prepareToLoadData();

    // Copied before the loop below adds views, so a selected cell found in this copy had a view
    // before the change began.
    const auto shownBefore = visibleViews_;

    // The whole content is taken, not just the visible part, so elements far outside the bounds
    // get an entry too, and the cells among them are created below.
    const CGRect content = data_->collectionViewContentRect();
    std::unordered_set<GRCollectionViewItemKey> newKeys;
    std::unordered_map<GRCollectionViewItemKey, Interchange> interchange;
    for (const auto& a : data_->layoutAttributesForElementsInRect(content)) {
        auto key = GRCollectionViewItemKey::collectionItemKeyForLayoutAttributes(*a);
        newKeys.insert(key);
        const std::string kind = a->elementKind.value_or("");
        interchange[key] = {old ? attributesForKey(*old, key, kind) : nullptr, attributesForKey(*layout, key, kind)};
    }
    // Views in the table may belong to elements the new layout lacks. They get an entry here but
    // are not added to newKeys, which is how the free step tells them apart.
    for (const auto& [key, view] : visibleViews_) {
        std::string kind;
        if (key.type == uint32_t(GRCollectionViewItemType::SupplementaryView) && view->layoutAttributes())
            kind = view->layoutAttributes()->elementKind.value_or("");
        else if (key.type == uint32_t(GRCollectionViewItemType::DecorationView))
            kind = view->reuseIdentifier().value_or("");
        interchange[key] = {old ? attributesForKey(*old, key, kind) : nullptr, attributesForKey(*layout, key, kind)};
    }

    for (const auto& [key, infos] : interchange) {
        auto found = visibleViews_.find(key);
        if (key.type == uint32_t(GRCollectionViewItemType::Cell)) {
            if (found != visibleViews_.end()) {
                // The old place is applied outside the animation, which gives applyNew a starting
                // point to move from.
                found->second->applyLayoutAttributes(infos.previous);
            } else if (auto cell = createPreparedCellForItemAtIndexPath(key.indexPath, infos.previous)) {
                visibleViews_[key] = cell;
                addControlledSubview(cell);
            }
        } else if (key.type == uint32_t(GRCollectionViewItemType::SupplementaryView) && found == visibleViews_.end() &&
                   infos.previous) {
            if (auto view = createPreparedSupplementaryViewForElementOfKind(infos.previous->elementKind.value_or(""),
                                                                            infos.previous->indexPath, infos.previous)) {
                visibleViews_[key] = view;
                addControlledSubview(view);
            }
        }
    }

    // A selected cell that was on screen crosses in front of the others.
    for (const auto& path : selected_) {
        auto found = shownBefore.find(GRCollectionViewItemKey::collectionItemKeyForCellWithIndexPath(path));
        if (found == shownBefore.end()) continue;
        bringSubviewToFront(found->second.get());
        // The loop stops at the first match, so of several selected cells with a view just one is
        // raised.
        break;
    }

    // The size comes from the new layout's content, and the scroll position goes back to the
    // origin whatever it was before.
    setContentSize(content.size);
    setContentOffset(CGPointZero);

    std::weak_ptr<UIResponder> weak = weak_from_this();
    auto applyNew = [this, interchange] {
        for (const auto& [key, view] : visibleViews_)
            if (auto found = interchange.find(key); found != interchange.end()) view->applyLayoutAttributes(found->second.next);
    };
    // Views of elements the new layout does not have are queued and leave the table.
    auto free = [weak, newKeys] {
        auto self = std::static_pointer_cast<GRCollectionView>(weak.lock());
        if (!self) return;
        // Collected first, because erasing from the table while looping over it would invalidate
        // the loop's iterator. Decoration views are passed over and stay in the table.
        std::vector<std::pair<GRCollectionViewItemKey, std::shared_ptr<GRCollectionReusableView>>> gone;
        for (const auto& entry : self->visibleViews_)
            if (!newKeys.count(entry.first) && entry.first.type != uint32_t(GRCollectionViewItemType::DecorationView))
                gone.push_back(entry);
        for (auto& [key, view] : gone) {
            self->visibleViews_.erase(key);
            self->retireView(view, GRCollectionViewItemType(key.type));
        }
    };
    if (animated) {
        UIView::animateWithDuration(
            kTransitionDuration,
            [&] {
                // The flag stays set until the completion clears it. This block refers to local
                // variables, so it has to run before the method returns, unlike the completion,
                // which holds copies and a weak pointer.
                setFlag(GRFlagUpdatingLayout, true);
                applyNew();
            },
            [weak, free](bool) {
                free();
                if (auto self = std::static_pointer_cast<GRCollectionView>(weak.lock())) {
                    self->setFlag(GRFlagUpdatingLayout, false);
                    self->setNeedsLayout();
                }
            });
    } else {
        // Without animation both steps run at once, and the updating flag is not touched.
        applyNew();
        free();
    }
    // Detached only now, since the lookups for the starting places above still needed the old
    // layout.
    if (old) old->setCollectionView(nullptr);
    layout_ = std::move(layout);
}

}  // namespace mv
