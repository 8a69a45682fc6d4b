/*
 * Lays out a row of colour chips and opens the one tapped. The list view gets its chips from
 * source_, which is built on colors_ and gives each chip a border and a tap action. setColors
 * replaces the colours and reloads, and a tap ends in showColorFullScreen.
 */
#include "browsing/MVSearchResultCell.h"

#include "browsing/MVColorDetailViewController.h"
#include "platform/ui/controllers/NavigationController.h"

namespace mv {

MVSearchResultCell::MVSearchResultCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    source_ = std::make_shared<CLColorArraySource>(colors_, [this](CLColorView& chip) {
        chip.layer()->setBorderWidth(1);
        chip.layer()->setBorderColor(UIColor::colorWithWhite(0.9f, 1)->CGColorRef());
        chip.action = UITargetAction::ownedBy(this, "_showColorFullScreen:", [this](UIResponder* sender, UIEvent*) {
            if (auto* tapped = dynamic_cast<CLColorView*>(sender)) showColorFullScreen(*tapped);
        });
    });
    listView_ = std::make_shared<CLColorListView>(contentView()->bounds());
    // Matches kChipsPerRow in the search controller, which cuts the results into rows; change the
    // two together.
    listView_->maxNumberOfColors = 5;
    listView_->edgeInset = UIEdgeInsets{5, 5, 0, 5};
    listView_->separatorWidth = 5;
    listView_->setDelegate(source_);
    contentView()->addSubview(listView_);
}

void MVSearchResultCell::setColors(CLColorList colors) {
    // A reused cell given the same colours keeps its chips without a reload.
    if (colors == colors_) return;
    colors_ = std::move(colors);
    listView_->reloadData();
}

void MVSearchResultCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    listView_->setFrame(contentView()->bounds());
}

void MVSearchResultCell::showColorFullScreen(CLColorView& chip) {
    auto controller = viewController.lock();
    auto* navigation = controller ? controller->navigationController() : nullptr;
    // Nothing is pushed if the controller has gone, has no navigation controller, or the chip has
    // no colour.
    if (!navigation || !chip.color()) return;
    auto detail = std::make_shared<MVColorDetailViewController>();
    detail->setColor(chip.color());
    navigation->pushViewController(detail, true);
}

}  // namespace mv
