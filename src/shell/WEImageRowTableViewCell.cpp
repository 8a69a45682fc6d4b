/*
 * Keeps a row of tappable controls in step with a requested count and spreads them evenly over the
 * cell's content view. setNumberOfViews creates or drops controls and asks for a layout, and
 * layoutSubviews then works out the frames from the count and the cell's size. The order of
 * buttonViews_ is both the left-to-right order and the index that tappedItem reports.
 */
#include "shell/WEImageRowTableViewCell.h"

#include "platform/ui/view/GestureRecognizer.h"

#include <algorithm>

namespace mv {

namespace {
constexpr float kGap = 4;
}  // namespace

WEImageRowTableViewCell::WEImageRowTableViewCell(UITableViewCellStyle, std::string reuseIdentifier)
    : UITableViewCell(UITableViewCellStyle::Default, std::move(reuseIdentifier)) {
    setAccessoryType(UITableViewCellAccessoryType::None);
    setBackgroundColor(nullptr);
    setOpaque(false);
    setSelectionStyle(UITableViewCellSelectionStyle::None);
}

void WEImageRowTableViewCell::setNumberOfViews(size_t count) {
    while (buttonViews_.size() > count) {
        buttonViews_.back()->removeFromSuperview();
        buttonViews_.pop_back();
    }
    // New items bind to sharedFromThis(), so the cell must already be owned by a shared pointer;
    // the count can't be set from a constructor.
    while (buttonViews_.size() < count) {
        auto item = std::make_shared<WEDimmingView>(CGRectZero, viewClass_);
        item->view()->setClipsToBounds(true);
        item->setBackgroundColor(nullptr);
        item->setOpaque(false);
        // The control holds the cell weakly and only calls while it lives.
        item->addTarget(sharedFromThis(), "_tappedItem:", [this](UIResponder* sender, UIEvent*) { tappedItem(sender); },
                        UIControlEventTouchUpInside);
        if (canDragViews_) addLongPress(*item);
        buttonViews_.push_back(item);
        contentView()->addSubview(item);
    }
    setNeedsLayout();
}

void WEImageRowTableViewCell::setCanDragViews(bool canDrag) {
    if (canDragViews_ == canDrag) return;
    canDragViews_ = canDrag;
    for (const auto& item : buttonViews_) {
        if (canDrag) {
            addLongPress(*item);
            continue;
        }
        // Copied, not bound by reference, so that the removals below can't disturb the loop.
        const auto recognizers = item->gestureRecognizers();
        for (const auto& recognizer : recognizers)
            if (dynamic_cast<UILongPressGestureRecognizer*>(recognizer.get())) item->removeGestureRecognizer(recognizer.get());
    }
}

void WEImageRowTableViewCell::addLongPress(WEDimmingView& item) {
    auto press = std::make_shared<UILongPressGestureRecognizer>(sharedFromThis(), "_longPress:",
                                                                [this](UIGestureRecognizer&) { longPress(); });
    press->minimumPressDuration = 0.3;
    item.addGestureRecognizer(press);
}

void WEImageRowTableViewCell::tappedItem(const UIResponder* item) {
    auto found = std::find_if(buttonViews_.begin(), buttonViews_.end(), [&](const auto& v) { return v.get() == item; });
    // A sender that is no longer in the row has no index to report and is ignored.
    if (found == buttonViews_.end()) return;
    if (auto delegate = delegate_.lock())
        delegate->imageRowTableViewCell(*this, static_cast<size_t>(found - buttonViews_.begin()));
}

void WEImageRowTableViewCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const bool grouped = tableView() && tableView()->style() == UITableViewStyle::Grouped;
    CGRect r = contentView()->bounds();
    if (grouped) r = CGRectInset(r, 2, 4);
    // The height loses only one gap, so in a plain table the items reach the bottom edge and the
    // next row's top margin makes the space between rows.
    r = CGRectMake(r.origin.x + kGap, r.origin.y + kGap - (grouped ? 2 : 0), r.size.width - 2 * kGap, r.size.height - kGap);
    if (buttonViews_.empty()) return;
    const float n = static_cast<float>(buttonViews_.size());
    // n items have n - 1 gaps between them: four items in 312 points get (312 - 12) / 4 = 75 each
    // and start 79 apart. The check above keeps n from being 0 here.
    const float width = (r.size.width - kGap * (n - 1)) / n;
    float x = r.origin.x;
    for (const auto& item : buttonViews_) {
        item->setFrame(CGRectMake(x, r.origin.y, width, r.size.height));
        x += width + kGap;
    }
}

}  // namespace mv
