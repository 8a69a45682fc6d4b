/*
 * Lets the user choose a photo for the current palette and draws matching colours from it out of
 * the current guide. A choice runs from the action sheet to the picker, through scaling and colour
 * conversion into the palette, then to extraction on a background queue and back to the main
 * thread, where views and palette are updated. The palette holds the photo and the extracted
 * colours, so the views are refilled from it whenever the tab appears or the palette changes. The
 * main server is stopped while the sheet or picker is up and started again when either ends.
 */
#include "workspace/ImageChooserViewController.h"

#include "browsing/MVFullScreenLibraryViewController.h"
#include "browsing/UIViewControllerInsert.h"
#include "browsing/UserPaletteSource.h"
#include "colormodel/ImageColorExtraction.h"
#include "colormodel/palettes/CLUserColor.h"
#include "colormodel/profile/CLProfile.h"
#include "colormodel/profile/KVColorProfileTransform.h"
#include "devicelink/MVServer.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/ImageExtraction.h"
#include "platform/graphics/UIColor.h"
#include "platform/media/PhotoAlbum.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/view/Application.h"
#include "platform/ui/view/Window.h"
#include "shell/FourCharacterTag.h"
#include "shell/UIRevealController.h"
#include "shell/UIViewDump.h"

#include <algorithm>
#include <utility>

namespace mv {

namespace {

// The button titles also serve as identities: the sheet's answer is matched against these same
// constants, so a title is changed in one place only.
constexpr const char* kTakePhoto = "Take Photo";
constexpr const char* kChooseExistingPhoto = "Choose Existing Photo";
constexpr const char* kUseCurrentImage = "Use Current Image";
constexpr const char* kCancel = "Cancel";
constexpr const char* kLimitedTitle = "Limited Color Source";
constexpr const char* kLimitedMessage =
    "You have chosen to extract colors using a fandeck with a limited amount of colors. Extracted colors may not be "
    "ideal.\n\nFor optimal results, select a fandeck with a greater range of colors.";

void stopMainServer() {
    if (auto server = MVServer::mainServer()) server->stop();
}

void runMainServer() {
    if (auto server = MVServer::mainServer()) server->run();
}

// Each colour becomes an entry of a palette that has none; a palette with entries keeps them.
void fillEmptyPalette(CLUserLibrary& palette) {
    if (!palette.userColors().empty()) return;
    for (const auto& color : palette.extractedColors()) {
        auto entry = std::make_shared<CLUserColor>();
        entry->setColor(color);
        palette.addUserColor(entry);
    }
}

}  // namespace

void ImageChooserViewController::loadView() {
    UIViewController::loadView();
    UIView& root = *view();
    imageExtractionView_ = std::make_shared<MVImageExtractionView>(root.bounds());
    imageExtractionView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root.addSubview(imageExtractionView_);
    // Not added to the root here; viewDidLoad passes it to the extraction view to show when there
    // is no photo.
    emptyImageView_ = std::make_shared<UIView>(root.bounds());
    emptyImageView_->setBackgroundColor(UIColor::clearColor());
}

void ImageChooserViewController::viewDidLoad() {
    UIChooserViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::colorWithPatternImage(UIImage::imageNamed("palettesBackground.png")));
    imageExtractionView_->setDelegate(std::static_pointer_cast<ImageChooserViewController>(shared_from_this()));
    imageExtractionView_->setEmptyView(emptyImageView_);
}

// Without a palette both the photo and the colours are cleared, so nothing of the former one stays
// on screen.
void ImageChooserViewController::showPalettePhoto() {
    auto palette = userPalette();
    imageExtractionView_->setImage(palette ? palette->extractionImage() : nullptr);
    imageExtractionView_->setCanUseLoupe(true);
    imageExtractionView_->setColors(palette ? palette->extractedColors() : CLColorList());
}

void ImageChooserViewController::viewWillAppear(bool animated) {
    UIChooserViewController::viewWillAppear(animated);
    showPalettePhoto();
    imageExtractionView_->setIndexImage(library() ? library()->indexImageOfSize(320, 7) : nullptr);
    // The flag is cleared as it is read, so an extraction put off by dataSourceChanged runs once
    // and not on each later appearance.
    if (std::exchange(extractWhenShown_, false)) extractWithCurrentGuide();
}

void ImageChooserViewController::userPaletteChanged() {
    UIChooserViewController::userPaletteChanged();
    // The extraction view exists only after loadView; before that there is nothing to update, and
    // viewWillAppear fills it in time.
    if (isViewLoaded()) showPalettePhoto();
}

void ImageChooserViewController::displayProfileChanged() {
    UIChooserViewController::displayProfileChanged();
    if (isViewLoaded()) imageExtractionView_->colorListView()->reloadData();
}

void ImageChooserViewController::dataSourceChanged() {
    UIChooserViewController::dataSourceChanged();
    // The main screen hands a new tab its guide before the tab is in place to know the palette.
    if (!isViewLoaded()) {
        // Taken up by viewWillAppear, which runs the extraction once the view exists.
        extractWhenShown_ = true;
        return;
    }
    extractWithCurrentGuide();
}

// Replaces the palette's extracted colours after a change of guide but, unlike
// extractAndFillPalette, adds no entries to it.
void ImageChooserViewController::extractWithCurrentGuide() {
    imageExtractionView_->setIndexImage(library() ? library()->indexImageOfSize(320, 7) : nullptr);
    std::weak_ptr<ImageChooserViewController> weak = std::static_pointer_cast<ImageChooserViewController>(shared_from_this());
    extractColorsForSelectedPaletteExtractionImage([weak](bool) {
        // The tab may have gone while the background work ran; the weak pointer lets it go and the
        // result is then dropped here.
        auto self = weak.lock();
        if (!self) return;
        auto palette = self->userPalette();
        self->imageExtractionView_->setColors(palette ? palette->extractedColors() : CLColorList());
        self->showLimitedColorWarningIfNeeded();
    });
}

// Modal screens are presented from the surrounding reveal controller if there is one, and
// dismissal has to go through the same controller, so both ask here.
UIViewController& ImageChooserViewController::presenter() {
    if (UIRevealController* reveal = revealController(*this)) return *reveal;
    return *this;
}

// Offers only what is possible: a source the device has, and the current photo only if the palette
// holds one. Button positions therefore vary, which is why the answer is read by title and the
// cancel index is taken from the call that adds the button.
void ImageChooserViewController::chooseImage() {
    auto sheet = std::make_shared<UIActionSheet>(std::string(), std::static_pointer_cast<ImageChooserViewController>(shared_from_this()));
    if (UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::Camera))
        sheet->addButtonWithTitle(kTakePhoto);
    if (UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::PhotoLibrary))
        sheet->addButtonWithTitle(kChooseExistingPhoto);
    if (auto palette = userPalette(); palette && palette->extractionImage()) sheet->addButtonWithTitle(kUseCurrentImage);
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(kCancel));
    stopMainServer();
    sheet->showInView(presenter().view()->window());
}

void ImageChooserViewController::actionSheetClickedButtonAtIndex(UIActionSheet& sheet, int buttonIndex) {
    // Undoes the stop made when the sheet was shown, whichever button was pressed. openPicker
    // stops the server again for as long as the picker is up.
    runMainServer();
    // Cancel matches no branch and does nothing more. The current photo needs no picker, so it
    // goes straight to extraction; that block holds the tab itself, which keeps it alive until the
    // palette strip has been reloaded.
    const std::string title = sheet.buttonTitleAtIndex(buttonIndex);
    if (title == kTakePhoto) openPicker(UIImagePickerControllerSourceType::Camera);
    else if (title == kChooseExistingPhoto) openPicker(UIImagePickerControllerSourceType::PhotoLibrary);
    else if (title == kUseCurrentImage) extractAndFillPalette([this, keep = shared_from_this()] { reloadCurrentUserPalette(); });
}

void ImageChooserViewController::openPicker(UIImagePickerControllerSourceType source) {
    // A new picker for each use, held here until it is cancelled or its photo has been processed.
    picker_ = std::make_shared<UIImagePickerController>();
    picker_->setSourceType(source);
    picker_->setDelegate(std::static_pointer_cast<ImageChooserViewController>(shared_from_this()));
    // With editing on, the picker may return a cropped picture next to the original.
    picker_->setAllowsEditing(true);
    stopMainServer();
    presenter().presentModalViewController(picker_, true);
}

void ImageChooserViewController::imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                                                   const UIImagePickerMediaInfo& info) {
    // The user's crop wins over the full picture.
    auto image = info.editedImage ? info.editedImage : info.originalImage;
    if (!image) return;
    // Only a fresh camera shot is added to the photo album, uncropped; a photo from the library is
    // there already.
    if (picker.sourceType() == UIImagePickerControllerSourceType::Camera && info.originalImage)
        UIImageWriteToSavedPhotosAlbum(*info.originalImage);
    // Conversion, extraction and the palette all work on this scaled copy, not on the full
    // picture.
    auto scaled = scaledImageWithSize(*image, kPickedImageLength);
    if (!scaled) return;
    auto source = CLProfile::defaultRGBProfile();
    auto destination = CLProfile::calibratedDisplayProfile();
    // Without a calibrated profile the display is taken to be the default phone's.
    if (!destination) destination = CLProfile::defaultPhoneProfile();
    auto sourcePath = source ? source->path() : std::nullopt;
    auto destinationPath = destination ? destination->path() : std::nullopt;
    auto transform = sourcePath && destinationPath
                         ? KVColorProfileTransform::initWithSourceProfilePath(*sourcePath, *destinationPath, kConversionIntent)
                         : nullptr;
    // If a profile has no path or the transform can't be made, the photo is used with its colours
    // as they are.
    if (!transform) {
        finishImagePickingWithImage(scaled);
        return;
    }
    std::weak_ptr<ImageChooserViewController> weak = std::static_pointer_cast<ImageChooserViewController>(shared_from_this());
    transform->convertImage(scaled, [weak, scaled](std::shared_ptr<UIImage> converted) {
        // A conversion that gives nothing keeps the photo unconverted, as without a profile,
        // rather than taking the palette's photo and colours away.
        if (auto self = weak.lock()) self->finishImagePickingWithImage(converted ? converted : scaled);
    });
}

void ImageChooserViewController::finishImagePickingWithImage(std::shared_ptr<UIImage> image) {
    auto palette = userPalette();
    if (palette) palette->setExtractionImage(std::move(image));
    // Read back from the palette, so the view shows what the palette holds; without a palette it
    // is emptied.
    imageExtractionView_->setImage(palette ? palette->extractionImage() : nullptr);
    std::weak_ptr<ImageChooserViewController> weak = std::static_pointer_cast<ImageChooserViewController>(shared_from_this());
    extractAndFillPalette([weak] {
        auto self = weak.lock();
        if (!self) return;
        // Runs from the run loop after this block has returned, so the dismissal below is already
        // under way when the strip reloads. The request is registered under the tab, but its block
        // holds the tab only weakly.
        RunLoop::main().performAfterDelay(self.get(), "_reloadCurrentUserPalette", [weak] {
            if (auto tab = weak.lock()) tab->reloadCurrentUserPalette();
        }, kStripReloadDelay);
        UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyle::BlackOpaque, true);
        runMainServer();
        // The picker stays up under the progress panel until the colours are in. Only then is it
        // dismissed, and the warning comes last, once the dismissal has begun.
        self->presenter().dismissModalViewControllerAnimated(true);
        self->picker_.reset();
        self->showLimitedColorWarningIfNeeded();
    });
}

// Restores the status bar, the server and the screen as after a choice, but leaves the palette
// untouched.
void ImageChooserViewController::imagePickerControllerDidCancel(UIImagePickerController&) {
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyle::BlackOpaque, true);
    runMainServer();
    presenter().dismissModalViewControllerAnimated(true);
    picker_.reset();
}

// Extracts, shows the colours, gives an empty palette its entries, and only then calls the block,
// so a reload started there already finds the entries. If the tab has gone by then, neither the
// entries nor the block happen.
void ImageChooserViewController::extractAndFillPalette(std::function<void()> then) {
    std::weak_ptr<ImageChooserViewController> weak = std::static_pointer_cast<ImageChooserViewController>(shared_from_this());
    extractColorsForSelectedPaletteExtractionImage([weak, then = std::move(then)](bool) {
        auto self = weak.lock();
        if (!self) return;
        auto palette = self->userPalette();
        self->imageExtractionView_->setColors(palette ? palette->extractedColors() : CLColorList());
        if (palette) fillEmptyPalette(*palette);
        then();
    });
}

void ImageChooserViewController::reloadCurrentUserPalette() {
    // The strip of palettes lives in a container around the tab. If the tab isn't inside one, the
    // container is looked for from the window's root through the reveal controller.
    auto container = insertNavigationController(*this);
    if (!container)
        if (UIWindow* window = view()->window(); window && window->rootViewController())
            if (auto reveal = std::dynamic_pointer_cast<UIRevealController>(window->rootViewController()))
                container = std::dynamic_pointer_cast<MVInsertController>(reveal->viewController());
    if (!container) return;
    // The container may be showing something other than the palette strip, in which case nothing
    // is reloaded.
    if (auto strip = std::dynamic_pointer_cast<MVUserPaletteSource>(container->insertViewController()))
        strip->reloadCurrentColorListView();
}

// Puts the guide's matches for the palette's photo into that palette and then calls the completion
// on the main thread. It must be called on the main thread as well, since it shows a panel and
// reads the palette.
void ImageChooserViewController::extractColorsForSelectedPaletteExtractionImage(std::function<void(bool)> completion) {
    auto palette = userPalette();
    auto image = palette ? palette->extractionImage() : nullptr;
    if (!image) {
        // Without a photo the old colours no longer belong to anything and are cleared. The
        // completion then runs before this method returns, so callers can't count on it coming
        // later.
        if (palette) palette->setExtractedColors({});
        completion(true);
        return;
    }
    auto hud = extractionHUD();
    hud->showInView(view()->window(), 0);
    // Input is held back for the whole extraction; the matching call is in the main-thread block
    // below.
    UIApplication::sharedApplication().beginIgnoringInteractionEvents();
    // The palette, its photo and the guide are taken here, on the main thread: the background
    // block reads nothing the main thread may change meanwhile.
    auto guide = library();
    DispatchQueue::global()->async([palette, image, guide, hud, completion = std::move(completion)]() mutable {
        extractVeltoraColorsFromLibrary(*image, guide, kExtractedColorCount, [&](const CLColorList& colors) {
            // Waits for the main thread rather than just queueing the block, because the block
            // refers to the worker's variables and to colors by reference, and these must outlive
            // it.
            DispatchQueue::main()->sync([&] {
                // The result goes to the palette taken at the start, even if another has become
                // current meanwhile.
                palette->setExtractedColors(colors);
                CLLibrary::purgeAll();
                // Input and panel are dealt with before the completion, which may dismiss the
                // picker or show an alert that needs touches.
                UIApplication::sharedApplication().endIgnoringInteractionEvents();
                hud->dismiss();
                completion(true);
                // The panel and what the completion holds are let go here, on the main thread,
                // not with this block on the queue's.
                hud.reset();
                completion = nullptr;
            });
        });
    });
}

// Builds the panel but gives its parts no positions. The tags let the delegate methods below find
// them again, so no members are needed for them.
std::shared_ptr<UIHUDAlertView> ImageChooserViewController::extractionHUD() {
    auto indicator = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::WhiteLarge);
    indicator->setTag(fourCharacterTag("indc"));
    indicator->sizeToFit();
    indicator->startAnimating();
    auto label = std::make_shared<UILabel>();
    label->setTag(fourCharacterTag("labl"));
    label->setTextColor(UIColor::whiteColor());
    label->setFont(UIFont::boldSystemFontOfSize(11));
    label->setText("Extracting Colors");
    label->setBackgroundColor(UIColor::clearColor());
    label->sizeToFit();
    auto hud = std::make_shared<UIHUDAlertView>();
    hud->addSubview(indicator);
    hud->addSubview(label);
    // Comes after both parts are added and sized, so that they can count in the panel's own size.
    hud->sizeToFit();
    hud->setDelegate(std::static_pointer_cast<ImageChooserViewController>(shared_from_this()));
    return hud;
}

void ImageChooserViewController::HUDAlertViewWillShow(UIHUDAlertView& hud) { centerInSuperview(hud); }

void ImageChooserViewController::HUDAlertViewLayoutSubviews(UIHUDAlertView& hud) {
    // The spinner goes 10 points from the top and the label 10 from the bottom, both centred; a
    // part that isn't found is skipped.
    if (UIView* indicator = hud.viewWithTag(fourCharacterTag("indc"))) centerTopInSuperviewWithOffset(*indicator, 10);
    if (UIView* label = hud.viewWithTag(fourCharacterTag("labl"))) centerBottomInSuperviewWithOffset(*label, 10);
}

void ImageChooserViewController::showLimitedColorWarningIfNeeded() {
    // A guide with exactly kLimitedColorSlots colours still brings the warning; having no guide
    // does not.
    if (!library() || library()->numberOfColors() > kLimitedColorSlots) return;
    auto alert = std::make_shared<UIAlertView>(kLimitedTitle, kLimitedMessage,
                                               std::static_pointer_cast<ImageChooserViewController>(shared_from_this()), "OK");
    alert->setTag(fourCharacterTag("ldcs"));
    alert->show();
}

// Finds the guide's closest colours to the one picked in the photo. They replace the extracted
// colours in the palette itself, so they are still there when the tab appears again; the palette's
// entries are not changed.
void ImageChooserViewController::imageExtractionViewDidSelect(MVImageExtractionView& view, int red, int green, int blue) {
    auto palette = userPalette();
    if (!palette || !library()) return;
    palette->setExtractedColors(CLLibrary::bestMatchingColorsInLibrary(library(), red, green, blue, kExtractedColorCount));
    view.setColors(palette->extractedColors());
}

// The purge waits until picking has ended instead of following each picked colour.
void ImageChooserViewController::imageExtractionViewDidEnd(MVImageExtractionView&) { CLLibrary::purgeAll(); }

void ImageChooserViewController::imageExtractionViewDidTapExtractedColor(MVImageExtractionView&, const CLColorRef& color) {
    showFullScreenColor(color);
}

void ImageChooserViewController::showFullScreenColor(const CLColorRef& color) {
    UIWindow* window = view()->window();
    // The pages need a guide to leaf through and a root controller to be presented from; without
    // either the tap does nothing.
    if (!library() || !window || !window->rootViewController()) return;
    auto pages = std::make_shared<MVFullScreenLibraryViewController>(library(), color);
    pages->presentForViewController(window->rootViewController());
}

bool isShowingPhotoTab(const UIViewController* mainScreen) {
    // The main screen holds the tab it shows as its one child controller.
    if (!mainScreen) return false;
    const auto& tabs = mainScreen->childViewControllers();
    // A null child fails the cast and is passed over, and a subclass of the tab counts as the tab.
    return std::any_of(tabs.begin(), tabs.end(), [](const std::shared_ptr<UIViewController>& tab) {
        return dynamic_cast<const ImageChooserViewController*>(tab.get()) != nullptr;
    });
}

}  // namespace mv
