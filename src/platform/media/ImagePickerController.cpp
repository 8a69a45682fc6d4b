#include "platform/media/ImagePickerController.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/HugePageHeap.h"
#include "platform/graphics/ColorSpace.h"
#include "platform/graphics/DecodeBytes.h"
#include "platform/graphics/JpegLayout.h"
#include "platform/graphics/PictureFormat.h"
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
#include <QFile>

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <list>
#include <mutex>
#include <optional>

namespace mv {

namespace {

std::shared_ptr<UIImage> imageFrom(QImage pixels) {
    if (pixels.isNull()) return nullptr;
    return UIImage::imageWithCGImage(CGImage::create(std::move(pixels), CGColorSpace::deviceRGB()));
}

// A file as it is now: one written since it was read is read again. Any write moves the inode's
// change time on, which, unlike the modification time, cannot be set back; a file put in its place
// is another inode.
struct FileVersion {
    std::filesystem::path path;
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified = 0, changed = 0;  // nanoseconds
    bool operator==(const FileVersion&) const = default;
};

int64_t nanoseconds(const timespec& time) { return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec; }

std::optional<FileVersion> versionOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileVersion{path, uint64_t(status.st_dev), uint64_t(status.st_ino), uint64_t(status.st_size),
                       nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

// Bytes of pictures read for picks kept at most: a few photos at the size kept of one.
constexpr size_t kMostKeptReadBytes = size_t(32) << 20;

}  // namespace

// Photos decoded whole for a thumbnail as for a pick are decoded once: the grid reads them at the
// size a pick keeps, makes their thumbnail from that picture and keeps it for a pick. The latest are
// kept, within a bound.
class PickedPhotoReads {
public:
    void keep(FileVersion version, std::shared_ptr<UIImage> image) {
        const std::lock_guard lock(mutex_);
        kept_.emplace_front(std::move(version), std::move(image));
        size_t bytes = 0;
        for (auto kept = kept_.begin(); kept != kept_.end();) {
            bytes += bytesOf(*kept->second);
            kept = bytes > kMostKeptReadBytes ? kept_.erase(kept) : std::next(kept);
        }
    }
    std::shared_ptr<UIImage> find(const FileVersion& version) const {
        const std::lock_guard lock(mutex_);
        for (const auto& [kept, image] : kept_)
            if (kept == version) return image;
        return nullptr;
    }

private:
    static size_t bytesOf(const UIImage& image) { return size_t(image.CGImageRef()->width()) * image.CGImageRef()->height() * 4; }

    mutable std::mutex mutex_;
    std::list<std::pair<FileVersion, std::shared_ptr<UIImage>>> kept_;  // the latest first
};

namespace {

std::atomic<uint64_t> picturesDecodedCount{0};

// Whether the file's decoder works on the whole picture whatever size it is read at: a WebP, or a
// JPEG slow to decode (one that is not decodes a thumbnail at an eighth of its size).
bool decodedWholeForAThumbnail(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const auto format = pictureFormatOf(file);
    if (format == PictureFormat::Webp) return true;
    if (format != PictureFormat::Jpeg) return false;
    const auto layout = readJpegLayout(file);
    return layout && !layout->tooCostlyReduced() && layout->slowToDecode();
}

// A thumbnail read as a pick reads it, under the same limits, decoded at its own size; one whose
// decoder works on the whole picture anyway is read at the pick's size, as a pick is, and kept in
// `reads` while the picker is there when its reader had read nothing before it.
std::shared_ptr<UIImage> thumbnailOf(const std::filesystem::path& path, int pixels, PickedPhotoReads& reads) {
    ++picturesDecodedCount;
    if (!decodedWholeForAThumbnail(path)) return reducedImageWithContentsOfFile(path, pixels);
    const auto version = versionOf(path);
    // One of the grid's run, by the reader kept for it: a reader a thumbnail would cost more than
    // the thumbnail.
    ReducedImage read = readReducedImage(path, UIImagePickerController::kPickedPhotoShorterSide, false, true);
    largeHeapWorkEnded();
    if (!read.image) return nullptr;
    QImage upright = read.image->uprightImage();
    // Kept for a pick only when no other outside file can have answered for it: the run's reader
    // has read the run's others, and a picture's code in it could. A file written while it was
    // read may have been read part old, part new.
    if (read.byAFreshReader && version && version == versionOf(path)) reads.keep(*version, std::move(read.image));
    // Bounded as every thumbnail is, a sliver's long side too.
    const QSize thumbnail = reducedSize(upright.size(), pixels, kLongestThumbnailSides * pixels);
    if (thumbnail != upright.size()) upright = upright.scaled(thumbnail, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return imageFrom(std::move(upright));
}

// Thumbnails are read one after another away from the main thread, so a folder of many large
// photos opens at once and fills in.
const std::shared_ptr<DispatchQueue>& thumbnailQueue() {
    static const std::shared_ptr<DispatchQueue> queue = DispatchQueue::serial("myVELTORA.thumbnails");
    return queue;
}

}  // namespace

UIImagePickerController::UIImagePickerController() : pickedReads_(std::make_shared<PickedPhotoReads>()) {}
UIImagePickerController::~UIImagePickerController() = default;

uint64_t UIImagePickerController::picturesDecoded() { return picturesDecodedCount; }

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
        thumbnailQueue()->async([weakThumbnail, path = files_[i], weakReads = std::weak_ptr(pickedReads_)] {
            // The thumbnails still queued when the picker closes are not read.
            const auto reads = weakReads.lock();
            if (!reads) return;
            auto picture = thumbnailOf(path, int(kThumbnailSide * 2), *reads);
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
    if (const auto version = versionOf(path))
        if (auto read = pickedReads_->find(*version)) return finishPicking(std::move(read), path);
    isReading_ = true;
    ++picturesDecodedCount;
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
