#pragma once
// The main screen: above the palette strip in the insert container, three tabs chosen with a
// segmented control in the top bar (the guide browser, the photo tab, the measuring device), each
// made when first shown. It keeps the guide the user works with (remembered across runs and
// announced with CLLibraryChangedNotification), opens the guide picker and the guide search, and
// flies a colour picked in the guide browser into the current palette of the strip. It also
// replaces the current palette with one received from elsewhere. Main thread only.
#include "browsing/ClassicChooserViewController.h"
#include "browsing/FandeckPickerController.h"
#include "browsing/TintoraViewController.h"
#include "mainscreen/MVTransitionView.h"
#include "platform/graphics/Animation.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controls/SegmentedControl.h"
#include "workspace/ImageChooserViewController.h"
#include "workspace/MVUserPalettesViewController.h"

#include <memory>

namespace mv {

// The main screen's settings.
inline constexpr const char* kLibraryDefaultsKey = "library";
inline constexpr const char* kListTypeDefaultsKey = "listType";

// The tabs, by segment.
enum UserPaletteTab : int {
    UserPaletteTabFandeck = 0,
    UserPaletteTabImage = 1,
    UserPaletteTabTintora = 2,
};

// The application delegate adopts it; the main screen tells it nothing.
class UserPaletteControllerDelegate {
public:
    virtual ~UserPaletteControllerDelegate() = default;
};

class UserPaletteController : public UIViewController,
                              public ClassicChooserViewControllerDelegate,
                              public FandeckPickerControllerDelegate,
                              public ImageChooserViewControllerDelegate {
public:
    // The colour fly-in: its length, how small the flying chip gets, its key on the layer.
    static constexpr double kFlyInDuration = 0.5;
    static constexpr float kFlyInScale = 0.3f;
    static constexpr float kFlyInCurve = 150;
    static constexpr const char* kFlyInAnimationKey = "doitanim";
    static constexpr const char* kFlyInInfoKey = "ac_info";
    static constexpr unsigned kMaximumPaletteColors = 5;
    // A received palette's photo is fitted into this length.
    static constexpr double kReceivedImageLength = 320;

    UserPaletteController();
    ~UserPaletteController() override;

    const std::shared_ptr<MVTransitionView>& transitionView() const { return transitionView_; }
    const std::shared_ptr<UISegmentedControl>& segmentControl() const { return segmentControl_; }
    // The tab on screen, a child of this controller.
    const std::shared_ptr<UIChooserViewController>& contentViewController() const { return contentViewController_; }
    void setContentViewController(std::shared_ptr<UIChooserViewController> controller);
    // The tabs, each made on first use.
    const std::shared_ptr<ClassicChooserViewController>& classicViewController();
    const std::shared_ptr<ImageChooserViewController>& imageViewController();
    const std::shared_ptr<TintoraViewController>& tintoraViewController();

    std::shared_ptr<UserPaletteControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UserPaletteControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // The guide the user works with. A different guide drops every guide's caches, is remembered
    // under "library", loaded, given to the tab on screen and announced.
    const std::shared_ptr<CLLibrary>& fandeck() const { return fandeck_; }
    void setFandeck(std::shared_ptr<CLLibrary> fandeck);

    // The strip under this screen and its current palette; none outside the insert container.
    std::shared_ptr<MVUserPalettesViewController> paletteStrip() const;
    CLUserLibrary::Ref userPalette() const;
    // The setting "CarouselInPortrait": the guide browser shows the carousel, else the fan.
    static bool carouselInPortrait();

    // Shows another tab as a touch on its segment would.
    void showTabAtIndex(unsigned index);
    // The current palette takes the palette's colours, name, photo (fitted into 320 points) and
    // extracted colours; a palette with a photo brings the photo tab up.
    void replaceCurrentPaletteWithPalette(const CLUserLibrary& palette);

    // Actions of the bar and the segmented control.
    void chooseFandeck();
    void beginSearch();
    void choosePicture();
    void listTypeChangedAction();

    // The fly-in from the whole window into the next free slot; nothing when the palette is full.
    void addColor(const CLColorRef& color);
    // The fly-in from `rect` (window coordinates) into the next free slot of the strip.
    void addColorFromRect(const CLColorRef& color, CGRect rect);
    // The end of a fly-in: the new chip shows and wiggles.
    void flyInDidStop(CAAnimation& animation);

    void loadView() override;
    void viewDidLoad() override;
    // The guide browser takes the layout of the setting "CarouselInPortrait". The tab on screen
    // hears of every appearance of the screen.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // The guide browser.
    void classicChooserViewControllerShouldUpdateNavigationBar(ClassicChooserViewController& chooser) override;
    void classicChooserViewControllerUpdateNavigationWithTitle(ClassicChooserViewController& chooser,
                                                               const std::string& title) override;
    void classicChooserViewControllerUpdateNavigation(ClassicChooserViewController& chooser, const std::string& title,
                                                      const std::string& prompt, std::shared_ptr<UIView> titleView,
                                                      std::shared_ptr<UIBarButtonItem> leftBarButton,
                                                      std::shared_ptr<UIBarButtonItem> rightBarButton) override;
    // NO when the current palette holds 5 colours (the browser then wiggles the chip).
    std::optional<bool> classicChooserViewControllerDidPickColor(ClassicChooserViewController& chooser, const CLColorRef& color,
                                                                 CGRect rect) override;

    // The guide picker.
    void fandeckPickerControllerDidPickLibrary(FandeckPickerController& picker, std::shared_ptr<CLLibrary> library) override;
    void fandeckPickerControllerDidCancel(FandeckPickerController& picker) override;

private:
    std::shared_ptr<UserPaletteController> self();
    // An action that calls the member while this screen lives.
    UITargetAction action(const char* name, void (UserPaletteController::*call)());
    // A new tab gets this screen's navigation controller (none inside the insert container).
    void handNavigationController(UIChooserViewController& tab);
    void showViewControllerIfNeeded();
    void updateNavigationBar();
    void updateNavBarTitle();
    // The button on the right for the selected tab; none for no tab.
    std::shared_ptr<UIBarButtonItem> rightBarButton();
    std::shared_ptr<UIBarButtonItem> fandeckButton();
    std::shared_ptr<UIBarButtonItem> searchButton();
    std::shared_ptr<UIBarButtonItem> cameraButton();
    void applyCarouselSetting(bool reload);
    // The strip's toolbar items become this screen's, as the insert container's bottom bar shows.
    void takeStripToolbarItems();
    void closeFandeckPicker();
    // The slot the next colour of the current palette takes in the strip, in window coordinates;
    // a zero rectangle without a strip.
    CGRect nextColorSlotInWindow() const;

    std::shared_ptr<MVTransitionView> transitionView_;
    std::shared_ptr<UISegmentedControl> segmentControl_;
    std::shared_ptr<UIChooserViewController> contentViewController_;
    std::shared_ptr<ClassicChooserViewController> classicViewController_;
    std::shared_ptr<ImageChooserViewController> imageViewController_;
    std::shared_ptr<TintoraViewController> tintoraViewController_;
    std::weak_ptr<UserPaletteControllerDelegate> delegate_;
    std::shared_ptr<CLLibrary> fandeck_;
    bool isInViewDidLoad_ = false;
    // Between viewWillAppear and viewDidDisappear.
    bool isShowing_ = false;
};

}  // namespace mv
