/*
 * Shows a guide as a flow of page cards and opens a tapped page as a row of chips. The tap stores
 * the page's colours, starts a flip view over the flow and schedules the flow's fade; when the
 * flip ends, the paging row takes its place. A tap on the centred chip offers its colour to the
 * delegate, and closing reverses the steps. focusPageColors_ is set while a page is open, opening
 * or sliding away, and isOpeningColorFocus_ blocks a second tap during the flip. The flip and the
 * row are siblings of the flow, found again by tag.
 */
#include "browsing/ClassicChooserViewController.h"

#include "colormodel/CLColor.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/view/Application.h"
#include "shell/FourCharacterTag.h"
#include "shell/UIViewDump.h"

#include <cstdio>

namespace mv {

namespace {

// The flow fades out this long after a page was tapped, while the page flips open.
constexpr double kHideFlowDelay = 0.3;
// These tags are how flipView() and focusRow() find their views, so they must differ from each
// other and from other tags in the flow's superview.
constexpr int kFlipTag = fourCharacterTag("cfav");
constexpr int kFocusRowTag = fourCharacterTag("fcus");
// The flip is this much shorter than the flow, leaving the index strip below it in view.
constexpr float kFlipBottomCut = 30;
constexpr float kChipSide = 100;

std::string pageTitle(const std::string& pageName) {
    char text[256];
    // A name too long for the buffer is cut, and the text stays terminated.
    std::snprintf(text, sizeof text, "Page %s", pageName.c_str());
    return text;
}

}  // namespace

// The result is a flow index, not a page. In the fan, 200 pages give item 195, which is page 4; up
// to five pages start at the middle, so 5 gives 2 and 0 gives 0.
unsigned ClassicChooserViewController::initialItemForPageCount(uint32_t pages) { return pages > 5 ? pages - 5 : pages / 2; }

unsigned ClassicChooserViewController::realIndexForFlowViewIndex(unsigned index) const {
    const int64_t pages = library() ? library()->numberOfPages() : 0;
    // The fan runs backwards with the cover last: of 200 pages, item 0 is page 199, item 199 is
    // page 0 and item 200 is the cover. Other layouts have the cover at item 0 and page 0 at item
    // 1. Signed arithmetic lets the cover come out as -1, which becomes MVFlowViewNoIndex.
    const int64_t page = flowView_ && flowView_->layoutType() == MVFlowViewLayoutTypeFan ? pages - index - 1 : int64_t(index) - 1;
    return page < 0 ? MVFlowViewNoIndex : unsigned(page);
}

void ClassicChooserViewController::loadView() {
    UIViewController::loadView();
    flowView_ = std::make_shared<MVFlowView>(view()->bounds());
    flowView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // shared_from_this() needs the controller to be owned by a shared_ptr before its view is first
    // loaded.
    flowView_->setDataSource(std::dynamic_pointer_cast<MVFlowViewDataSource>(shared_from_this()));
    view()->addSubview(flowView_);
}

void ClassicChooserViewController::viewDidLoad() {
    UIChooserViewController::viewDidLoad();
    // The switch to the fan must not be seen as a movement when the view first appears.
    flowView_->setAnimationsDisabledForNextLayout();
    flowView_->setLayoutType(MVFlowViewLayoutTypeFan);  // the main screen then sets the layout it wants
    flowView_->setBackgroundColor(UIColor::colorWithPatternImage(UIImage::imageNamed("palettesBackground.png")));
    flowView_->label()->setText(library() ? library()->name() : std::string());
    flowView_->reloadData();
}

void ClassicChooserViewController::dataSourceChanged() {
    UIChooserViewController::dataSourceChanged();
    // A guide given before the view loads is shown when it loads.
    if (!isViewLoaded()) return;
    flowView_->setAnimationsDisabledForNextLayout();
    flowView_->label()->setText(library() ? library()->name() : std::string());
    flowView_->reloadData();
    // The selection follows the reload because it is an index into the new guide's items.
    flowView_->setSelectedItemIndex(initialItemForPageCount(library() ? library()->numberOfPages() : 0), false);
}

void ClassicChooserViewController::displayProfileChanged() {
    UIChooserViewController::displayProfileChanged();
    if (!isViewLoaded()) return;
    // Every card is drawn again with the new display colours, at the same place.
    const unsigned selection = flowView_->selectedItemIndex();
    // The selection was read before the reload and is put back after it, so the user's place does
    // not depend on what a reload does to it.
    flowView_->reloadData();
    flowView_->setSelectedItemIndex(selection, false);
}

// The flow's data.

unsigned ClassicChooserViewController::numberOfItemsInflowView(MVFlowView&) {
    // One item more than the pages, for the cover.
    return library() ? library()->numberOfPages() + 1 : 0;
}

std::shared_ptr<MVFlowItem> ClassicChooserViewController::flowViewItemAtIndex(MVFlowView& flowView, unsigned index) {
    auto item = std::dynamic_pointer_cast<MVFandeckFlowViewItem>(flowView.dequeueReusableItem());
    if (!item) item = std::make_shared<MVFandeckFlowViewItem>(0);
    // From here a library is needed; numberOfItemsInflowView reports no items without one.
    const unsigned page = realIndexForFlowViewIndex(index);
    if (page == MVFlowViewNoIndex) {
        // The cover is landscape: turned a quarter turn it stands upright on the card.
        if (auto cover = library()->coverImage())
            item->setImage(UIImage::imageWithCGImage(cover->CGImageRef(), 1, UIImageOrientation::Left));
    } else {
        item->setColors(std::make_shared<const std::vector<std::shared_ptr<UIColor>>>(
            library()->displayColorsInBookOrderForPageAtIndex(int(page))));
    }
    return item;
}

std::shared_ptr<UIImage> ClassicChooserViewController::flowViewImageForIndexReferenceOfSize(MVFlowView&, CGSize size) {
    return library() ? library()->indexImageOfSize(size.width, size.height) : nullptr;
}

CLColorList ClassicChooserViewController::pageColorsWithoutSpacers(unsigned page) const {
    CLColorList colors;
    // Dropping null slots and spacers closes the gaps, so an index into this list can differ from
    // the slot number on the page.
    for (auto& color : library()->colorsInBookOrderInPage(page))
        if (color && !color->veltoraIsSpacer) colors.push_back(color);
    return colors;
}

// Opening and closing a page.

void ClassicChooserViewController::flowViewTappedItem(MVFlowView& flowView, MVFlowItem& item, CGPoint) {
    if (isOpeningColorFocus_ || !library()) return;
    // Pages open in portrait only; in other orientations the tap is ignored.
    if (!UIInterfaceOrientationIsPortrait(UIApplication::sharedApplication().statusBarOrientation())) return;
    const unsigned page = realIndexForFlowViewIndex(flowView.indexForItem(item));
    if (page == MVFlowViewNoIndex) return;
    focusPageColors_ = pageColorsWithoutSpacers(page);
    // The centre colour counts the page's slots, spacers included. A page of spacers only has no
    // chip to show: it opens nothing.
    CLColorRef centre = library()->colorInBookOrderInPage(page, unsigned(focusPageColors_->size() / 2));
    if (!centre || focusPageColors_->empty()) {
        // Set colours mean an open page to the other methods, so they must not stay behind when
        // nothing opens.
        focusPageColors_.reset();
        return;
    }
    // From now until the row appears or the page is closed, further taps on the flow are ignored.
    isOpeningColorFocus_ = true;
    std::weak_ptr<UIResponder> weak = weak_from_this();
    auto done = std::make_shared<UIBarButtonItem>(
        UIBarButtonSystemItem::Done, UITargetAction(shared_from_this(), "takeDoneActionForFocus:", [weak](UIResponder*, UIEvent*) {
            if (auto self = std::static_pointer_cast<ClassicChooserViewController>(weak.lock())) self->takeDoneActionForFocus();
        }));
    if (auto d = delegate()) d->classicChooserViewControllerUpdateNavigation(*this, pageTitle(centre->veltoraPageName), "", nullptr, nullptr, done);
    showPageFlip(centre, page);
    // closeFocusOnColor cancels this request by the same name, so the two strings must match.
    RunLoop::main().performAfterDelay(this, "_hideFlow", [weak] {
        if (auto self = std::static_pointer_cast<ClassicChooserViewController>(weak.lock())) self->hideFlow();
    }, kHideFlowDelay);
}

void ClassicChooserViewController::showPageFlip(const CLColorRef& centre, unsigned page) {
    // The flip goes into the flow's superview, not into the flow, which fades out beneath it. It
    // can therefore use the flow's frame directly as its own.
    UIView* holder = flowView_->superview();
    if (!holder) return;
    CGRect frame = flowView_->frame();
    frame.size.height -= kFlipBottomCut;
    auto flip = std::make_shared<MVColorFlipAnimationView>(frame);
    flip->setTag(kFlipTag);
    flip->color = centre;
    flip->library = library();
    flip->page = page;
    holder->addSubview(flip);
    std::weak_ptr<UIResponder> weak = weak_from_this();
    // The callback holds the controller weakly, as the flip may end after the controller has gone.
    flip->showWithDelegate(shared_from_this(), [weak](MVColorFlipAnimationView& view, void*) {
        if (auto self = std::static_pointer_cast<ClassicChooserViewController>(weak.lock())) self->flipAnimationDidEnd(view);
    }, nullptr);
}

void ClassicChooserViewController::flipAnimationDidEnd(MVColorFlipAnimationView& flip) {
    // Taking the flip off its superview may drop the last other reference, so it is held until the
    // method returns.
    auto keep = flip.sharedFromThis();
    UIView* holder = flip.superview();
    // Closed while it flipped: nothing opens.
    if (!focusPageColors_ || !holder) {
        flip.removeFromSuperview();
        return;
    }
    // Converted while the flip is still in the holder, so the row lands where the flipped chip
    // came to rest.
    const CGRect frame = flip.convertRectToView(flip.destinationFrame(), holder);
    auto row = std::make_shared<UIPagingScrollView>(frame);
    row->setSupportsLargeTouchZone(true);
    row->setHighlightsSelectedPage(false);
    row->setBackgroundColor(nullptr);
    row->setTag(kFocusRowTag);
    row->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    row->setPagingDelegate(std::dynamic_pointer_cast<UIPagingScrollViewDelegate>(shared_from_this()));
    // The same middle index as the centre colour had at the tap: seven chips select index 3.
    row->setSelectedPageIndex(unsigned(focusPageColors_->size() / 2));
    // The row stays invisible while its chips are loaded and moved aside; otherwise they would
    // flash in their final places.
    row->setAlpha(0);
    holder->addSubview(row);
    row->reloadData();
    // The chips start off to the sides and slide in as the flipped chip gives way to the row.
    row->moveItemsAwayFromCenter(false, false);
    row->setAlpha(1);
    // The row is already visible when the flip goes, so there is no empty moment between them.
    flip.removeFromSuperview();
    row->moveItemsIntoCenter(true);
    isOpeningColorFocus_ = false;
}

void ClassicChooserViewController::hideFlow() { flowView_->setFlowVisible(false, true); }

void ClassicChooserViewController::flowViewSelectionDidChange(MVFlowView& flowView) {
    // The flow reports selection changes at other times too; they matter here only while a page is
    // open.
    if (!focusPageColors_) return;
    const unsigned page = realIndexForFlowViewIndex(flowView.selectedItemIndex());
    if (page == MVFlowViewNoIndex) return;
    // During the flip there is no row to reload yet, but flipAnimationDidEnd will build it from
    // these new colours.
    focusPageColors_ = pageColorsWithoutSpacers(page);
    if (auto* row = focusRow()) row->reloadData();
    // A page without chips has no colour to take the name from, so its title is empty.
    const std::string title = focusPageColors_->empty() ? std::string() : pageTitle(focusPageColors_->back()->veltoraPageName);
    if (auto d = delegate()) d->classicChooserViewControllerUpdateNavigationWithTitle(*this, title);
}

UIPagingScrollView* ClassicChooserViewController::focusRow() const {
    UIView* holder = flowView_ ? flowView_->superview() : nullptr;
    // Searching by tag instead of keeping a pointer means a removed row is simply not found.
    return holder ? dynamic_cast<UIPagingScrollView*>(holder->viewWithTag(kFocusRowTag)) : nullptr;
}

MVColorFlipAnimationView* ClassicChooserViewController::flipView() const {
    UIView* holder = flowView_ ? flowView_->superview() : nullptr;
    return holder ? dynamic_cast<MVColorFlipAnimationView*>(holder->viewWithTag(kFlipTag)) : nullptr;
}

// The row of chips.

unsigned ClassicChooserViewController::numberOfPagesInPagingScrollView(UIPagingScrollView&) {
    // With no page open the row has no chips.
    return focusPageColors_ ? unsigned(focusPageColors_->size()) : 0;
}

std::shared_ptr<UIView> ClassicChooserViewController::pagingScrollViewViewForPageAtIndex(UIPagingScrollView& pager, unsigned index) {
    auto chip = std::dynamic_pointer_cast<CLColorView>(pager.dequeueRecycledPage());
    if (!chip) {
        chip = std::make_shared<CLColorView>(CGRectMake(0, 0, kChipSide, kChipSide));
        std::weak_ptr<UIResponder> weak = weak_from_this();
        // The action and look are set once, when the chip is made; a recycled chip keeps them and
        // only gets a new colour. The weak pointer keeps the chip's action from using a controller
        // that has gone.
        chip->action = UITargetAction(shared_from_this(), "_tappedFocusedColorView:", [weak](UIResponder* sender, UIEvent*) {
            auto self = std::static_pointer_cast<ClassicChooserViewController>(weak.lock());
            if (auto* tapped = dynamic_cast<CLColorView*>(sender); self && tapped) self->tappedFocusedColorView(*tapped);
        });
        chip->edgeInset = {6, 6, 6, 6};
        chip->shadowBlur = 5;
        chip->shadowColor = UIColor::colorWithWhite(0, 0.75f);
        chip->shadowOffset = CGSizeZero;
    }
    pagingScrollViewWillDisplayView(pager, *chip, index);
    return chip;
}

void ClassicChooserViewController::pagingScrollViewWillDisplayView(UIPagingScrollView&, UIView& page, unsigned index) {
    auto* chip = dynamic_cast<CLColorView*>(&page);
    // The index is checked because the colours can be replaced by a shorter page or reset; the
    // chip then keeps what it shows.
    if (chip && focusPageColors_ && index < focusPageColors_->size()) chip->setColor((*focusPageColors_)[index]);
}

void ClassicChooserViewController::pagingScrollViewPreparePageViewForReuse(UIPagingScrollView&, UIView& page) {
    // A waiting chip lets go of its colour, and its next colour counts as a change and is redrawn.
    if (auto* chip = dynamic_cast<CLColorView*>(&page)) chip->setColor(nullptr);
}

void ClassicChooserViewController::tappedFocusedColorView(CLColorView& chip) {
    UIPagingScrollView* row = focusRow();
    if (!row) return;
    // A tap on a side chip only brings it to the centre; it takes another tap there to pick the
    // colour.
    if (pageIndex(chip) != row->selectedPageIndex()) {
        row->setSelectedPageIndex(pageIndex(chip), true);
        return;
    }
    focusViewItemWasTapped(chip);
}

void ClassicChooserViewController::focusViewItemWasTapped(CLColorView& chip) {
    std::optional<bool> taken;
    if (auto d = delegate()) taken = d->classicChooserViewControllerDidPickColor(*this, chip.color(), chip.convertRectToView(chip.bounds(), view().get()));
    // Without a delegate the colour counts as not taken: the chip wiggles and the page stays open.
    if (taken.value_or(false)) closeFocusOnColor();
    else wiggle(chip);
}

void ClassicChooserViewController::takeDoneActionForFocus() { closeFocusOnColor(); }

void ClassicChooserViewController::closeFocusOnColor() {
    // A page opened, or still flipping open, closes: the flow comes back, the bar is restored and
    // the chips slide out to the sides before the row goes.
    if (!focusPageColors_) return;
    // If the page closes within 0.3 s of the tap, the waiting request would hide the flow just as
    // it is brought back.
    RunLoop::main().cancelPreviousPerformRequests(this, "_hideFlow");
    if (auto* flip = flipView()) flip->removeFromSuperview();
    // Taps are accepted again at once, so another page can open while this one is still sliding
    // away; the last step below allows for that.
    isOpeningColorFocus_ = false;
    std::weak_ptr<UIResponder> weak = weak_from_this();
    UIView::animateWithDuration(0.2, [this] { flowView_->setFlowVisible(true, true); }, [weak](bool) {
        auto self = std::static_pointer_cast<ClassicChooserViewController>(weak.lock());
        if (!self) return;
        if (auto d = self->delegate()) d->classicChooserViewControllerShouldUpdateNavigationBar(*self);
        UIPagingScrollView* found = self->focusRow();
        // No row means the page was closed during the flip, so there are no chips to slide out and
        // the colours can go at once.
        if (!found) {
            self->focusPageColors_.reset();
            return;
        }
        // The row is owned here because it must last until the slide ends. focusPageColors_ also
        // stays set meanwhile, as the row still reads its count and colours through this
        // controller.
        auto row = std::static_pointer_cast<UIPagingScrollView>(found->sharedFromThis());
        row->moveItemsAwayFromCenter(true, true, [weak, row](bool) {
            // The old row leaves before the check below, so a row found there belongs to a page
            // opened later.
            row->removeFromSuperview();
            auto self = std::static_pointer_cast<ClassicChooserViewController>(weak.lock());
            // A page opened again meanwhile keeps its colours.
            if (self && !self->isOpeningColorFocus_ && !self->focusRow()) self->focusPageColors_.reset();
        });
    });
}

}  // namespace mv
