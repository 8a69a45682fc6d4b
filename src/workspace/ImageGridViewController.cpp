/*
 * Keeps a picture grid in two parallel vectors, thumbnails_ and imagePaths_, where one index names
 * the same picture in both. The constructor fills them from two folders, the grid callbacks read
 * them by index, and a tap hands the path and thumbnail to the picker. A new photo goes through
 * the system image picker, is scaled and written to disk, and only then joins both vectors and the
 * grid. The server is stopped before that picker opens, and both of its callbacks run it again.
 */
#include "workspace/ImageGridViewController.h"

#include "colormodel/palettes/CLUserLibrary.h"
#include "devicelink/MVServer.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/ImageExtraction.h"
#include "platform/graphics/ReducedImageFile.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "workspace/CustomImagePickerController.h"

namespace mv {

namespace fs = std::filesystem;

namespace {

constexpr float kCardInset = 2;
constexpr float kPictureInset = 3;
constexpr double kPopDelay = 0.8;
// Above the encoder's 0-to-1 scale: the photo is kept at the encoder's top quality.
constexpr float kTakenPhotoQuality = 5.0f;
constexpr CGSize kTakenPhotoSize{480, 320};

// The comparison is exact and includes the dot, so with ".jpg" a file named "a.JPG" is left out. A
// folder that cannot be listed gives an empty list, and the files keep the order of the listing.
std::vector<fs::path> filesWithExtension(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> files;
    auto names = FileManager::defaultManager().contentsOfDirectoryAtPath(folder);
    if (!names) return files;
    for (const auto& name : *names) {
        fs::path path = folder / name;
        if (path.extension() == extension) files.push_back(path);
    }
    return files;
}

}  // namespace

// The card is filled 2 points inside the cell on each side, so a cell 100 points wide shows a card
// 96 points wide.
void ImageGridViewCell::drawRect(CGRect) {
    CGContext& context = *UIGraphicsGetCurrentContext();
    context.setFillColor(UIColor::lightGrayColor()->CGColorRef().get());
    context.fillRect(CGRectInset(bounds(), kCardInset, kCardInset));
}

// Both insets start from the frames as they stand after the base layout, so the base class has to
// run first. Each one takes 6 points off the width and the height, 3 per side.
void ImageGridViewCell::layoutSubviews() {
    GridViewCell::layoutSubviews();
    imageView().setFrame(CGRectInset(imageView().frame(), kPictureInset, kPictureInset));
    selectionView().setFrame(CGRectInset(selectionView().frame(), kPictureInset, kPictureInset));
}

ImageGridViewController::ImageGridViewController() {
    setWantsFullScreenLayout(true);
    setTitle("Images");
    for (const auto& path : filesWithExtension(resourceDirectory() / "backgrounds", ".png")) addPicture(path);
    for (const auto& path : filesWithExtension(CLUserLibrary::userImagesFolder(), ".jpg")) addPicture(path);
}

// Both vectors grow together, after the one check that can leave a picture out. A push to just one
// of them would pair every later thumbnail with the wrong path.
void ImageGridViewController::addPicture(const fs::path& path) {
    auto picture = reducedImageWithContentsOfFile(path, kThumbnailSide);
    if (!picture) return;  // unreadable, damaged or too large: left out
    thumbnails_.push_back(fittedSquareImageOfLength(*picture, kThumbnailSide));
    imagePaths_.push_back(path);
}

void ImageGridViewController::viewDidLoad() {
    GridViewController::viewDidLoad();
    GridView& grid = gridView();
    UIEdgeInsets in = grid.contentInset();
    // Added to the inset the grid already has. With the 2 points each card keeps inside its own
    // cell, the outer cards get 4 points of extra margin.
    grid.setContentInset({in.top + kCardInset, in.left + kCardInset, in.bottom + kCardInset, in.right + kCardInset});
    grid.setNumberOfColumns(kColumns);
    grid.setAnimatesOnReload(false);
    auto me = std::static_pointer_cast<UIViewController>(shared_from_this());
    navigationItem()->setRightBarButtonItem(std::make_shared<UIBarButtonItem>(
        UIBarButtonSystemItem::Cancel, UITargetAction(me, "cancel:", [this](UIResponder*, UIEvent*) { cancel(); })));
    navigationItem()->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(
        UIBarButtonSystemItem::Camera,
        UITargetAction(me, "showImagePicker:", [this](UIResponder*, UIEvent*) { showImagePicker(); })));
}

uint32_t ImageGridViewController::numberOfItemsInGridView(GridView&) { return uint32_t(thumbnails_.size()); }

// A reused cell still holds the picture of its former item, so the image is set on every call, to
// null when the index is past the end.
GridViewCellRef ImageGridViewController::gridViewCellForItemAtIndex(GridView& grid, uint32_t index) {
    GridViewCellRef cell = grid.dequeueReusableCellWithIdentifier(ImageGridViewCell::kIdentifier);
    if (!cell) cell = std::make_shared<ImageGridViewCell>();
    cell->imageView().setImage(index < thumbnails_.size() ? thumbnails_[index] : nullptr);
    return cell;
}

// The check on imagePaths_ covers thumbnails_ too, since they have the same length. The picker is
// held weakly, and a tap does nothing once it is gone.
void ImageGridViewController::gridViewDidSelectRowAtIndex(GridView&, uint32_t index) {
    if (index >= imagePaths_.size()) return;
    if (auto p = picker()) p->gridDidPickImageAtPath(imagePaths_[index], thumbnails_[index]);
}

void ImageGridViewController::cancel() {
    if (auto p = picker()) p->gridDidCancel();
}

void ImageGridViewController::showImagePicker() {
    auto imagePicker = std::make_shared<UIImagePickerController>();
    // This shared pointer shares ownership with the controller itself and merely points at its
    // delegate base. Wrapping `this` in a fresh shared pointer would create a second owner and
    // delete the controller twice.
    imagePicker->setDelegate(std::shared_ptr<UIImagePickerControllerDelegate>(
        shared_from_this(), static_cast<UIImagePickerControllerDelegate*>(this)));
    imagePicker->setSourceType(UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::Camera)
                                   ? UIImagePickerControllerSourceType::Camera
                                   : UIImagePickerControllerSourceType::PhotoLibrary);
    imagePicker->setAllowsEditing(true);
    // Stopped while the image picker is up. Each way out of the picker, a finished pick or a
    // cancel, has to call run() again.
    if (auto server = MVServer::mainServer()) server->stop();
    presentModalViewController(imagePicker, true);
}

void ImageGridViewController::showTakenImage(uint32_t index) { gridView().popItemAtIndex(index); }

// Stores the picked photo first, then shows it: scale, write the file, extend both vectors, reload
// the grid, dismiss, and pop the new item a little later.
void ImageGridViewController::imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController&,
                                                                                const UIImagePickerMediaInfo& info) {
    // Holds the controller until the method returns, even if the dismissal drops other references
    // to it.
    auto keep = shared_from_this();
    // The user's crop wins over the full photo when there is one.
    const auto& picked = info.editedImage ? info.editedImage : info.originalImage;
    auto photo = picked ? scaledImageOfSize(*picked, kTakenPhotoSize, 1) : nullptr;
    if (photo) {
        const fs::path path = CLUserLibrary::userImagesFolder() / (Uuid::generate().string() + ".jpg");
        Error error;
        // A photo that could not be stored is not offered: choosing it would give no picture.
        if (writeFileAtomically(path, UIImageJPEGRepresentation(photo.get(), kTakenPhotoQuality), &error)) {
            thumbnails_.push_back(fittedSquareImageOfLength(*photo, kThumbnailSide));
            imagePaths_.push_back(path);
            gridView().reloadData(false);
        } else {
            logSystemf("The photo could not be stored: %s", error.localizedDescription().c_str());
        }
    }
    // Reached whether or not the photo could be scaled and stored, so a failure does not leave the
    // server stopped.
    if (auto server = MVServer::mainServer()) server->run();
    dismissModalViewControllerAnimated(true);
    if (!photo || thumbnails_.empty()) return;
    // Taken now and captured by value: with 12 thumbnails it is 11, and it stays 11 if the vector
    // grows before the call runs.
    const uint32_t last = uint32_t(thumbnails_.size() - 1);
    // The delayed call holds the controller weakly, so it does not prolong its life and does
    // nothing if the controller is gone after 0.8 seconds.
    std::weak_ptr<UIResponder> weak = weak_from_this();
    RunLoop::main().performAfterDelay(
        this, "showTakenImage:",
        [weak, last] {
            if (auto self = std::static_pointer_cast<ImageGridViewController>(weak.lock())) self->showTakenImage(last);
        },
        kPopDelay);
}

// Undoes what showImagePicker did, with the vectors and the grid left as they were.
void ImageGridViewController::imagePickerControllerDidCancel(UIImagePickerController&) {
    if (auto server = MVServer::mainServer()) server->run();
    dismissModalViewControllerAnimated(true);
}

}  // namespace mv
