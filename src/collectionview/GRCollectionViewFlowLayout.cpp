/*
 * Arranges items in rows, section by section, and reports where items, headers and footers lie.
 * prepareLayout has to run first: it builds a new info_ from the view's counts, the delegate's
 * answers and the layout's own properties, has each section lay itself out, then stacks the
 * sections along the scrolling axis. The queries read info_ and add section and row origins to
 * reach content coordinates; without it they have no frames to give. Sections with one fixed item
 * size store a count instead of item objects, so their items are derived from row numbers.
 */
#include "collectionview/GRCollectionViewFlowLayout.h"

#include "collectionview/GRCollectionView.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <algorithm>

namespace mv {

GRCollectionViewFlowLayout::GRCollectionViewFlowLayout()
    : rowAlignmentOptions(GRRowAlignmentOptions{{GRFlowLayoutCommonRowHorizontalAlignmentKey, 3},
                                                {GRFlowLayoutLastRowHorizontalAlignmentKey, 3},
                                                {GRFlowLayoutRowVerticalAlignmentKey, 1}}) {}

void GRCollectionViewFlowLayout::initWithCoder(KeyedUnarchiver& coder) {
    GRCollectionViewLayout::initWithCoder(coder);
    // The constructor's alignment options don't survive decoding: a decoded layout passes none on
    // to the layout info.
    rowAlignmentOptions.reset();
    rectCache_.clear();
    auto text = [&](std::string_view key) -> std::string {
        Value v = coder.decodeValueForKey(key);
        const std::string* s = v.getString();
        return s ? *s : std::string();
    };
    // Values of the wrong shape keep the defaults.
    auto size = [&](std::string_view key, CGSize& into) {
        if (!coder.containsValueForKey(key)) return;
        if (auto v = CGSizeFromString(text(key))) into = *v;
    };
    // An absent key leaves the property as it was, so the defaults hold for whatever the archive
    // doesn't mention.
    auto number = [&](std::string_view key, float& into) {
        if (coder.containsValueForKey(key)) into = coder.decodeFloatForKey(key);
    };
    size("UIItemSize", itemSize);
    number("UIInteritemSpacing", minimumInteritemSpacing);
    number("UILineSpacing", minimumLineSpacing);
    size("UIFooterReferenceSize", footerReferenceSize);
    size("UIHeaderReferenceSize", headerReferenceSize);
    if (coder.containsValueForKey("UISectionInset"))
        if (auto v = UIEdgeInsetsFromString(text("UISectionInset"))) sectionInset = *v;
    // Just the value 1 means horizontal; a different number gives vertical.
    if (coder.containsValueForKey("UIScrollDirection"))
        scrollDirection = coder.decodeInt64ForKey("UIScrollDirection") == 1 ? GRCollectionViewScrollDirection::Horizontal
                                                                             : GRCollectionViewScrollDirection::Vertical;
}

void GRCollectionViewFlowLayout::prepareLayout() {
    // A fresh object on each pass, since getSizingInfos refuses to add sections to one that
    // already has some.
    info_ = std::make_unique<GRGridLayoutInfo>();
    info_->horizontal = scrollDirection == GRCollectionViewScrollDirection::Horizontal;
    GRCollectionView* view = collectionView();
    CGSize bounds = view ? view->bounds().size : CGSizeZero;
    // The extent across the scrolling axis, which is what a row has to fit into. Bounds of 320 by
    // 480 give 320 when scrolling vertically and 480 when scrolling horizontally.
    info_->dimension = info_->horizontal ? bounds.height : bounds.width;
    info_->rowAlignmentOptions = rowAlignmentOptions;
    // Sizes must be collected before the sections are placed, because updateItemsLayout works only
    // on the sections added here.
    getSizingInfos();
    updateItemsLayout();
}

void GRCollectionViewFlowLayout::getSizingInfos() {
    if (!info_->sections.empty()) throw Exception("NSInternalInconsistencyException", "Grid layout is already populated?");
    GRCollectionView* view = collectionView();
    if (!view) return;
    // A delegate that doesn't implement the flow layout's interface becomes null here, and the
    // layout's own properties then apply to every section.
    auto delegate = std::dynamic_pointer_cast<GRCollectionViewDelegateFlowLayout>(view->collectionDelegate());
    const bool horizontal = info_->horizontal;
    for (int64_t s = 0, sections = view->numberOfSections(); s < sections; ++s) {
        GRGridLayoutSection& section = info_->addSection();
        // Lines follow one another along the scrolling axis, so line spacing is the vertical gap
        // in a vertical layout and the horizontal gap in a horizontal one. Spacing between items
        // takes the other direction. The delegate's values below are assigned by the same rule.
        section.verticalInterstice = horizontal ? minimumInteritemSpacing : minimumLineSpacing;
        section.horizontalInterstice = horizontal ? minimumLineSpacing : minimumInteritemSpacing;
        std::optional<UIEdgeInsets> inset;
        std::optional<float> lineSpacing, interitemSpacing;
        std::optional<CGSize> header, footer;
        if (delegate) {
            inset = delegate->insetForSectionAtIndex(*view, *this, s);
            lineSpacing = delegate->minimumLineSpacingForSectionAtIndex(*view, *this, s);
            interitemSpacing = delegate->minimumInteritemSpacingForSectionAtIndex(*view, *this, s);
            header = delegate->referenceSizeForHeaderInSection(*view, *this, s);
            footer = delegate->referenceSizeForFooterInSection(*view, *this, s);
        }
        section.sectionMargins = inset.value_or(sectionInset);
        if (lineSpacing) (horizontal ? section.horizontalInterstice : section.verticalInterstice) = *lineSpacing;
        if (interitemSpacing) (horizontal ? section.verticalInterstice : section.horizontalInterstice) = *interitemSpacing;
        CGSize h = header.value_or(headerReferenceSize), f = footer.value_or(footerReferenceSize);
        // Only the extent along the scrolling axis is taken. A header size of 320 by 40 counts as
        // 40 in a vertical layout and as 320 in a horizontal one.
        section.headerDimension = horizontal ? h.width : h.height;
        section.footerDimension = horizontal ? f.width : f.height;
        const int64_t count = view->numberOfItemsInSection(s);
        // When nobody gives individual sizes, the shared size and the count suffice and no item
        // objects are made. Otherwise the delegate is asked about each item of the section on
        // every preparation, so its answer should be cheap.
        if (!delegate || !delegate->answersSizeForItem()) {
            section.fixedItemSize = true;
            section.itemSize = itemSize;
            section.storedItemsCount = count;
        } else {
            for (int64_t i = 0; i < count; ++i)
                section.addItem().itemFrame.size = delegate->sizeForItemAtIndexPath(*view, *this, IndexPath{s, i});
        }
    }
}

void GRCollectionViewFlowLayout::updateItemsLayout() {
    float X = 0, Y = 0;
    for (auto& section : info_->sections) {
        section->computeLayout();
        // Sections are laid out at the origin; stacking moves them along the scrolling axis.
        CGRect f = section->frame;
        // The copy f was taken before the move, so the running offset grows by the section's own
        // extent alone. Two vertical sections with heights 100 and 50 at the origin end up at y 0
        // and 100, and Y becomes 150. The other axis keeps the largest extent found.
        if (info_->horizontal) {
            section->frame.origin.x += X;
            X += f.origin.x + f.size.width;
            Y = std::max(Y, f.origin.y + f.size.height);
        } else {
            section->frame.origin.y += Y;
            Y += f.origin.y + f.size.height;
            X = std::max(X, f.origin.x + f.size.width);
        }
    }
    GRCollectionView* view = collectionView();
    CGSize bounds = view ? view->bounds().size : CGSizeZero;
    // Content is at least as long as the view along the scrolling axis: a total height of 150 in a
    // view 480 high is reported as 480.
    if (info_->horizontal) X = std::max(X, bounds.width);
    else Y = std::max(Y, bounds.height);
    info_->contentSize = CGSizeMake(X, Y);
}

CGSize GRCollectionViewFlowLayout::collectionViewContentSize() { return info_ ? info_->contentSize : CGSizeZero; }

// Gives the item rectangles of a section's first row, relative to that row, and computes them once
// per section until the cache is cleared. The reference points into rectCache_, so it must not be
// used after invalidateLayout or initWithCoder. The section number has to be valid, as it is not
// checked here.
const std::vector<CGRect>& GRCollectionViewFlowLayout::firstRowRects(int64_t s) {
    auto found = rectCache_.find(s);
    if (found != rectCache_.end()) return found->second;
    GRGridLayoutSection& section = *info_->sections[size_t(s)];
    std::vector<CGRect> rects;
    if (!section.rows.empty()) rects = section.rows.front()->itemRects();
    return rectCache_[s] = std::move(rects);
}

std::vector<std::shared_ptr<GRCollectionViewLayoutAttributes>> GRCollectionViewFlowLayout::layoutAttributesForElementsInRect(
    CGRect rect) {
    std::vector<std::shared_ptr<GRCollectionViewLayoutAttributes>> result;
    if (!info_) return result;
    for (size_t index = 0; index < info_->sections.size(); ++index) {
        GRGridLayoutSection& section = *info_->sections[index];
        if (!CGRectIntersectsRect(section.frame, rect)) continue;
        const int64_t s = int64_t(index);
        const CGPoint origin = section.frame.origin;
        // Header and footer frames are relative to the section, so they are shifted before the
        // test against the rectangle. One without area produces no attributes, and thus no view is
        // requested for it through this result.
        auto supplementary = [&](CGRect frame, const char* kind) {
            frame = CGRectOffset(frame, origin.x, origin.y);
            if (CGRectIsEmpty(frame) || !CGRectIntersectsRect(frame, rect)) return;
            auto a = GRCollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(kind, IndexPath{s, 0});
            a->setFrame(frame);
            result.push_back(a);
        };
        supplementary(section.headerFrame, GRCollectionElementKindSectionHeader);
        // Rows of equal-sized items share the first row's rectangles, which saves computing them
        // for each row.
        const std::vector<CGRect>* fixedRects = section.fixedItemSize ? &firstRowRects(s) : nullptr;
        for (auto& row : section.rows) {
            CGRect rowFrame = CGRectOffset(row->rowFrame, origin.x, origin.y);
            if (!CGRectIntersectsRect(rowFrame, rect) || row->count() < 1) continue;
            for (int64_t k = 0; k < row->count(); ++k) {
                CGRect itemRect;
                int64_t item;
                if (fixedRects) {
                    // The row's own count ends a short last row; this check also stops the loop if
                    // the first row has fewer rectangles than the row has items.
                    if (size_t(k) >= fixedRects->size()) break;
                    itemRect = (*fixedRects)[size_t(k)];
                    // With 4 items per row, position 1 in row 2 is item 1 + 2 * 4 = 9.
                    // layoutAttributesForItemAtIndexPath reverses this by division and remainder.
                    item = k + row->index * section.itemsByRowCount;
                } else {
                    GRGridLayoutItem* it = row->items[size_t(k)];
                    itemRect = it->itemFrame;
                    // The row refers to its items by pointer, so the item's number is recovered by
                    // comparing addresses with the section's owned items. This is a linear search
                    // for each item in a visible row.
                    auto at = std::find_if(section.items.begin(), section.items.end(),
                                           [&](auto& owned) { return owned.get() == it; });
                    item = int64_t(at - section.items.begin());
                }
                auto a = GRCollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(IndexPath{s, item});
                // rowFrame already includes the section's origin. An item at x 110 in a row at y
                // 50 of a section at y 150 lands at (110, 200).
                a->setFrame(CGRectOffset(itemRect, rowFrame.origin.x, rowFrame.origin.y));
                result.push_back(a);
            }
        }
        supplementary(section.footerFrame, GRCollectionElementKindSectionFooter);
    }
    return result;
}

std::shared_ptr<GRCollectionViewLayoutAttributes> GRCollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    IndexPath path) {
    auto a = GRCollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(path);
    if (!info_ || path.section < 0 || size_t(path.section) >= info_->sections.size()) return a;
    GRGridLayoutSection& section = *info_->sections[size_t(path.section)];
    CGRect itemRect = CGRectZero;
    GRGridLayoutRow* row = nullptr;
    // Item 9 with 4 per row gives row 9 / 4 = 2 and position 9 % 4 = 1. The test for zero protects
    // the division, and the comparison with the row count keeps the row lookup in range.
    if (section.fixedItemSize && section.itemsByRowCount != 0 && path.item >= 0 &&
        path.item / section.itemsByRowCount < int64_t(section.rows.size())) {
        row = section.rows[size_t(path.item / section.itemsByRowCount)].get();
        auto rects = row->itemRects();
        size_t k = size_t(path.item % section.itemsByRowCount);
        if (k < rects.size()) itemRect = rects[k];
    } else if (path.item >= 0 && path.item < int64_t(section.items.size())) {
        itemRect = section.items[size_t(path.item)]->itemFrame;
        row = section.items[size_t(path.item)]->rowObject;
    }
    CGPoint rowOrigin = row ? row->rowFrame.origin : CGPointZero;
    // An item that neither branch found has no row and a zero rectangle, so it gets an empty frame
    // at the section's origin rather than a null result.
    a->setFrame(CGRectOffset(itemRect, rowOrigin.x + section.frame.origin.x, rowOrigin.y + section.frame.origin.y));
    return a;
}

std::shared_ptr<GRCollectionViewLayoutAttributes> GRCollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(
    const std::string& kind, IndexPath path) {
    if (!info_ || path.section < 0 || size_t(path.section) >= info_->sections.size()) return nullptr;
    GRGridLayoutSection& section = *info_->sections[size_t(path.section)];
    const bool footer = kind == GRCollectionElementKindSectionFooter;
    CGRect frame = CGRectOffset(footer ? section.footerFrame : section.headerFrame, section.frame.origin.x,
                                section.frame.origin.y);
    // Unlike the item query, this one answers null for a header or footer without area, matching
    // its absence from the rectangle query.
    if (CGRectIsEmpty(frame)) return nullptr;
    auto a = GRCollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(
        footer ? GRCollectionElementKindSectionFooter : GRCollectionElementKindSectionHeader, IndexPath{path.section, 0});
    a->setFrame(frame);
    return a;
}

// Drops only the cached first-row rectangles, which depend on the current geometry. info_ remains
// readable until the next prepareLayout replaces it.
void GRCollectionViewFlowLayout::invalidateLayout() { rectCache_.clear(); }

bool GRCollectionViewFlowLayout::shouldInvalidateLayoutForBoundsChange(CGRect newBounds) {
    GRCollectionView* view = collectionView();
    if (!view) return false;
    CGRect current = view->bounds();
    if (scrollDirection == GRCollectionViewScrollDirection::Horizontal) return newBounds.size.width != current.size.width;
    return newBounds.size.height != current.size.height;
}

}  // namespace mv
