#pragma once
// The grid of background pictures: the bundle's backgrounds first, then the user's photos from
// the palettes' images folder. The camera button takes a new photo (or picks one from the
// Pictures folder when there is no camera), stores it beside the others and adds it at the end.
#include "platform/media/ImagePickerController.h"
#include "platform/ui/view/Application.h"
#include "workspace/GridView.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace mv {

class CustomImagePickerController;

// A thumbnail on a light grey card.
class ImageGridViewCell : public GridViewCell {
public:
    static constexpr const char* kIdentifier = "imageCell";
    ImageGridViewCell() : GridViewCell(kIdentifier) {}
    void drawRect(CGRect rect) override;
    void layoutSubviews() override;
};

class ImageGridViewController : public GridViewController, public UIImagePickerControllerDelegate {
public:
    static constexpr float kThumbnailSide = 100;
    static constexpr uint32_t kColumns = 4;

    ImageGridViewController();

    const std::vector<std::shared_ptr<UIImage>>& thumbnails() const { return thumbnails_; }
    const std::vector<std::filesystem::path>& imagePaths() const { return imagePaths_; }
    std::shared_ptr<CustomImagePickerController> picker() const { return picker_.lock(); }
    void setPicker(std::weak_ptr<CustomImagePickerController> picker) { picker_ = std::move(picker); }

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
        return orientation == UIInterfaceOrientation::Portrait;
    }

    uint32_t numberOfItemsInGridView(GridView& grid) override;
    GridViewCellRef gridViewCellForItemAtIndex(GridView& grid, uint32_t index) override;
    void gridViewDidSelectRowAtIndex(GridView& grid, uint32_t index) override;

    void cancel();
    void showImagePicker();
    void showTakenImage(uint32_t index);
    void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                           const UIImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(UIImagePickerController& picker) override;

private:
    void addPicture(const std::filesystem::path& path);

    std::vector<std::shared_ptr<UIImage>> thumbnails_;
    std::vector<std::filesystem::path> imagePaths_;
    std::weak_ptr<CustomImagePickerController> picker_;
};

}  // namespace mv
