/*
 * Lets the user move a check mark through the list of shipped guides and hands the marked one to
 * the delegate. The single section's row numbers are indexes into CLLibrary::veltoraFandecks(),
 * and librarySelection_ is the one record of the choice. Taps change it, cells are marked by
 * comparing with it, and done() reports it while cancel() leaves it out.
 */
#include "browsing/FandeckPickerController.h"

#include "browsing/FandeckInfoViewController.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/scroll/TableViewCell.h"
#include "shell/FourCharacterTag.h"

namespace mv {

namespace {

// Finds the cover view again inside a reused cell.
constexpr int kCoverTag = fourCharacterTag("imgv");

}  // namespace

FandeckPickerController::FandeckPickerController(std::shared_ptr<CLLibrary> selection)
    : UITableViewController(UITableViewStyle::Plain), librarySelection_(std::move(selection)) {
    setTitle("Fandeck");
}

void FandeckPickerController::done() {
    // With no row tapped this is still the guide given to the constructor, which may be null.
    if (auto d = delegate()) d->fandeckPickerControllerDidPickLibrary(*this, librarySelection_);
}

void FandeckPickerController::cancel() {
    if (auto d = delegate()) d->fandeckPickerControllerDidCancel(*this);
}

void FandeckPickerController::viewDidLoad() {
    UITableViewController::viewDidLoad();
    tableView()->setRowHeight(59);
    // The button handlers hold the picker weakly, since the picker's own navigation item keeps the
    // buttons and a strong capture could keep the picker alive. The buttons are made here and not
    // in the constructor because shared_from_this() needs an owning shared_ptr to exist.
    std::weak_ptr<UIResponder> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<FandeckPickerController>(weak.lock()); };
    navigationItem()->setRightBarButtonItem(std::make_shared<UIBarButtonItem>(
        UIBarButtonSystemItem::Done, UITargetAction(shared_from_this(), "done:", [self](UIResponder*, UIEvent*) {
            if (auto picker = self()) picker->done();
        })));
    navigationItem()->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(
        UIBarButtonSystemItem::Cancel, UITargetAction(shared_from_this(), "cancel:", [self](UIResponder*, UIEvent*) {
            if (auto picker = self()) picker->cancel();
        })));
}

void FandeckPickerController::viewWillAppear(bool animated) {
    UITableViewController::viewWillAppear(animated);
    if (auto row = rowOfLibrary(librarySelection_))
        tableView()->scrollToRowAtIndexPath({0, *row}, UITableViewScrollPosition::Middle, false);
}

std::optional<int64_t> FandeckPickerController::rowOfLibrary(const std::shared_ptr<CLLibrary>& library) {
    const auto& guides = CLLibrary::veltoraFandecks();
    // Guides are matched by pointer, not by name, and a null library ends the loop before its
    // first pass.
    for (size_t row = 0; library && row < guides.size(); ++row)
        if (guides[row] == library) return int64_t(row);
    return std::nullopt;
}

void FandeckPickerController::setCheckMark(UITableViewCell& cell, bool checked) {
    // The cell's built-in image view carries the mark, while the cover has a view of its own, so
    // changing the mark leaves the cover alone.
    cell.imageView()->setImage(checked ? UIImage::imageNamed("check.png") : nullptr);
    cell.setNeedsLayout();
}

int64_t FandeckPickerController::numberOfRowsInSection(UITableView&, int64_t) {
    return int64_t(CLLibrary::veltoraFandecks().size());
}

std::shared_ptr<UITableViewCell> FandeckPickerController::cellForRowAtIndexPath(UITableView& table, IndexPath indexPath) {
    auto cell = table.dequeueReusableCellWithIdentifier("cell");
    if (!cell) {
        // What is the same for every row is set up once, when the cell is made; the mark and the
        // cover image are set below on each call, because a reused cell still shows those of its
        // former row.
        cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "cell");
        cell->setAccessoryType(UITableViewCellAccessoryType::DetailDisclosureButton);
        // The cover fills the row, shifted right to leave the check mark its room.
        CGRect frame = CGRectInset(cell->contentView()->bounds(), 30, 6);
        // In a content view 320 wide the inset gives x = 30 and width 260; these two steps make it
        // x = 37 and width 276, which leaves 7 points free on the right.
        frame.origin.x += 7;
        frame.size.width += 16;
        auto cover = std::make_shared<UIImageView>(frame);
        cover->setBackgroundColor(nullptr);
        cover->setOpaque(false);
        cover->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        cover->setTag(kCoverTag);
        cover->layer()->setShadowOpacity(0.3f);
        cover->layer()->setShadowOffset(CGSizeZero);
        cover->setContentMode(UIViewContentMode::ScaleAspectFit);
        cell->contentView()->addSubview(cover);
    }
    const auto& guide = CLLibrary::veltoraFandecks().at(size_t(indexPath.row()));
    setCheckMark(*cell, guide == librarySelection_);
    if (auto* cover = dynamic_cast<UIImageView*>(cell->contentView()->viewWithTag(kCoverTag))) cover->setImage(guide->coverImage());
    return cell;
}

void FandeckPickerController::didSelectRowAtIndexPath(UITableView& table, IndexPath indexPath) {
    const auto& guide = CLLibrary::veltoraFandecks().at(size_t(indexPath.row()));
    // Tapping the row already marked only clears its highlight.
    if (guide != librarySelection_) {
        // The old row must be looked up before librarySelection_ is overwritten. A row that has no
        // cell at the moment is skipped here and gets its proper mark when cellForRowAtIndexPath()
        // next fills a cell for it.
        if (auto previous = rowOfLibrary(librarySelection_))
            if (auto cell = table.cellForRowAtIndexPath({0, *previous})) setCheckMark(*cell, false);
        librarySelection_ = guide;
        if (auto cell = table.cellForRowAtIndexPath(indexPath)) setCheckMark(*cell, true);
    }
    table.deselectRowAtIndexPath(indexPath, true);
}

void FandeckPickerController::accessoryButtonTappedForRowWithIndexPath(UITableView&, IndexPath indexPath) {
    // Outside a navigation controller the detail button does nothing.
    if (auto* navigation = navigationController())
        navigation->pushViewController(std::make_shared<FandeckInfoViewController>(CLLibrary::veltoraFandecks().at(size_t(indexPath.row()))),
                                       true);
}

}  // namespace mv
