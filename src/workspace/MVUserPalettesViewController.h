#pragma once
// The palette strip: the band of the ten palettes under the main screen, in the insert area of
// the main container. One palette per page, each a row of at most five chips; the page on screen
// is the current palette, which the guide browser adds to, the photo tab fills and every palette
// action works on. Chips can be dropped on it, reordered and dragged out, and a tapped chip opens
// its details in the root container's side pane. The strip also carries the palette actions (the
// action sheet, the settings) and the palette e-mail. Main thread only.
#include "browsing/CLColorListView.h"
#include "browsing/UserPaletteSource.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/ui/alerts/ActionSheet.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controllers/Toolbar.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/PageControl.h"
#include "shell/UIPagingScrollView.h"
#include "shell/UIRevealController.h"

#include <functional>
#include <memory>

namespace mv {

inline constexpr const char* kCurrentPageDefaultsKey = "currentpage";
inline constexpr unsigned kNumberOfUserPalettes = 10;
// What the e-mail shows when no mail program can take it, and when handing it over failed.
inline constexpr const char* kCannotSendEmailTitle = "Cannot Send Email";
inline constexpr const char* kNoMailAccountMessage =
    "In order to send email, you must first setup an email account in the Settings application.";
inline constexpr const char* kSendingEmailFailedTitle = "Cannot send email";
inline constexpr const char* kShowMessageFileTitle = "Show Message File";

// The rows of the palette action sheet, by button index.
enum MVPaletteAction : int {
    MVPaletteActionEmail = 0,
    MVPaletteActionShare = 1,
    MVPaletteActionPrint = 2,
    MVPaletteActionSendToDevice = 3,
    MVPaletteActionViewInLayout = 4,
    MVPaletteActionDetails = 5,
    MVPaletteActionClear = 6,
    MVPaletteActionCancel = 7,
};

class MVUserPalettesViewController : public UIViewController,
                                     public MVUserPaletteSource,
                                     public UIPagingScrollViewDelegate,
                                     public CLColorListViewDelegate,
                                     public UIRevealControllerDelegate,
                                     public MFMailComposeViewControllerDelegate,
                                     public UIAlertViewDelegate,
                                     public UIActionSheetDelegate {
public:
    MVUserPalettesViewController();
    ~MVUserPalettesViewController() override;

    // The strip's parts; made with the view.
    const std::shared_ptr<UIPagingScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<UIPageControl>& pageControl() const { return pageControl_; }
    const std::shared_ptr<UIToolbar>& internaltoolbar() const { return internaltoolbar_; }
    const std::shared_ptr<UIImageView>& shadowTopImageView() const { return shadowTopImageView_; }
    const std::shared_ptr<UIImageView>& shadowBotImageView() const { return shadowBotImageView_; }

    // The palette of the current page.
    CLUserLibrary::Ref userPalette() override;
    // The chips of the selected page; none while that page is not on screen.
    std::shared_ptr<CLColorListView> currentColorListView() const;
    // Reloads the current page and tells everyone the current palette (the main screen calls it
    // after replacing the palette's contents).
    void reloadCurrentColorListView() override;
    // The first palette without an entry; kCLNotFound when each holds a colour.
    size_t firstEmptyUserPaletteIndex() const;

    const std::shared_ptr<CLUserColor>& selectedUserColor() const { return selectedUserColor_; }
    void setSelectedUserColor(std::shared_ptr<CLUserColor> entry);
    // Opens the entry's colour details in the side pane.
    void showColorDetailsForUserColor(const std::shared_ptr<CLUserColor>& entry);

    // Actions of the strip's controls.
    void pageControlValueChanged();
    void processAction();
    void showSettings();
    void _showBTDevice() {}
    // The palette e-mail.
    void shareByEmail();
    // Whether the palette's photo goes into the e-mail and a published palette: while the main
    // screen shows the photo tab.
    bool _shouldShareImage() const;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // The pager.
    unsigned numberOfPagesInPagingScrollView(UIPagingScrollView&) override { return kNumberOfUserPalettes; }
    std::shared_ptr<UIView> pagingScrollViewViewForPageAtIndex(UIPagingScrollView& pager, unsigned index) override;
    void pagingScrollViewWillDisplayView(UIPagingScrollView& pager, UIView& page, unsigned index) override;
    void pagingScrollViewDidChangeSelection(UIPagingScrollView& pager) override;
    void pagingScrollViewDidStabilizeOnSelection(UIPagingScrollView& pager) override;
    void pagingScrollViewPreparePageViewForReuse(UIPagingScrollView&, UIView&) override {}
    void pagingScrollViewDidScroll(UIPagingScrollView& pager) override;

    // The chips of a page: palette t of the page with tag t.
    size_t numberOfColorsInColorListView(CLColorListView& list) override;
    CLColorRef colorListViewColorAtIndex(CLColorListView& list, size_t index) override;
    void colorListViewWillDisplayColor(CLColorListView& list, const CLColorRef& color, size_t index, CLColorView& chip) override;
    bool colorListViewValidateDrop(CLColorListView& list, UIDragging& drag, size_t index, unsigned dropType) override;
    bool colorListViewAcceptDrop(CLColorListView& list, UIDragging& drag, size_t index, unsigned dropType) override;
    bool colorListViewCanReorderColor(CLColorListView&, size_t, size_t) override { return true; }
    bool colorListViewReorderColor(CLColorListView& list, size_t from, size_t to) override;
    bool colorListViewCanRemoveItem(CLColorListView&, size_t) override { return true; }
    bool colorListViewRemoveItem(CLColorListView& list, size_t index) override;

    // The side pane.
    void revealControllerWillRevealViewController(UIRevealController& controller, UIViewController* panel) override;
    void revealControllerDidRevealViewController(UIRevealController&, UIViewController*) override {}
    void revealControllerWillHideViewController(UIRevealController& controller, UIViewController* panel) override;
    void revealControllerDidHideViewController(UIRevealController& controller, UIViewController* panel) override;
    void revealControllerWillLayout(UIRevealController& controller) override;
    void revealControllerDidLayout(UIRevealController& controller) override;

    void mailComposeControllerDidFinishWithResult(MFMailComposeViewController& composer, MFMailComposeResult result,
                                                  const std::optional<Error>& error) override;
    void actionSheetClickedButtonAtIndex(UIActionSheet& sheet, int buttonIndex) override;
    void alertViewClickedButtonAtIndex(UIAlertView& alert, int buttonIndex) override;

private:
    UIRevealController* revealController();
    std::shared_ptr<CLColorListView> makePage();
    CLUserLibrary::Ref paletteOfList(const CLColorListView& list) const;
    void _touchUpInColorView(CLColorView& chip);
    void _updateCurrentPage();
    void _storePageValue();
    void userLibraryChanged();
    void updateindicator();
    void updateIndicatorIfRevealed();
    void scheduleIndicatorUpdate();
    void calibratedDisplayProfileChanged();
    void showAlert(const std::string& title, const std::string& message, bool stripIsDelegate);
    // The rows that open screens of their own.
    void printPalette();
    void openShareScreen();
    void sendToOtherDevice();
    void openLayout();
    void openPaletteDetails();

    std::shared_ptr<UIPagingScrollView> scrollView_;
    std::shared_ptr<UIPageControl> pageControl_;
    std::shared_ptr<UIToolbar> internaltoolbar_;
    std::shared_ptr<UIImageView> shadowTopImageView_;
    std::shared_ptr<UIImageView> shadowBotImageView_;
    std::shared_ptr<CLUserColor> selectedUserColor_;
    std::shared_ptr<UIImageView> indicatorView_;
    std::weak_ptr<UIAlertView> printErrorAlert_;
};

}  // namespace mv
