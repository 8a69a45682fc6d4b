#pragma once
// The image picker: the photo library is the user's Pictures folder, shown as a grid of
// thumbnails in the picker's own view, and "Other..." takes a picture from anywhere through the
// desktop's file chooser (the portal's, else a folder list of the picker's own); the camera is
// offered only where Qt Multimedia lists one. Editing a picked photo makes the centred square.
#include "platform/graphics/Image.h"
#include "platform/ui/controllers/ViewController.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace mv {

class CameraCapture;
class DesktopFileChooser;
class PictureFolderList;
class PickedPhotoReads;
class UIImagePickerController;
class UIBarButtonItem;
class UIImageView;
class UINavigationItem;
class UIScrollView;

enum class UIImagePickerControllerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

// What was picked: the photo, its edited (square) form when editing is allowed, and its file
// (empty for a photo from the camera). A photo's EXIF orientation is the original image's
// orientation flag; the edited square is upright.
struct UIImagePickerMediaInfo {
    std::shared_ptr<UIImage> originalImage;
    std::shared_ptr<UIImage> editedImage;
    std::filesystem::path path;
};

class UIImagePickerControllerDelegate {
public:
    virtual ~UIImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController&,
                                                                   const UIImagePickerMediaInfo&) {}
    virtual void imagePickerControllerDidCancel(UIImagePickerController&) {}
};

class UIImagePickerController : public UIViewController {
public:
    UIImagePickerController();
    ~UIImagePickerController() override;

    // The library and the album always are (an empty Pictures folder shows an empty grid); the
    // camera when Qt Multimedia lists one.
    static bool isSourceTypeAvailable(UIImagePickerControllerSourceType type);

    UIImagePickerControllerSourceType sourceType() const { return sourceType_; }
    void setSourceType(UIImagePickerControllerSourceType type) { sourceType_ = type; }
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
    const std::weak_ptr<UIImagePickerControllerDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<UIImagePickerControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // The library's pictures in the order of the grid (read when the view loads).
    const std::vector<std::filesystem::path>& libraryFiles() const { return files_; }
    // What the grid says when the Pictures folder holds no picture.
    static std::string emptyLibraryNote();
    // Side of a thumbnail and the gap around it, in points.
    static constexpr float kThumbnailSide = 75, kThumbnailGap = 4;
    // Pixels of a picked photo's shorter side at most: more than any use of it keeps, so that a
    // photo of a hundred megapixels and more is decoded small.
    static constexpr double kPickedPhotoShorterSide = 1280;
    // Pictures the pickers have set out to decode, thumbnails and picks together: what a test counts.
    static uint64_t picturesDecoded();

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // What the grid's thumbnails, the camera's shutter and the Cancel button do. A picture that
    // cannot be read says why in an alert.
    void pickImageAtPath(const std::filesystem::path& path);
    void takePicture();
    void cancel();
    // What "Other..." does: the desktop's file chooser, or where none answers the folder list,
    // which opens at the home folder; "Photos" goes back to the grid from the list.
    void chooseFromAnywhere();
    const std::shared_ptr<PictureFolderList>& folderList() const { return folderList_; }
    void showFolderList(const std::filesystem::path& folder);
    void hideFolderList();

private:
    void buildLibrary(UIView& root, CGRect area);
    void buildCamera(UIView& root, CGRect area);
    void finishPicking(std::shared_ptr<UIImage> image, std::filesystem::path path);

    UIImagePickerControllerSourceType sourceType_ = UIImagePickerControllerSourceType::PhotoLibrary;
    bool allowsEditing_ = false;
    bool isReading_ = false;  // a picked picture is being read
    std::weak_ptr<UIImagePickerControllerDelegate> delegate_;
    std::vector<std::filesystem::path> files_;
    std::unique_ptr<CameraCapture> camera_;
    std::shared_ptr<UIImageView> preview_;
    std::shared_ptr<UINavigationItem> item_;
    std::shared_ptr<UIBarButtonItem> otherItem_;
    CGRect libraryArea_{};
    std::shared_ptr<DesktopFileChooser> fileChooser_;
    std::shared_ptr<PictureFolderList> folderList_;
    std::shared_ptr<PickedPhotoReads> pickedReads_;
};

}  // namespace mv
