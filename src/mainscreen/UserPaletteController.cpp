// The main screen's tabs, bars, guide, picker and search. The colours it adds to the palette are
// in UserPaletteControllerColors.cpp.
#include "mainscreen/UserPaletteController.h"

#include "browsing/MVSearchController.h"
#include "browsing/UIViewControllerInsert.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/view/Application.h"
#include "settings/MVSettingsViewController.h"
#include "shell/UIRevealController.h"
#include "workspace/MainServerSwitch.h"

namespace mv {

namespace {

// Size of one segment; the control in loadView spans three of them, 210 by 30.
constexpr float kSegmentWidth = 70;
constexpr float kSegmentHeight = 30;

}  // namespace

UserPaletteController::UserPaletteController() = default;

// Detaches in the order setContentViewController uses, but sends no appearance calls. The view is
// touched only if loaded, since asking for it would load it just to remove it.
UserPaletteController::~UserPaletteController() {
    // The tab on screen goes with the screen.
    if (contentViewController_) {
        contentViewController_->willMoveToParentViewController(nullptr);
        if (contentViewController_->isViewLoaded()) contentViewController_->view()->removeFromSuperview();
        contentViewController_->removeFromParentViewController();
    }
}

// Works only while a shared_ptr holds the screen, so it cannot be used in the constructor or the
// destructor.
std::shared_ptr<UserPaletteController> UserPaletteController::self() {
    return std::static_pointer_cast<UserPaletteController>(shared_from_this());
}

// The tabs.

void UserPaletteController::handNavigationController(UIChooserViewController& tab) {
    // Does nothing while this screen is outside a navigation controller. Each tab is handed it
    // once, at the moment it is made.
    if (auto* navigation = navigationController())
        tab.setMVNavigationController(std::static_pointer_cast<UINavigationController>(navigation->sharedFromThis()));
}

// The tab is made on first use and then kept, so it retains its state while another tab is on
// screen.
const std::shared_ptr<ClassicChooserViewController>& UserPaletteController::classicViewController() {
    if (!classicViewController_) {
        classicViewController_ = std::make_shared<ClassicChooserViewController>();
        classicViewController_->setDelegate(self());
        handNavigationController(*classicViewController_);
    }
    return classicViewController_;
}

const std::shared_ptr<ImageChooserViewController>& UserPaletteController::imageViewController() {
    if (!imageViewController_) {
        imageViewController_ = std::make_shared<ImageChooserViewController>();
        imageViewController_->setDelegate(self());
        handNavigationController(*imageViewController_);
    }
    return imageViewController_;
}

// Built lazily like the other tabs, but without a delegate, so this screen receives no callbacks
// from it.
const std::shared_ptr<TintoraViewController>& UserPaletteController::tintoraViewController() {
    if (!tintoraViewController_) {
        tintoraViewController_ = std::make_shared<TintoraViewController>();
        handNavigationController(*tintoraViewController_);
    }
    return tintoraViewController_;
}

// Takes the old tab off completely before the new one is stored and shown, so two tabs are never
// children at once. Passing the current tab again changes nothing, and null leaves the area empty.
void UserPaletteController::setContentViewController(std::shared_ptr<UIChooserViewController> controller) {
    if (controller == contentViewController_) return;
    // The move empties the member first, so code called back during the removal finds no current
    // tab.
    if (auto old = std::move(contentViewController_)) {
        old->willMoveToParentViewController(nullptr);
        // This has to be worked out before the view is removed, because afterwards it has no
        // superview and the disappearance calls would be skipped.
        const bool shown = isShowing_ && old->isViewLoaded() && old->view()->superview();
        if (shown) old->viewWillDisappear(false);
        if (old->isViewLoaded()) old->view()->removeFromSuperview();
        if (shown) old->viewDidDisappear(false);
        old->removeFromParentViewController();
    }
    contentViewController_ = std::move(controller);
    // While this screen loads, the tab loads with the guide it is given and needs no news of it.
    if (contentViewController_) contentViewController_->setLibrary(fandeck_, !isInViewDidLoad_);
    // Does nothing before this screen's view exists; viewDidLoad calls it again for that case.
    showViewControllerIfNeeded();
}

// May be called repeatedly: a tab whose view already has a superview is left alone.
void UserPaletteController::showViewControllerIfNeeded() {
    if (!isViewLoaded() || !contentViewController_ || !transitionView_) return;
    if (contentViewController_->view()->superview()) return;
    // Containment needs this order: the child is added before its view goes in, and
    // didMoveToParentViewController follows once the view is in place.
    addChildViewController(contentViewController_);
    UIView& tab = *contentViewController_->view();
    tab.setFrame(transitionView_->bounds());
    tab.setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    // A tab put on screen hears that it appears, as the screen itself does.
    if (isShowing_) contentViewController_->viewWillAppear(false);
    transitionView_->addSubview(contentViewController_->view());
    if (isShowing_) contentViewController_->viewDidAppear(false);
    contentViewController_->didMoveToParentViewController(this);
}

void UserPaletteController::showTabAtIndex(unsigned index) {
    // The segmented control is made in loadView, so asking for the view makes sure it exists.
    if (!segmentControl_) view();
    if (int(index) == segmentControl_->selectedSegmentIndex()) return;
    segmentControl_->setSelectedSegmentIndex(int(index));
    // Selecting a segment from code does not send the control's change event, so the action is run
    // directly.
    listTypeChangedAction();
}

// Switches to the selected tab and stores the choice for the next start. The tab must be changed
// before the bar button is made, because rightBarButton asks the current tab for its edit button.
void UserPaletteController::listTypeChangedAction() {
    const int selected = segmentControl_->selectedSegmentIndex();
    switch (selected) {
    case UserPaletteTabFandeck: setContentViewController(classicViewController()); break;
    case UserPaletteTabImage: setContentViewController(imageViewController()); break;
    case UserPaletteTabTintora: setContentViewController(tintoraViewController()); break;
    default: break;
    }
    // The browser shown for the first time since this screen appeared follows the setting too.
    if (contentViewController_ == classicViewController_) applyCarouselSetting(true);
    navigationItem()->setRightBarButtonItem(rightBarButton(), true);
    // Selecting the tab already shown makes setContentViewController return early, so the guide is
    // handed over here as well.
    if (contentViewController_) contentViewController_->setLibrary(fandeck_);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setInteger(selected, kListTypeDefaultsKey, ChangeBy::Program);
    defaults.synchronize();
    updateNavBarTitle();
}

// The view.

void UserPaletteController::loadView() {
    UIViewController::loadView();
    UIView& root = *view();
    transitionView_ = std::make_shared<MVTransitionView>(root.bounds());
    transitionView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root.addSubview(transitionView_);
    // The order of the titles must match the UserPaletteTab values, since the segment index is
    // used directly as the tab.
    segmentControl_ = std::make_shared<UISegmentedControl>(std::vector<std::string>{"Fandeck", "Photo", "Tintora"},
                                                           CGRectMake(0, 0, 3 * kSegmentWidth, kSegmentHeight));
    segmentControl_->addTarget(action("listTypeChangedAction:", &UserPaletteController::listTypeChangedAction),
                               UIControlEventValueChanged);
}

void UserPaletteController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // Stays set until the end of this method, so that setContentViewController can tell loading
    // from a later switch.
    isInViewDidLoad_ = true;
    segmentControl_->setTintColor(UIColor::colorWithWhite(0.4f, 1));

    // The guide of the last run; one no longer shipped gives way to the first guide.
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    std::shared_ptr<CLLibrary> guide;
    if (auto name = defaults.stringForKey(kLibraryDefaultsKey)) guide = CLLibrary::veltoraFandeckWithName(*name);
    if (!guide && !CLLibrary::veltoraFandecks().empty()) guide = CLLibrary::veltoraFandecks().front();
    // The guide is set before any tab is made, so the first tab receives it from
    // setContentViewController. It may still be null when no guide is found.
    setFandeck(guide);

    takeStripToolbarItems();
    navigationItem()->setLeftBarButtonItem(fandeckButton());
    navigationItem()->setRightBarButtonItem(searchButton());
    navigationItem()->setTitleView(segmentControl_);

    auto back = UIColor::colorWithPatternImage(UIImage::imageNamed("back.png"));
    view()->setBackgroundColor(back);
    transitionView_->setClipsToBounds(true);
    transitionView_->setBackgroundColor(back);

    const int64_t tab = defaults.integerForKey(kListTypeDefaultsKey);
    switch (tab) {
    case UserPaletteTabTintora: setContentViewController(tintoraViewController()); break;
    case UserPaletteTabImage: setContentViewController(imageViewController()); break;
    // A missing or unknown stored value opens the fandeck; the segment below is chosen with the
    // same fallback so that both agree.
    default: setContentViewController(classicViewController()); break;
    }
    segmentControl_->setSelectedSegmentIndex(tab == UserPaletteTabTintora || tab == UserPaletteTabImage ? int(tab)
                                                                                                          : int(UserPaletteTabFandeck));
    // No reload is asked for while loading, unlike on later appearances when the browser may
    // already show its cards.
    if (contentViewController_ == classicViewController_) applyCarouselSetting(false);
    // Harmless if the tab was already put in place above, as its superview makes the call return
    // at once.
    showViewControllerIfNeeded();
    updateNavigationBar();
    isInViewDidLoad_ = false;
}

// Besides passing the message on to the tab, it picks up what may have changed while the screen
// was away: the strip's items and the carousel setting.
void UserPaletteController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (!isViewLoaded()) return;
    takeStripToolbarItems();
    // Makes the browser even when another tab is selected; its view is not loaded by this.
    classicViewController();
    applyCarouselSetting(true);
    // From here until viewDidDisappear, a tab that is swapped in or out receives appearance calls
    // from this screen.
    isShowing_ = true;
    if (contentViewController_) contentViewController_->viewWillAppear(animated);
}

void UserPaletteController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (contentViewController_) contentViewController_->viewDidAppear(animated);
}

void UserPaletteController::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    if (contentViewController_) contentViewController_->viewWillDisappear(animated);
}

void UserPaletteController::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    // Cleared only now and not in viewWillDisappear, so a tab changed during the transition still
    // gets its appearance calls.
    isShowing_ = false;
    if (contentViewController_) contentViewController_->viewDidDisappear(animated);
}

// Called both on load and on each appearance, because the strip's view may load after the first
// call, which then does nothing.
void UserPaletteController::takeStripToolbarItems() {
    // The strip makes its items with its view, which may load after this screen's.
    auto strip = paletteStrip();
    if (strip && strip->isViewLoaded()) setToolbarItems(strip->toolbarItems());
}

void UserPaletteController::applyCarouselSetting(bool reload) {
    // A browser whose view is not loaded yet takes the setting when it is shown.
    if (!classicViewController_ || !classicViewController_->isViewLoaded()) return;
    const auto& flow = classicViewController_->flowView();
    const int wanted = carouselInPortrait() ? MVFlowViewLayoutTypeCarousel : MVFlowViewLayoutTypeFan;
    // An unchanged layout returns here, so ordinary appearances do not reload the cards.
    if (flow->layoutType() == wanted) return;
    flow->setLayoutType(wanted);
    if (reload) flow->reloadData();
}

bool UserPaletteController::carouselInPortrait() {
    // A setting never stored reads as false, which gives the fan layout.
    return UserDefaults::standardUserDefaults().boolForKey(kCarouselInPortraitKey);
}

// The bars.

UITargetAction UserPaletteController::action(const char* name, void (UserPaletteController::*call)()) {
    // The closure holds the screen weakly and locks it for each call, so it does not keep the
    // screen alive, and an event that arrives after the screen is gone does nothing.
    std::weak_ptr<UIResponder> weak = weak_from_this();
    return UITargetAction(shared_from_this(), name, [weak, call](UIResponder*, UIEvent*) {
        if (auto screen = std::static_pointer_cast<UserPaletteController>(weak.lock())) ((*screen).*call)();
    });
}

std::shared_ptr<UIBarButtonItem> UserPaletteController::fandeckButton() {
    return std::make_shared<UIBarButtonItem>(UIImage::imageNamed("FandeckIcon.png"), UIBarButtonItemStyle::Bordered,
                                             action("chooseFandeck:", &UserPaletteController::chooseFandeck));
}

std::shared_ptr<UIBarButtonItem> UserPaletteController::searchButton() {
    return std::make_shared<UIBarButtonItem>(UIBarButtonSystemItem::Search, action("beginSearch:", &UserPaletteController::beginSearch));
}

std::shared_ptr<UIBarButtonItem> UserPaletteController::cameraButton() {
    return std::make_shared<UIBarButtonItem>(UIBarButtonSystemItem::Camera,
                                             action("choosePicture:", &UserPaletteController::choosePicture));
}

// Search and camera buttons are made anew on each call, while the edit button belongs to the tab.
// With no segment selected the result is null, which clears the right side of the bar.
std::shared_ptr<UIBarButtonItem> UserPaletteController::rightBarButton() {
    switch (segmentControl_->selectedSegmentIndex()) {
    case UserPaletteTabFandeck: return searchButton();
    case UserPaletteTabImage: return cameraButton();
    case UserPaletteTabTintora:
        if (auto tab = std::dynamic_pointer_cast<TintoraViewController>(contentViewController_)) return tab->editButtonItem();
        return contentViewController_ ? contentViewController_->editButtonItem() : nullptr;
    default: return nullptr;
    }
}

void UserPaletteController::updateNavBarTitle() {
    setTitle(segmentControl_->selectedSegmentIndex() == UserPaletteTabFandeck ? "Fandeck" : "Image");
}

// Puts back this screen's own buttons, title view and empty prompt after the browser has replaced
// them through classicChooserViewControllerUpdateNavigation.
void UserPaletteController::updateNavigationBar() {
    updateNavBarTitle();
    auto item = navigationItem();
    item->setPrompt("");
    item->setTitleView(segmentControl_);
    item->setRightBarButtonItem(rightBarButton(), true);
    item->setLeftBarButtonItem(fandeckButton(), true);
}

void UserPaletteController::classicChooserViewControllerShouldUpdateNavigationBar(ClassicChooserViewController&) {
    updateNavigationBar();
}

void UserPaletteController::classicChooserViewControllerUpdateNavigationWithTitle(ClassicChooserViewController&,
                                                                                  const std::string& title) {
    navigationItem()->setTitle(title);
}

// Lets the browser take over the whole bar for a level of its own; it asks for the normal bar
// again through the ShouldUpdateNavigationBar call.
void UserPaletteController::classicChooserViewControllerUpdateNavigation(ClassicChooserViewController&, const std::string& title,
                                                                         const std::string& prompt, std::shared_ptr<UIView> titleView,
                                                                         std::shared_ptr<UIBarButtonItem> leftBarButton,
                                                                         std::shared_ptr<UIBarButtonItem> rightBarButton) {
    auto item = navigationItem();
    item->setRightBarButtonItem(std::move(rightBarButton), true);
    // Read before the next line moves the pointer away, after which it would always look empty.
    // Without a left button the back button is hidden too.
    const bool noLeft = !leftBarButton;
    item->setLeftBarButtonItem(std::move(leftBarButton), true);
    item->setHidesBackButton(noLeft, true);
    item->setTitle(title);
    item->setPrompt(prompt);
    item->setTitleView(std::move(titleView));
    updateNavBarTitle();
}

// The guide.

void UserPaletteController::setFandeck(std::shared_ptr<CLLibrary> fandeck) {
    // The same guide again costs nothing: no purge, no reading and no notification.
    if (fandeck == fandeck_) return;
    // The new guide keeps what it has read: at start it was read a moment ago.
    CLLibrary::purgeAll(fandeck.get());
    fandeck_ = std::move(fandeck);
    if (fandeck_) {
        // Stored by name, which is how viewDidLoad looks the guide up at the next start.
        UserDefaults::standardUserDefaults().setObject(Value(fandeck_->name()), kLibraryDefaultsKey, ChangeBy::Program);
        fandeck_->loadCacheIfNeeded();
        fandeck_->readCoverInBackground();  // its first card shows the cover
    }
    if (contentViewController_) contentViewController_->setLibrary(fandeck_);
    // The control does not exist until loadView has run, and the title depends on it.
    if (segmentControl_) updateNavBarTitle();
    // Posted last, so observers find this screen and its tab already on the new guide.
    NotificationCenter::defaultCenter().postNotification(CLLibraryChangedNotification, fandeck_, {});
}

// Stops the main server and changes the status bar while the picker is up. closeFandeckPicker
// undoes both, so each way out of the picker has to go through it.
void UserPaletteController::chooseFandeck() {
    auto picker = std::make_shared<FandeckPickerController>(fandeck_);
    picker->setDelegate(self());
    auto navigation = std::make_shared<UINavigationController>(picker);
    stopMainServer();
    // The reveal controller presents when there is one, otherwise this screen does. Closing makes
    // the same choice, so that the presenter is also the one that dismisses.
    if (auto* reveal = revealController(*this)) reveal->presentModalViewController(navigation, true);
    else presentModalViewController(navigation, true);
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyle::Default, true);
}

void UserPaletteController::closeFandeckPicker() {
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyle::BlackOpaque, true);
    runMainServer();
    if (auto* reveal = revealController(*this)) reveal->dismissModalViewControllerAnimated(true);
    else dismissModalViewControllerAnimated(true);
}

void UserPaletteController::fandeckPickerControllerDidPickLibrary(FandeckPickerController&, std::shared_ptr<CLLibrary> library) {
    // The guide changes before the picker closes, so the screen underneath already has it. Picking
    // the current guide only closes the picker.
    setFandeck(std::move(library));
    closeFandeckPicker();
}

void UserPaletteController::fandeckPickerControllerDidCancel(FandeckPickerController&) { closeFandeckPicker(); }

// The search and the camera.

void UserPaletteController::beginSearch() {
    logSystemf("%s", __func__);
    auto search = std::make_shared<MVSearchController>();
    search->setLibrary(fandeck_);
    auto navigation = std::make_shared<UINavigationController>(search);
    navigation->navigationBar()->setTintColor(UIColor::colorWithWhite(0.5f, 1));
    auto* reveal = revealController(*this);
    // Search is shown only inside a reveal controller; without one the prepared search is dropped.
    if (!reveal) return;
    // The controller has to be in place before the reveal, so that the search is what slides into
    // view.
    reveal->setRevealViewController(navigation);
    reveal->setViewIsRevealed(true, true);
}

void UserPaletteController::choosePicture() {
    // The cast makes this do nothing if another tab has become current since the camera button was
    // made.
    if (auto tab = std::dynamic_pointer_cast<ImageChooserViewController>(contentViewController_)) tab->chooseImage();
}

}  // namespace mv
