/*
 * A navigation controller with an image grid at its root, which darkens the bars while on screen
 * and passes a pick or a cancel on to its delegate. Instances come from create, since the
 * constructor alone leaves the grid unset.
 */
#include "workspace/CustomImagePickerController.h"

#include "platform/ui/controllers/NavigationBar.h"
#include "workspace/ImageGridViewController.h"

namespace mv {

CustomImagePickerController::CustomImagePickerController() = default;

std::shared_ptr<CustomImagePickerController> CustomImagePickerController::create() {
    auto picker = std::make_shared<CustomImagePickerController>();
    picker->grid_ = std::make_shared<ImageGridViewController>();
    // The grid is handed a shared pointer to the picker, which exists only once construction is
    // over, so this cannot move into the constructor.
    picker->grid_->setPicker(picker);
    picker->pushViewController(picker->grid_, false);
    return picker;
}

void CustomImagePickerController::viewDidLoad() {
    UINavigationController::viewDidLoad();
    navigationBar()->setBarStyle(UIBarStyle::Black);
}

void CustomImagePickerController::viewWillAppear(bool animated) {
    UINavigationController::viewWillAppear(animated);
    UIApplication& app = UIApplication::sharedApplication();
    // Must be read before the change below; viewWillDisappear puts this style back.
    previousStatusBarStyle_ = app.statusBarStyle();
    app.setStatusBarStyle(UIStatusBarStyle::BlackTranslucent, animated);
}

void CustomImagePickerController::viewWillDisappear(bool animated) {
    UINavigationController::viewWillDisappear(animated);
    UIApplication::sharedApplication().setStatusBarStyle(previousStatusBarStyle_, animated);
}

// Only the path goes on; the image is ignored.
void CustomImagePickerController::gridDidPickImageAtPath(const std::filesystem::path& path, const std::shared_ptr<UIImage>&) {
    if (auto d = pickerDelegate()) d->customImagePickerDidPickImageAtPath(*this, path);
}

void CustomImagePickerController::gridDidCancel() {
    if (auto d = pickerDelegate()) d->customImagePickerDidCancel(*this);
}

}  // namespace mv
