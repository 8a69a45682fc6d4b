#include "platform/media/ImagePickerController.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/ColorSpace.h"
#include "platform/graphics/ReducedImageFile.h"
#include "platform/graphics/UIColor.h"
#include "platform/media/CameraCapture.h"
#include "platform/ui/files/DesktopFileChooser.h"
#include "platform/media/PhotoAlbum.h"
#include "platform/media/PictureFolderList.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/scroll/ScrollView.h"

#include <QDir>

#include <cmath>

namespace mv {

namespace {

std::shared_ptr<UIImage> imageFrom(QImage pixels) {
    if (pixels.isNull()) return nullptr;
    return UIImage::imageWithCGImage(CGImage::create(std::move(pixels), CGColorSpace::deviceRGB()));
}

// Thumbnails are read one after another away from the main thread, so a folder of many large
// photos opens at once and fills in.
const std::shared_ptr<DispatchQueue>& thumbnailQueue() {
    static const std::shared_ptr<DispatchQueue> queue = DispatchQueue::serial("myVELTORA.thumbnails");
    return queue;
}

}  // namespace

UIImagePickerController::UIImagePickerController() = default;
UIImagePickerController::~UIImagePickerController() = default;

bool UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType type) {
    return type != UIImagePickerControllerSourceType::Camera || CameraCapture::isAvailable();
}

void UIImagePickerController::loadView() {
    UIViewController::loadView();
    UIView& root = *view();
    root.setBackgroundColor(UIColor::colorWithWhite(0.1f, 1));
    CGRect b = root.bounds();
    bool camera = sourceType_ == UIImagePickerControllerSourceType::Camera;

    auto bar = std::make_shared<UINavigationBar>(CGRectMake(0, 0, b.size.width, 44));
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    item_ = std::make_shared<UINavigationItem>(camera ? "Camera" : "Photos");
    std::weak_ptr<UIImagePickerController> weak = std::static_pointer_cast<UIImagePickerController>(shared_from_this());
    item_->setRightBarButtonItem(std::make_shared<UIBarButtonItem>(
        UIBarButtonSystemItem::Cancel, UITargetAction("cancel:", [weak](UIResponder*, UIEvent*) {
            if (auto self = weak.lock()) self->cancel();
        })));
    if (!camera) {
        otherItem_ = std::make_shared<UIBarButtonItem>("Other\xE2\x80\xA6", UIBarButtonItemStyle::Bordered,
                                                       UITargetAction("chooseFromAnywhere:", [weak](UIResponder*, UIEvent*) {
                                                           if (auto self = weak.lock()) self->chooseFromAnywhere();
                                                       }));
        item_->setLeftBarButtonItem(otherItem_);
    }
    bar->pushNavigationItem(item_, false);
    root.addSubview(bar);

    CGRect area = CGRectMake(0, 44, b.size.width, b.size.height - 44);
    if (camera) buildCamera(root, area);
    else buildLibrary(root, area);
}

void UIImagePickerController::buildLibrary(UIView& root, CGRect area) {
    libraryArea_ = area;
    files_ = picturesInAlbum();
    auto grid = std::make_shared<UIScrollView>(area);
    grid->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Scrolled thumbnails pass under the bar, not over it.
    grid->setClipsToBounds(true);
    const float cell = kThumbnailSide + kThumbnailGap;
    const int columns = std::max(1, int((area.size.width - kThumbnailGap) / cell));
    std::weak_ptr<UIImagePickerController> weak = std::static_pointer_cast<UIImagePickerController>(shared_from_this());
    for (size_t i = 0; i < files_.size(); ++i) {
        auto thumbnail = UIButton::buttonWithType(UIButtonType::Custom);
        thumbnail->setFrame(CGRectMake(kThumbnailGap + float(i % columns) * cell, kThumbnailGap + float(i / columns) * cell,
                                       kThumbnailSide, kThumbnailSide));
        std::weak_ptr<UIButton> weakThumbnail = thumbnail;
        thumbnailQueue()->async([weakThumbnail, path = files_[i]] {
            // Read as a pick reads it, under the same limits, decoded at the thumbnail's size.
            auto picture = reducedImageWithContentsOfFile(path, kThumbnailSide * 2);
            DispatchQueue::main()->async([weakThumbnail, picture] {
                if (auto button = weakThumbnail.lock()) button->setImage(picture, UIControlStateNormal);
            });
        });
        thumbnail->setClipsToBounds(true);
        std::filesystem::path path = files_[i];
        thumbnail->addTarget(UITargetAction("pick:", [weak, path](UIResponder*, UIEvent*) {
                                 if (auto self = weak.lock()) self->pickImageAtPath(path);
                             }),
                             UIControlEventTouchUpInside);
        grid->addSubview(thumbnail);
    }
    size_t rows = (files_.size() + columns - 1) / columns;
    grid->setContentSize(CGSizeMake(area.size.width, kThumbnailGap + float(rows) * cell));
    root.addSubview(grid);
    if (files_.empty()) {
        // An empty grid says where its photos would come from and what else there is.
        auto note = std::make_shared<UILabel>(CGRectMake(20, 20, area.size.width - 40, 160));
        note->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        note->setNumberOfLines(0);
        note->setLineBreakMode(UILineBreakMode::WordWrap);
        note->setTextAlignment(UITextAlignment::Center);
        note->setFont(UIFont::systemFontOfSize(15));
        note->setTextColor(UIColor::colorWithWhite(0.8f, 1));
        note->setBackgroundColor(UIColor::clearColor());
        note->setText(emptyLibraryNote());
        grid->addSubview(note);
    }
}

std::string UIImagePickerController::emptyLibraryNote() {
    return "No photos yet. Photos come from your Pictures folder, " + picturesDirectory().string() +
           ", and the folders in it.\n\n\"Other\xE2\x80\xA6\" opens a picture from any folder.";
}

void UIImagePickerController::buildCamera(UIView& root, CGRect area) {
    preview_ = std::make_shared<UIImageView>(CGRectMake(area.origin.x, area.origin.y, area.size.width, area.size.height - 60));
    preview_->setContentMode(UIViewContentMode::ScaleAspectFit);
    root.addSubview(preview_);
    auto shutter = UIButton::buttonWithType(UIButtonType::RoundedRect);
    shutter->setTitle("Take Photo", UIControlStateNormal);
    shutter->setFrame(CGRectMake(area.size.width / 2 - 60, area.origin.y + area.size.height - 50, 120, 40));
    std::weak_ptr<UIImagePickerController> weak = std::static_pointer_cast<UIImagePickerController>(shared_from_this());
    shutter->addTarget(UITargetAction("takePicture:", [weak](UIResponder*, UIEvent*) {
                           if (auto self = weak.lock()) self->takePicture();
                       }),
                       UIControlEventTouchUpInside);
    root.addSubview(shutter);
}

void UIImagePickerController::viewDidAppear(bool) {
    if (sourceType_ != UIImagePickerControllerSourceType::Camera || !CameraCapture::isAvailable()) return;
    camera_ = std::make_unique<CameraCapture>();
    std::weak_ptr<UIImageView> preview = preview_;
    camera_->previewChanged = [preview](const QImage& frame) {
        if (auto view = preview.lock()) view->setImage(imageFrom(frame));
    };
    camera_->start();
}

void UIImagePickerController::viewWillDisappear(bool) {
    // Let go from the run loop: this may be called from a capture's own signal.
    if (camera_)
        DispatchQueue::main()->async([camera = std::shared_ptr<CameraCapture>(camera_.release())] { camera->stop(); });
}

void UIImagePickerController::pickImageAtPath(const std::filesystem::path& path) {
    // Read away from the main thread at the size kept of a picked photo; a second pick waits for
    // the first. The bitmap is kept as stored and the photo's orientation becomes the image's
    // flag, so the one turn happens where the image is drawn or reduced, never twice.
    if (isReading_) return;
    isReading_ = true;
    std::weak_ptr<UIImagePickerController> weak = std::static_pointer_cast<UIImagePickerController>(shared_from_this());
    readReducedImageInBackground(path, kPickedPhotoShorterSide, false, [weak, path](ReducedImage read) {
        auto self = weak.lock();
        if (!self) return;
        self->isReading_ = false;
        if (!read.image) {
            std::make_shared<UIAlertView>("This Picture Cannot Be Used", path.filename().string() + ": " + read.refusal,
                                          std::weak_ptr<UIAlertViewDelegate>{}, "OK")
                ->show();
            return;
        }
        self->finishPicking(std::move(read.image), path);
    });
}

void UIImagePickerController::takePicture() {
    if (!camera_) return;
    std::weak_ptr<UIImagePickerController> weak = std::static_pointer_cast<UIImagePickerController>(shared_from_this());
    camera_->capture([weak](const QImage& image) {
        if (auto self = weak.lock()) self->finishPicking(imageFrom(image), {});
    });
}

void UIImagePickerController::chooseFromAnywhere() {
    if (fileChooser_) return;
    std::weak_ptr<UIImagePickerController> weak = std::static_pointer_cast<UIImagePickerController>(shared_from_this());
    fileChooser_ = DesktopFileChooser::choosePicture("Choose a Picture", [weak](DesktopFileChooserOutcome outcome,
                                                                                 const std::filesystem::path& path) {
        auto self = weak.lock();
        if (!self) return;
        self->fileChooser_.reset();
        if (outcome == DesktopFileChooserOutcome::Chosen) self->pickImageAtPath(path);
        else if (outcome == DesktopFileChooserOutcome::Unavailable) self->showFolderList(QDir::homePath().toStdString());
    });
}

void UIImagePickerController::showFolderList(const std::filesystem::path& folder) {
    if (!isViewLoaded() || sourceType_ == UIImagePickerControllerSourceType::Camera) return;
    if (!folderList_) {
        folderList_ = PictureFolderList::create(libraryArea_);
        std::weak_ptr<UIImagePickerController> weak = std::static_pointer_cast<UIImagePickerController>(shared_from_this());
        folderList_->pictureChosen = [weak](const std::filesystem::path& path) {
            if (auto self = weak.lock()) self->pickImageAtPath(path);
        };
        folderList_->folderShown = [weak](const std::filesystem::path& shown) {
            if (auto self = weak.lock()) self->item_->setTitle(shown.filename().empty() ? shown.string() : shown.filename().string());
        };
        item_->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(
            "Photos", UIBarButtonItemStyle::Bordered, UITargetAction("hideFolderList:", [weak](UIResponder*, UIEvent*) {
                if (auto self = weak.lock()) self->hideFolderList();
            })));
        view()->addSubview(folderList_->tableView());
    }
    folderList_->showFolder(folder);
}

void UIImagePickerController::hideFolderList() {
    if (!folderList_) return;
    folderList_->tableView()->removeFromSuperview();
    folderList_.reset();
    item_->setTitle("Photos");
    item_->setLeftBarButtonItem(otherItem_);
}

void UIImagePickerController::cancel() {
    auto self = std::static_pointer_cast<UIImagePickerController>(shared_from_this());
    DispatchQueue::main()->async([self] {
        if (auto delegate = self->delegate_.lock()) delegate->imagePickerControllerDidCancel(*self);
    });
}

// The delegate hears from the run loop: it dismisses the picker, which may be inside a tap or a
// capture's signal now.
void UIImagePickerController::finishPicking(std::shared_ptr<UIImage> image, std::filesystem::path path) {
    if (!image) return;
    UIImagePickerMediaInfo info;
    info.originalImage = std::move(image);
    if (allowsEditing_) info.editedImage = centeredSquareImage(*info.originalImage);
    info.path = std::move(path);
    auto self = std::static_pointer_cast<UIImagePickerController>(shared_from_this());
    DispatchQueue::main()->async([self, info] {
        if (auto delegate = self->delegate_.lock()) delegate->imagePickerControllerDidFinishPickingMediaWithInfo(*self, info);
    });
}

}  // namespace mv
