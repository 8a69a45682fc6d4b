#pragma once
// One palette as a pin-board: each colour is a chip on a card of the layout board, over the
// palette's background picture. The user drags the chips about, lifts one above the others,
// gathers them into rows and picks another background; the arrangement is kept per palette in
// its layout file, written whenever the board reports a change.
#include "colormodel/palettes/CLUserLibrary.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/view/Application.h"
#include "workspace/BoothView.h"
#include "workspace/CustomImagePickerController.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace mv {

class UIToolbar;

class LayoutViewController : public UIViewController,
                             public BoothViewDelegate,
                             public CustomImagePickerControllerDelegate {
public:
    // The chip's tag inside its card.
    static constexpr int kChipTag = 0x63686970;  // 'chip'

    explicit LayoutViewController(std::shared_ptr<CLUserLibrary> library);
    ~LayoutViewController() override;

    const std::shared_ptr<BoothView>& boothView() const { return boothView_; }
    const std::shared_ptr<CLUserLibrary>& library() const { return library_; }
    const std::shared_ptr<UIToolbar>& toolbar() const { return toolbar_; }
    static std::filesystem::path userLayoutFolder();
    std::filesystem::path layoutFilePath() const;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
        return orientation == UIInterfaceOrientation::Portrait;
    }

    // The bar buttons.
    void done();
    void gatherItems();
    void changeBackground();
    void togglePins();
    void toggleRotated();

    BoothViewCellRef chipCellWithLayoutInfo(const BoothViewCellLayoutInfoRef& info);
    BoothViewCellRef chipCellWithCenterPoint(CGPoint centre);

    void boothViewItemsDidChange(BoothView& board) override;
    void customImagePickerDidPickImageAtPath(CustomImagePickerController& picker, const std::filesystem::path& path) override;
    void customImagePickerDidCancel(CustomImagePickerController& picker) override;

private:
    template <typename T>
    std::shared_ptr<T> self() {
        return std::shared_ptr<T>(shared_from_this(), static_cast<T*>(this));
    }
    void addChip(BoothViewCell& cell);

    std::shared_ptr<BoothView> boothView_;
    std::shared_ptr<CLUserLibrary> library_;
    bool ignoreBoothViewItemsChanged_ = false;
    UIStatusBarStyle previousStatusBarStyle_ = UIStatusBarStyle::Default;
    // In the palette's colour order, which is the layout file's.
    std::vector<BoothViewCellRef> cells_;
    std::shared_ptr<UIToolbar> toolbar_;
};

}  // namespace mv
