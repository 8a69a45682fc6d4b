/*
 * Shows one guide's cover with its text beneath. The constructor takes the title from the guide's
 * name, loadView() builds the two views, and viewDidLoad() then fills them from the guide and from
 * a text resource. A null guide is allowed and leaves the title empty and the image unset.
 */
#include "browsing/FandeckInfoViewController.h"

#include "colormodel/palettes/PaletteFiles.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/URLEncoding.h"

namespace mv {

std::string guideTitleWithoutMark(std::string name) {
    static const std::string mark = "VELTORA\u00AE ";
    // The search resumes at the erased offset because the rest of the name has moved there, so two
    // marks in a row both go.
    for (size_t at = name.find(mark); at != std::string::npos; at = name.find(mark, at)) name.erase(at, mark.size());
    return name;
}

FandeckInfoViewController::FandeckInfoViewController(std::shared_ptr<CLLibrary> library) : library_(std::move(library)) {
    setTitle(guideTitleWithoutMark(library_ ? library_->name() : std::string()));
}

void FandeckInfoViewController::loadView() {
    UIViewController::loadView();
    const CGRect b = view()->bounds();
    imageView_ = std::make_shared<UIImageView>(CGRectMake(20, 20, b.size.width - 40, 150));
    imageView_->setContentMode(UIViewContentMode::ScaleAspectFit);
    imageView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    view()->addSubview(imageView_);
    // The image ends at 170, so the text starts 10 points below it and also stops 10 points above
    // the bottom edge: 180 + (height - 190).
    textView_ = std::make_shared<UITextView>(CGRectMake(10, 180, b.size.width - 20, b.size.height - 190));
    textView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    textView_->setEditable(false);
    view()->addSubview(textView_);
}

void FandeckInfoViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::whiteColor());
    if (library_) imageView_->setImage(library_->coverImage());
    imageView_->layer()->setShadowOpacity(0.3f);
    imageView_->layer()->setShadowOffset(CGSizeZero);
    // The text file is named after the guide; a name that would leave the folder names none.
    std::string text = "Data is missing";
    // The lookup uses the full name, marks included, not the shortened title.
    const std::string name = library_ ? library_->name() : std::string();
    if (isPlainFileName(name)) {
        const auto path = pathForResource("PaletteInfo/" + name, "txt");
        auto bytes = path.empty() ? std::nullopt : readFile(path);
        // A file that can't be read or isn't valid UTF-8 leaves the default text in place.
        if (bytes && isValidUTF8(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())))
            text.assign(bytes->begin(), bytes->end());
    }
    textView_->setText(text);
}

}  // namespace mv
