/*
 * Breaks a section's items into rows and places the rows, the header and the footer in the
 * section's own coordinates, for either scrolling direction. A section's computeLayout goes over
 * its items once, opens a row when the next item no longer fits, and lets each finished row place
 * its items before the row's frame is made from the resulting size. Rows read dimension, margins
 * and spacing through back pointers to the section and its info, so these must be set first.
 * Results stand until invalidate is called.
 */
#include "collectionview/GRGridLayout.h"

#include "platform/foundation/Exception.h"

#include <algorithm>
#include <cmath>

namespace mv {

const char* const GRFlowLayoutCommonRowHorizontalAlignmentKey = "UIFlowLayoutCommonRowHorizontalAlignmentKey";
const char* const GRFlowLayoutLastRowHorizontalAlignmentKey = "UIFlowLayoutLastRowHorizontalAlignmentKey";
const char* const GRFlowLayoutRowVerticalAlignmentKey = "UIFlowLayoutRowVerticalAlignmentKey";

// Sections are held by unique_ptr, so the returned reference stays good while the vector grows.
// The back pointer is raw: the info must keep its address as long as its sections are laid out.
GRGridLayoutSection& GRGridLayoutInfo::addSection() {
    sections.push_back(std::make_unique<GRGridLayoutSection>());
    sections.back()->layoutInfo = this;
    return *sections.back();
}

// Rows.

void GRGridLayoutRow::addItem(GRGridLayoutItem* item) {
    items.push_back(item);
    item->rowObject = this;
    invalidate();
}

void GRGridLayoutRow::invalidate() {
    valid_ = false;
    rowSize = CGSizeZero;
    rowFrame = CGRectZero;
}

std::vector<CGRect> GRGridLayoutRow::layoutRowAndGenerateRectArray(bool wantRects) {
    if (!wantRects && valid_) return {};
    const GRGridLayoutInfo& info = *section->layoutInfo;
    const bool horizontal = info.horizontal;
    // When computeLayout closes a full row, the section's index already points past it. This is
    // therefore true only for the row that ends the section, even if that row happens to be full.
    const bool last = section->indexOfImcompleteRow == index;
    // 0 packs the items from the start and also applies when the options or the key are absent; 1
    // centres them, 2 moves them to the far end, 3 spreads the free length between them. With
    // horizontal scrolling, 1 and 2 have no effect.
    int64_t alignment = 0;
    if (info.rowAlignmentOptions) {
        auto found = info.rowAlignmentOptions->find(last ? GRFlowLayoutLastRowHorizontalAlignmentKey
                                                         : GRFlowLayoutCommonRowHorizontalAlignmentKey);
        if (found != info.rowAlignmentOptions->end()) alignment = found->second;
    }
    const UIEdgeInsets& m = section->sectionMargins;
    float usable = info.dimension - (horizontal ? m.top + m.bottom : m.left + m.right);
    const float spacing = horizontal ? section->verticalInterstice : section->horizontalInterstice;
    const int64_t n = count();
    // The range check covers index -1, which the count below asks for when the last row is empty.
    auto sizeOf = [&](int64_t k) { return fixedItemSize ? section->itemSize : (k >= 0 && k < n ? items[size_t(k)]->itemFrame.size : CGSizeZero); };
    auto lengthOf = [&](int64_t k) { CGSize s = sizeOf(k); return horizontal ? s.height : s.width; };

    // How many items fit: the last row counts on with virtual items of its last item's length,
    // so that its items line up with the columns of the full rows above.
    int64_t fitted = -1;
    if (n >= 1 || last) {
        // Items of no length with no spacing would fit forever: one per point of the dimension.
        const int64_t bound = n + int64_t(std::max(0.0f, info.dimension)) + 1;
        for (int64_t j = 0; j < bound; ++j) {
            float length = lengthOf(std::min(j, n - 1)) + (j >= 1 ? spacing : 0);
            if (usable < length) break;
            usable -= length;
            fitted = j;
            if (j + 1 >= n && !last) break;
        }
    }
    // With 300 usable, items of 100 and spacing 10, a full row takes 100 and 110, leaving 90. A
    // last row with one real item counts one virtual item and also leaves 90, so centring starts
    // both rows at 45.
    const float free = usable;
    float position = 0;
    if (!horizontal) {
        if (alignment == 1) position = free / 2;
        else if (alignment == 2) position = free;
    }
    // fitted is the index of the last item that fits, hence also the number of gaps. In the same
    // example the second item starts at 100 + 10 + 90 = 200 and ends at 300, flush with the edge.
    const float gap = fitted > 0 ? free / float(fitted) : 0;

    std::vector<CGRect> rects;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the union, from the zero rectangle at the origin
    for (int64_t k = 0; k < n; ++k) {
        CGSize size = sizeOf(k);
        CGRect rect;
        if (fixedItemSize) {
            rect = horizontal ? CGRectMake(0, position, size.width, size.height)
                              : CGRectMake(position, 0, size.width, size.height);
        } else {
            CGRect own = items[size_t(k)]->itemFrame;
            rect = horizontal ? CGRectMake(own.origin.x, position, size.width, size.height)
                              : CGRectMake(position, own.origin.y, size.width, size.height);
        }
        position += (horizontal ? size.height : size.width) + spacing + (alignment == 3 ? gap : 0);
        CGRect integral = CGRectIntegral(rect);
        // Items with their own sizes get their place within the row here, so layoutRow matters
        // even though it drops the returned rectangles.
        if (!fixedItemSize) items[size_t(k)]->itemFrame = integral;
        rects.push_back(integral);
        x0 = std::min(x0, CGRectGetMinX(rect));
        y0 = std::min(y0, CGRectGetMinY(rect));
        x1 = std::max(x1, CGRectGetMaxX(rect));
        y1 = std::max(y1, CGRectGetMaxY(rect));
    }
    // The union begins at the origin, so the size includes any leading offset: two items centred
    // from 45 to 255 give a width of 255.
    rowSize = CGSizeMake(x1 - x0, y1 - y0);
    valid_ = true;
    return rects;
}

// Sections.

GRGridLayoutItem& GRGridLayoutSection::addItem() {
    items.push_back(std::make_unique<GRGridLayoutItem>());
    items.back()->section = this;
    return *items.back();
}

GRGridLayoutRow& GRGridLayoutSection::addRow() {
    rows.push_back(std::make_unique<GRGridLayoutRow>());
    rows.back()->section = this;
    return *rows.back();
}

// The rows must go with the flag, because computeLayout refuses to start while rows are present.
// The items stay and are dealt out again.
void GRGridLayoutSection::invalidate() {
    valid_ = false;
    rows.clear();
}

void GRGridLayoutSection::computeLayout() {
    if (valid_) return;
    if (!rows.empty()) throw Exception("NSInternalInconsistencyException", "No rows shall be at this point.");
    const bool horizontal = layoutInfo->horizontal;
    const float dimension = layoutInfo->dimension;
    const UIEdgeInsets& m = sectionMargins;
    float H, W;
    if (horizontal) {
        headerFrame = CGRectMake(0, 0, headerDimension, dimension);
        W = headerDimension + m.left;
        H = 0;
    } else {
        headerFrame = CGRectMake(0, 0, dimension, headerDimension);
        H = headerDimension + m.top;
        W = 0;
    }
    const float usable = dimension - (horizontal ? m.top + m.bottom : m.left + m.right);
    const float spacing = horizontal ? verticalInterstice : horizontalInterstice;
    const int64_t n = itemsCount();
    GRGridLayoutRow* row = nullptr;
    int64_t count = 0;
    float remaining = 0;
    // The extra pass, with i equal to n, adds no item and only closes the last row. Without items
    // no row is made, and the section consists of header, margins and footer.
    for (int64_t i = 0; i <= n; ++i) {
        float length = 0;
        if (i < n) {
            CGSize size = fixedItemSize ? itemSize : items[size_t(i)]->itemFrame.size;
            length = horizontal ? size.height : size.width;
        }
        const bool spaced = count >= 1;
        if (spaced) length += spacing;
        if (i < n && length <= remaining) {
            remaining -= length;
            if (!fixedItemSize && row) row->addItem(items[size_t(i)].get());
        } else {
            if (row) {
                itemsByRowCount = std::max(itemsByRowCount, count);
                // A row of fixed-size items holds no item pointers and count() reads this number,
                // so it must be set before layoutRow.
                row->itemCount = count;
                // Moving the index on before layoutRow gives this row the common alignment; on the
                // final pass it still names this row, which then gets the last-row alignment.
                if (i < n) indexOfImcompleteRow = int64_t(rows.size());
                row->layoutRow();
                if (horizontal) {
                    row->rowFrame = CGRectMake(W, m.top, row->rowSize.width, row->rowSize.height);
                    W += row->rowSize.width + (i < n ? horizontalInterstice : 0);
                    H = std::max(H, row->rowSize.height);
                } else {
                    row->rowFrame = CGRectMake(m.left, H, row->rowSize.width, row->rowSize.height);
                    // With a header of 30, a top margin of 10, rows of 50 and an interstice of 5,
                    // the rows start at 40 and 95. None follows the last row, so H ends at 145.
                    H += row->rowSize.height + (i < n ? verticalInterstice : 0);
                    W = std::max(W, row->rowSize.width);
                }
            }
            if (i < n) {
                if (row) row->complete = true;
                row = &addRow();
                row->fixedItemSize = fixedItemSize;
                row->index = int64_t(rows.size()) - 1;
                indexOfImcompleteRow = row->index;
                // The item now starts a row, so the spacing counted for its place in the old row
                // is taken off again. An item longer than the usable length makes remaining
                // negative and so stays alone in its row.
                if (spaced) length -= spacing;
                count = 0;
                remaining = usable - length;
                if (!fixedItemSize) row->addItem(items[size_t(i)].get());
            }
        }
        ++count;
    }
    if (horizontal) {
        W += m.right;
        footerFrame = CGRectMake(W, 0, footerDimension, dimension);
        W += footerDimension;
    } else {
        H += m.bottom;
        footerFrame = CGRectMake(0, H, dimension, footerDimension);
        H += footerDimension;
    }
    frame = CGRectMake(0, 0, W, H);
    valid_ = true;
}

}  // namespace mv
