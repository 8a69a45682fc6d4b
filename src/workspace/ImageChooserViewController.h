#pragma once
// The photo tab of the main screen: the user takes or chooses a photo, which is converted to the
// screen's profile, stored as the current palette's extraction photo and read for its five
// dominant guide colours on a background queue behind a progress panel. A finger on the photo
// shows the loupe and the five guide colours nearest to the colour under it.
#include "browsing/UIChooserViewController.h"
#include "platform/media/ImagePickerController.h"
#include "platform/ui/alerts/ActionSheet.h"
#include "platform/ui/alerts/AlertView.h"
#include "shell/UIHUDAlertView.h"
#include "workspace/MVImageExtractionView.h"

#include <functional>
#include <memory>

namespace mv {

// The main screen sets itself here; nothing is sent to it.
class ImageChooserViewControllerDelegate {
public:
    virtual ~ImageChooserViewControllerDelegate() = default;
};

class ImageChooserViewController : public UIChooserViewController,
                                   public UIHUDAlertViewDelegate,
                                   public MVImageExtractionViewDelegate,
                                   public UIAlertViewDelegate,
                                   public UIImagePickerControllerDelegate,
                                   public UIActionSheetDelegate {
public:
    // Longest side of a picked photo, in pixels, before it is converted and stored.
    static constexpr double kPickedImageLength = 320;
    // The photo goes to the screen as the guide colours do, ICC-absolute colorimetric: the ICC
    // intents are 0 to 3, and a number past them builds no table, so nothing would be converted.
    static constexpr uint32_t kConversionIntent = 3;
    static constexpr unsigned kExtractedColorCount = 5;
    // A guide with at most this many colour slots gets the limited-colour warning.
    static constexpr uint32_t kLimitedColorSlots = 500;
    static constexpr double kStripReloadDelay = 0.1;

    const std::shared_ptr<MVImageExtractionView>& imageExtractionView() const { return imageExtractionView_; }
    const std::shared_ptr<UIView>& emptyImageView() const { return emptyImageView_; }
    std::shared_ptr<ImageChooserViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ImageChooserViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // Opens the photo-source sheet (the main screen's camera button).
    void chooseImage();
    void showLimitedColorWarningIfNeeded();
    // Reads the current palette's photo for its colours; `completion` gets YES, on the main thread.
    void extractColorsForSelectedPaletteExtractionImage(std::function<void(bool)> completion);
    std::shared_ptr<UIHUDAlertView> extractionHUD();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The image picker.
    void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                           const UIImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(UIImagePickerController& picker) override;
    // The photo-source sheet.
    void actionSheetClickedButtonAtIndex(UIActionSheet& sheet, int buttonIndex) override;
    // The progress panel.
    void HUDAlertViewWillShow(UIHUDAlertView& hud) override;
    void HUDAlertViewLayoutSubviews(UIHUDAlertView& hud) override;
    // The extraction view.
    void imageExtractionViewDidSelect(MVImageExtractionView& view, int red, int green, int blue) override;
    void imageExtractionViewDidTapExtractedColor(MVImageExtractionView& view, const CLColorRef& color) override;
    void imageExtractionViewDidEnd(MVImageExtractionView& view) override;

protected:
    void dataSourceChanged() override;
    void userPaletteChanged() override;
    void displayProfileChanged() override;

private:
    void showPalettePhoto();
    // The palette's photo read with the current guide, then the guide's size checked.
    void extractWithCurrentGuide();
    void openPicker(UIImagePickerControllerSourceType source);
    void finishImagePickingWithImage(std::shared_ptr<UIImage> image);
    // The palette's photo read again; its colours become the entries of an empty palette.
    void extractAndFillPalette(std::function<void()> then);
    void reloadCurrentUserPalette();
    UIViewController& presenter();
    void showFullScreenColor(const CLColorRef& color);

    std::shared_ptr<MVImageExtractionView> imageExtractionView_;
    std::shared_ptr<UIView> emptyImageView_;
    std::weak_ptr<ImageChooserViewControllerDelegate> delegate_;
    std::shared_ptr<UIImagePickerController> picker_;
    // A guide came before the view: the photo is read with it when the tab first shows.
    bool extractWhenShown_ = false;
};

// Whether the main screen (the insert container's content controller) shows the photo tab, one
// level down: what decides that a palette's photo is shared with it.
bool isShowingPhotoTab(const UIViewController* mainScreen);

}  // namespace mv
