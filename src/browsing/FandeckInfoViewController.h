#pragma once
// A guide's information page: its cover above the descriptive text shipped with the application
// ("PaletteInfo/<guide name>.txt"), or "Data is missing" when there is none.
#include "colormodel/CLLibrary.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/text/TextView.h"

#include <memory>

namespace mv {

class FandeckInfoViewController : public UIViewController {
public:
    explicit FandeckInfoViewController(std::shared_ptr<CLLibrary> library);

    const std::shared_ptr<CLLibrary>& library() const { return library_; }
    const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<UITextView>& textView() const { return textView_; }

    // The page's layout: the cover in the upper part, the text below it.
    void loadView() override;
    void viewDidLoad() override;

private:
    std::shared_ptr<CLLibrary> library_;
    std::shared_ptr<UIImageView> imageView_;
    std::shared_ptr<UITextView> textView_;
};

// The guide's name without the "VELTORA® " marks, as titles show it.
std::string guideTitleWithoutMark(std::string name);

}  // namespace mv
