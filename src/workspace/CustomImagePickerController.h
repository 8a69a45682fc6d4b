#pragma once
// The background picture picker the layout screen presents: a navigation controller around a
// grid of the bundle's backgrounds and the user's own photos, reporting the chosen file.
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/view/Application.h"

#include <filesystem>
#include <memory>

namespace mv {

class CustomImagePickerController;
class ImageGridViewController;
class UIImage;

class CustomImagePickerControllerDelegate {
public:
    virtual ~CustomImagePickerControllerDelegate() = default;
    virtual void customImagePickerDidPickImageAtPath(CustomImagePickerController& picker,
                                                     const std::filesystem::path& path) = 0;
    virtual void customImagePickerDidCancel(CustomImagePickerController& picker) = 0;
};

class CustomImagePickerController : public UINavigationController {
public:
    // Use create(): the grid inside needs the picker as a shared object.
    CustomImagePickerController();
    static std::shared_ptr<CustomImagePickerController> create();

    std::shared_ptr<CustomImagePickerControllerDelegate> pickerDelegate() const { return pickerDelegate_.lock(); }
    void setPickerDelegate(std::weak_ptr<CustomImagePickerControllerDelegate> d) { pickerDelegate_ = std::move(d); }
    ImageGridViewController& grid() const { return *grid_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
        return orientation == UIInterfaceOrientation::Portrait;
    }

    // From the grid.
    void gridDidPickImageAtPath(const std::filesystem::path& path, const std::shared_ptr<UIImage>& thumbnail);
    void gridDidCancel();

private:
    UIStatusBarStyle previousStatusBarStyle_ = UIStatusBarStyle::Default;
    std::weak_ptr<CustomImagePickerControllerDelegate> pickerDelegate_;
    std::shared_ptr<ImageGridViewController> grid_;
};

}  // namespace mv
