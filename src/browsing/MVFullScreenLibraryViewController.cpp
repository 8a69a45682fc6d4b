/*
 * Pages through a guide's colours and handles its own presentation by flipping views.
 * presentForViewController enters the controller in a static list that keeps it alive, loads the
 * view and flips it in; dismiss flips back and drops the list entry a little later. The pager asks
 * this class for its page count and pages, and taps on those pages come back to
 * showInfoButtonPressed or recognizedTapGesture. One flag, showingInfo_, covers all pages: a
 * toggle sends it to the visible ones, and other pages take it when they are handed out.
 */
#include "browsing/MVFullScreenLibraryViewController.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/view/Application.h"
#include "platform/ui/view/GestureRecognizer.h"
#include "platform/ui/view/Keys.h"
#include "platform/ui/view/Screen.h"

#include <algorithm>

namespace mv {

namespace {

// Holds strong references, so a presented controller lives on even if its creator lets go of it.
// presentForViewController adds the entry and the delayed block in dismiss removes it.
std::vector<std::shared_ptr<MVFullScreenLibraryViewController>>& shown() {
    static std::vector<std::shared_ptr<MVFullScreenLibraryViewController>> controllers;
    return controllers;
}

}  // namespace

const std::vector<std::shared_ptr<MVFullScreenLibraryViewController>>& MVFullScreenLibraryViewController::shownControllers() {
    return shown();
}

MVFullScreenLibraryViewController::MVFullScreenLibraryViewController(std::shared_ptr<CLLibrary> library, CLColorRef initialColor)
    : library_(std::move(library)), initialColor_(std::move(initialColor)) {
    setWantsFullScreenLayout(true);
    setModalTransitionStyle(UIModalTransitionStyle::CrossDissolve);
}

void MVFullScreenLibraryViewController::loadView() {
    auto root = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
    root->setBackgroundColor(UIColor::blackColor());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    pagingScrollView_ = std::make_shared<UIPagingScrollView>(root->bounds());
    pagingScrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(pagingScrollView_);
    // The way back in sight, where the phone leaves with a tap on the colour (which still leaves).
    // Dark and clear-edged, it reads on a white colour as on a black one.
    backButton_ = UIButton::buttonWithType(UIButtonType::Custom);
    backButton_->setTitle("Back", UIControlStateNormal);
    backButton_->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    backButton_->setBackgroundColor(UIColor::colorWithWhite(0, 0.5f));
    backButton_->layer()->setCornerRadius(8);
    backButton_->layer()->setBorderColor(UIColor::colorWithWhite(1, 0.8f)->CGColorRef());
    backButton_->layer()->setBorderWidth(1);
    backButton_->setFrame(CGRectMake(kBackButtonMargin, kBackButtonMargin, 64, 32));
    std::weak_ptr<UIViewController> weak = sharedFromThis();
    // The closure locks a weak pointer because the controller owns the button that stores it; a
    // strong capture would tie the two in a cycle.
    backButton_->addTarget(sharedFromThis(), "dismiss", [weak](UIResponder*, UIEvent*) {
        if (auto me = std::static_pointer_cast<MVFullScreenLibraryViewController>(weak.lock())) me->dismiss();
    }, UIControlEventTouchUpInside);
    // Added after the pager so that the button lies above the pages and gets its touches first.
    root->addSubview(backButton_);
    setView(root);
}

void MVFullScreenLibraryViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    pagingScrollView_->setHighlightsSelectedPage(false);
    // The delegate goes in before reloadData, as the pager takes its page count and pages from it.
    pagingScrollView_->setPagingDelegate(std::static_pointer_cast<MVFullScreenLibraryViewController>(sharedFromThis()));
    // A colour the guide does not hold opens at the first page rather than past the end.
    unsigned first = library_ && initialColor_ ? library_->indexInBookOrderOfColor(*initialColor_) : kCLNotFound;
    if (first == kCLNotFound) first = 0;
    pagingScrollView_->setSelectedPageIndex(first);
    pagingScrollView_->reloadData();
}

void MVFullScreenLibraryViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (modalTransitionStyle() == UIModalTransitionStyle::CrossDissolve)
        UIApplication::sharedApplication().setStatusBarHidden(true, true);
}

void MVFullScreenLibraryViewController::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    // Tests the same condition as viewWillAppear, so the bar is brought back just where it was
    // hidden. Changing the transition style while the controller is shown would break that
    // pairing.
    if (modalTransitionStyle() == UIModalTransitionStyle::CrossDissolve)
        UIApplication::sharedApplication().setStatusBarHidden(false, true);
}

void MVFullScreenLibraryViewController::presentForViewController(const std::shared_ptr<UIViewController>& presenting) {
    // While presentedFrom_ is set the controller counts as shown, and a further call does nothing.
    if (!presenting || presentedFrom_) return;
    auto self = std::static_pointer_cast<MVFullScreenLibraryViewController>(sharedFromThis());
    shown().push_back(self);
    presentedFrom_ = presenting;
    const auto& from = presenting->view();
    UIView* superview = from->superview();
    // The flip puts this view into the superview of the presenting one, so it takes that
    // superview's bounds. Without a superview it copies the presenting view's frame.
    view()->setFrame(superview ? superview->bounds() : from->frame());
    viewWillAppear(true);
    UIView::transitionFromView(from, view(), kFlipDuration,
                               UIViewAnimationOptionTransitionFlipFromLeft | UIViewAnimationOptionLayoutSubviews,
                               nullptr);
    // Runs as soon as the flip has been started, whereas dismiss leaves viewDidDisappear to the
    // end of its flip.
    viewDidAppear(true);
}

void MVFullScreenLibraryViewController::dismiss() {
    if (!presentedFrom_) return;
    auto self = std::static_pointer_cast<MVFullScreenLibraryViewController>(sharedFromThis());
    viewWillDisappear(true);
    // The completion block captures self strongly, which keeps the controller alive through the
    // flip. presentedFrom_ stays set until then, because its view is the one being flipped to.
    UIView::transitionFromView(view(), presentedFrom_->view(), kFlipDuration,
                               UIViewAnimationOptionTransitionFlipFromRight | UIViewAnimationOptionLayoutSubviews,
                               [self](bool) {
                                   self->presentedFrom_.reset();
                                   self->viewDidDisappear(true);
                                   // The delayed block carries a bare address that it compares and
                                   // never dereferences, so it does not prolong the controller's
                                   // life itself. With a flip of 0.5 s and a delay of 0.1 s, the
                                   // list entry goes about 0.6 s after dismiss.
                                   const void* key = self.get();
                                   RunLoop::main().performAfterDelay(key, "_removeObjectCache:", [key] {
                                       auto& list = shown();
                                       list.erase(std::remove_if(list.begin(), list.end(),
                                                                 [key](const auto& c) { return c.get() == key; }),
                                                  list.end());
                                   }, kReleaseDelay);
                               });
}

bool MVFullScreenLibraryViewController::keyPressed(const UIKeyPress& key) {
    // Escape is taken just while the controller is shown through presentForViewController;
    // otherwise the base class handles the key.
    if (!isEscapeKey(key) || !presentedFrom_) return UIViewController::keyPressed(key);
    dismiss();
    return true;
}

void MVFullScreenLibraryViewController::showInfoButtonPressed() {
    // The flag flips before the view is checked, so a change made before loading still reaches the
    // pages created later.
    showingInfo_ = !showingInfo_;
    if (!pagingScrollView_) return;
    for (const auto& page : pagingScrollView_->visiblePages())
        if (auto colorPage = std::dynamic_pointer_cast<MVFullScreenColorView>(page)) colorPage->setShowingInfo(showingInfo_, true);
}

void MVFullScreenLibraryViewController::recognizedTapGesture(UIGestureRecognizer& gesture) {
    // The recogniser sits on the colour view, whose superview is the page. If no page is found,
    // the tap falls through to dismiss.
    auto* page = gesture.view() ? dynamic_cast<MVFullScreenColorView*>(gesture.view()->superview()) : nullptr;
    // The detail button lies on the colour with a recogniser of its own, which has already taken
    // this tap when it was on the button.
    if (page) {
        // Without this check a tap on the button could count twice: its own recogniser opens the
        // panel, then this handler finds showingInfo() true and closes it again.
        for (const auto& buttonTap : page->colorView()->detailButton()->gestureRecognizers())
            if (buttonTap->state() == UIGestureRecognizerStateRecognized) return;
    }
    if (page && page->showingInfo()) showInfoButtonPressed();
    else dismiss();
}

unsigned MVFullScreenLibraryViewController::numberOfPagesInPagingScrollView(UIPagingScrollView&) {
    return library_ ? library_->numberOfColors() : 0;
}

std::shared_ptr<UIView> MVFullScreenLibraryViewController::pagingScrollViewViewForPageAtIndex(UIPagingScrollView& pager,
                                                                                            unsigned index) {
    auto page = std::dynamic_pointer_cast<MVFullScreenColorView>(pager.dequeueRecycledPage());
    // Handlers are attached just once, when a page is made. A recycled page still has them, and
    // adding them again would make one tap toggle the panel twice.
    if (!page) {
        page = std::make_shared<MVFullScreenColorView>(CGRectZero);
        page->colorView()->detailButton()->setHidden(false);
        std::weak_ptr<UIViewController> weak = sharedFromThis();
        auto self = [weak] { return std::static_pointer_cast<MVFullScreenLibraryViewController>(weak.lock()); };
        page->colorView()->detailButton()->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(
            sharedFromThis(), "_recognizedTapOnInfoButtonGesture:", [self](UIGestureRecognizer&) {
                if (auto me = self()) me->showInfoButtonPressed();
            }));
        page->colorView()->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(
            sharedFromThis(), "_recognizedTapGesture:", [self](UIGestureRecognizer& gesture) {
                if (auto me = self()) me->recognizedTapGesture(gesture);
            }));
        // The panel's Done closes the panel, as the detail button does.
        page->colorDetailController()->setDoneAction([self] {
            // showInfoButtonPressed is a toggle, so the test keeps Done from opening a closed
            // panel.
            if (auto me = self(); me && me->showingInfo()) me->showInfoButtonPressed();
        });
    }
    CLColorRef colour = library_ ? library_->colorInBookOrderAtIndex(index) : nullptr;
    page->colorView()->setColor(colour);
    page->colorDetailController()->setColor(colour);
    // A recycled page may carry the panel state from its earlier use, so the shared flag is
    // applied afresh, without animation, before the page is handed over.
    page->setShowingInfo(showingInfo_, false);
    return page;
}

void MVFullScreenLibraryViewController::pagingScrollViewPreparePageViewForReuse(UIPagingScrollView&, UIView& page) {
    // Whatever was pushed inside the panel belongs to the previous colour; popping to the root
    // lets the next use start at the detail table.
    if (auto* colorPage = dynamic_cast<MVFullScreenColorView*>(&page))
        colorPage->navigationController()->popToRootViewControllerAnimated(false);
}

}  // namespace mv
