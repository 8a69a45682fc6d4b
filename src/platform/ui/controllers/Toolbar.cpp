/*
 * Keeps the bar's items in order and lays their views out in one row. setItems drops null items,
 * so the other methods use the entries of items_ unchecked.
 */
#include "platform/ui/controllers/Toolbar.h"

#include <algorithm>
#include <cmath>

namespace mv {

namespace {
constexpr float kEdge = 6;
constexpr float kGap = 8;
}  // namespace

UIToolbar::UIToolbar(CGRect frame) : UIBar(frame) {}

// The items come by value, so clearing items_ is harmless even when barButtonItemViewChanged
// passes items_ itself.
void UIToolbar::setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool animated) {
    items_.clear();
    std::vector<std::shared_ptr<UIView>> views;
    auto tint = itemTint();
    for (auto& item : items) {
        if (!item) continue;
        item->setBarTintColor(tint);
        if (auto view = item->barView()) views.push_back(std::move(view));
        items_.push_back(std::move(item));
    }
    showItemViews(std::move(views), animated);
}

void UIToolbar::tintChanged() {
    auto tint = itemTint();
    for (auto& item : items_) item->setBarTintColor(tint);
}

// Two passes: the first adds up the fixed widths, the second places the views. In a 320 point bar
// holding a 60 point button, a flexible space and a 40 point button, the room is 320 - 12 - 100 -
// 16 = 192, so the buttons start at 6 and 274 and the last ends at 314.
void UIToolbar::layoutSubviews() {
    CGRect b = bounds();
    // The room left by the items and fixed spaces, shared by the flexible spaces.
    float used = 0;
    int flexible = 0;
    for (auto& item : items_) {
        if (item->isFlexibleSpace()) ++flexible;
        else if (item->isSpace()) used += item->width();
        else if (auto view = item->view(); view && view->superview() == this) used += view->frame().size.width;
    }
    size_t gaps = items_.empty() ? 0 : items_.size() - 1;
    // Never negative: when the items are too wide, flexible spaces shrink to nothing and the row
    // runs past the right edge.
    float room = std::max(0.0f, b.size.width - 2 * kEdge - used - kGap * float(gaps));
    float share = flexible ? room / float(flexible) : 0;
    float x = b.origin.x + kEdge;
    for (auto& item : items_) {
        if (item->isFlexibleSpace()) {
            x += share + kGap;
            continue;
        }
        if (item->isSpace()) {
            x += item->width() + kGap;
            continue;
        }
        UIView* view = item->view();
        if (!view || view->superview() != this) continue;
        CGSize size = view->frame().size;
        view->setFrame(CGRectMake(std::round(x), b.origin.y + std::floor((b.size.height - size.height) / 2), size.width, size.height));
        x += size.width + kGap;
    }
}

}  // namespace mv
