#include "browsing/ClassicChooserViewController.h"

#include "colormodel/CLColor.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/view/Application.h"

#include <cstdio>

namespace mv {

namespace {

// The flow fades out this long after a page was tapped, while the page flips open.
constexpr double kHideFlowDelay = 0.3;

std::string pageTitle(const std::string& pageName) {
    char text[256];
    std::snprintf(text, sizeof text, "Page %s", pageName.c_str());
    return text;
}

}  // namespace

unsigned ClassicChooserViewController::initialItemForPageCount(uint32_t pages) { return pages > 5 ? pages - 5 : pages / 2; }

unsigned ClassicChooserViewController::realIndexForFlowViewIndex(unsigned index) const {
    const int64_t pages = library() ? library()->numberOfPages() : 0;
    const int64_t page = flowView_ && flowView_->layoutType() == MVFlowViewLayoutTypeFan ? pages - index - 1 : int64_t(index) - 1;
    return page < 0 ? MVFlowViewNoIndex : unsigned(page);
}

void ClassicChooserViewController::loadView() {
    UIViewController::loadView();
    flowView_ = std::make_shared<MVFlowView>(view()->bounds());
    flowView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    flowView_->setDataSource(std::dynamic_pointer_cast<MVFlowViewDataSource>(shared_from_this()));
    view()->addSubview(flowView_);
}

void ClassicChooserViewController::viewDidLoad() {
    UIChooserViewController::viewDidLoad();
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
    flowView_->setSelectedItemIndex(initialItemForPageCount(library() ? library()->numberOfPages() : 0), false);
}

void ClassicChooserViewController::displayProfileChanged() {
    UIChooserViewController::displayProfileChanged();
    if (!isViewLoaded()) return;
    // Every card is drawn again with the new display colours, at the same place.
    const unsigned selection = flowView_->selectedItemIndex();
    flowView_->reloadData();
    flowView_->setSelectedItemIndex(selection, false);
}

// The flow's data.

unsigned ClassicChooserViewController::numberOfItemsInflowView(MVFlowView&) {
    return library() ? library()->numberOfPages() + 1 : 0;
}

std::shared_ptr<MVFlowItem> ClassicChooserViewController::flowViewItemAtIndex(MVFlowView& flowView, unsigned index) {
    auto item = std::dynamic_pointer_cast<MVFandeckFlowViewItem>(flowView.dequeueReusableItem());
    if (!item) item = std::make_shared<MVFandeckFlowViewItem>(0);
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
    for (auto& color : library()->colorsInBookOrderInPage(page))
        if (color && !color->veltoraIsSpacer) colors.push_back(color);
    return colors;
}

// Opening and closing a page.

void ClassicChooserViewController::flowViewTappedItem(MVFlowView& flowView, MVFlowItem& item, CGPoint) {
    if (isOpeningColorFocus_ || !library()) return;
    if (!UIInterfaceOrientationIsPortrait(UIApplication::sharedApplication().statusBarOrientation())) return;
    const unsigned page = realIndexForFlowViewIndex(flowView.indexForItem(item));
    if (page == MVFlowViewNoIndex) return;
    focusPageColors_ = pageColorsWithoutSpacers(page);
    // The centre colour counts the page's slots, spacers included.
    CLColorRef centre = library()->colorInBookOrderInPage(page, unsigned(focusPageColors_->size() / 2));
    if (!centre) {
        focusPageColors_.reset();
        return;
    }
    isOpeningColorFocus_ = true;
    std::weak_ptr<UIResponder> weak = weak_from_this();
    auto done = std::make_shared<UIBarButtonItem>(
        UIBarButtonSystemItem::Done, UITargetAction(shared_from_this(), "takeDoneActionForFocus:", [weak](UIResponder*, UIEvent*) {
            if (auto self = std::static_pointer_cast<ClassicChooserViewController>(weak.lock())) self->takeDoneActionForFocus();
        }));
    if (auto d = delegate()) d->classicChooserViewControllerUpdateNavigation(*this, pageTitle(centre->veltoraPageName), "", nullptr, nullptr, done);
    showPageFlip(centre, page);
    RunLoop::main().performAfterDelay(this, "_hideFlow", [weak] {
        if (auto self = std::static_pointer_cast<ClassicChooserViewController>(weak.lock())) self->hideFlow();
    }, kHideFlowDelay);
}

void ClassicChooserViewController::showPageFlip(const CLColorRef&, unsigned) {}

void ClassicChooserViewController::hideFlow() { flowView_->setFlowVisible(false, true); }

void ClassicChooserViewController::flowViewSelectionDidChange(MVFlowView& flowView) {
    if (!focusPageColors_) return;
    const unsigned page = realIndexForFlowViewIndex(flowView.selectedItemIndex());
    if (page == MVFlowViewNoIndex) return;
    focusPageColors_ = pageColorsWithoutSpacers(page);
    const std::string title = focusPageColors_->empty() ? std::string() : pageTitle(focusPageColors_->back()->veltoraPageName);
    if (auto d = delegate()) d->classicChooserViewControllerUpdateNavigationWithTitle(*this, title);
}

void ClassicChooserViewController::takeDoneActionForFocus() { closeFocusOnColor(); }

void ClassicChooserViewController::closeFocusOnColor() {
    // A page opened, or still opening, closes: the flow comes back and the bar is restored.
    if (!focusPageColors_) return;
    RunLoop::main().cancelPreviousPerformRequests(this, "_hideFlow");
    std::weak_ptr<UIResponder> weak = weak_from_this();
    UIView::animateWithDuration(0.2, [this] { flowView_->setFlowVisible(true, true); }, [weak](bool) {
        auto self = std::static_pointer_cast<ClassicChooserViewController>(weak.lock());
        if (!self) return;
        if (auto d = self->delegate()) d->classicChooserViewControllerShouldUpdateNavigationBar(*self);
        self->focusPageColors_.reset();
        self->isOpeningColorFocus_ = false;
    });
}

}  // namespace mv
