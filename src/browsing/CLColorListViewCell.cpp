/*
 * Builds the chip strip of a table row and places it beside or in place of the text. The array
 * source feeds the strip from the row's colours and gives each chip it sets up an action, so a tap
 * passes through touchUpInColorView to the row's own action. setColors refills the strip, and
 * layoutSubviews sizes it to its chips before placing it.
 */
#include "browsing/CLColorListViewCell.h"

#include "shell/UIViewDump.h"

namespace mv {

CLColorListViewCell::CLColorListViewCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    source_ = std::make_shared<CLColorArraySource>(colors_, [this](CLColorView& chip) {
        chip.action = UITargetAction::ownedBy(this, "_touchUpInColorView:", [this](UIResponder* sender, UIEvent*) {
            if (auto* tapped = dynamic_cast<CLColorView*>(sender)) touchUpInColorView(*tapped);
        });
    });
    colorListView_ = std::make_shared<CLColorListView>(contentView()->bounds());
    colorListView_->maxNumberOfColors = 5;
    colorListView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    colorListView_->separatorWidth = 2;
    colorListView_->setDelegate(source_);
    contentView()->addSubview(colorListView_);
}

void CLColorListViewCell::setColors(std::vector<CLColorRef> colors) {
    if (colors == colors_) return;
    colors_ = std::move(colors);
    // The slot count is set before the reload so that the strip is rebuilt with the new number of
    // slots.
    colorListView_->maxNumberOfColors = colors_.size();
    colorListView_->reloadData();
}

void CLColorListViewCell::prepareForReuse() {
    UITableViewCell::prepareForReuse();
    colors_.clear();
}

void CLColorListViewCell::touchUpInColorView(CLColorView& chip) {
    if (!action.isEmpty()) action.send(&chip, nullptr);
}

void CLColorListViewCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    colorListView_->sizeToFit();
    if (style() == UITableViewCellStyle::Default) {
        centerInSuperview(*colorListView_);
        return;
    }
    const CGRect content = contentView()->bounds();
    CGRect strip = colorListView_->frame();
    strip.origin.x = content.size.width - strip.size.width - 10;
    colorListView_->setFrame(CGRectIntegral(strip));
    CGRect label = textLabel()->frame();
    label.origin.y = 0;
    // With content 320 wide, a strip of 100 and a label at x 10, the strip starts at 210 and the
    // label is 191 wide, ending at 201.
    label.size.width = content.size.width - label.origin.x - strip.size.width - 10 - 9;
    label.size.height = content.size.height;
    textLabel()->setFrame(CGRectIntegral(label));
}

}  // namespace mv
