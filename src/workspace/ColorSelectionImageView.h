#pragma once
// The photo of the photo tab as an image view that reads colours: a finger on it shows a loupe
// 50 points above the finger with the photo under it at twice the size, and reports the colour
// under the finger as it moves. Readings come from a snapshot of the view as shown, rendered once
// per image and drawn into a one-pixel ARGB bitmap.
#include "platform/graphics/ImageExtraction.h"
#include "platform/ui/controls/ImageView.h"

#include <memory>
#include <optional>

namespace mv {

class ColorSelectionImageView;

// Hears the readings and the start and end of each loupe gesture.
class ColorSelectionDelegate {
public:
    virtual ~ColorSelectionDelegate() = default;
    virtual void colorSelectionImageViewDidSelect(ColorSelectionImageView&, int red, int green, int blue,
                                                  bool finished) = 0;
    virtual void colorSelectionImageViewDidStart(ColorSelectionImageView&) = 0;
    virtual void colorSelectionImageViewDidEnd(ColorSelectionImageView&) = 0;
};

class ColorSelectionImageView : public UIImageView {
public:
    // Distance of the loupe's centre above the finger.
    static constexpr float kLoupeLift = 50;

    explicit ColorSelectionImageView(CGRect frame = CGRectZero);
    ~ColorSelectionImageView() override;

    // The owner, which outlives this view and clears it when it goes.
    ColorSelectionDelegate* delegate() const { return delegate_; }
    void setDelegate(ColorSelectionDelegate* delegate) { delegate_ = delegate; }
    bool isShowingLoupe() const { return showingLoupe_; }
    bool canUseLoop() const { return canUseLoop_; }
    void setCanUseLoop(bool can) { canUseLoop_ = can; }

    // A new image drops the snapshot and the one-pixel bitmap.
    void setImage(std::shared_ptr<UIImage> image) override;
    // The colour shown at the point (in this view); at a point outside the view the bitmap keeps
    // the colour read last, which is answered again.
    bool getColorAtPoint(CGPoint point, int& red, int& green, int& blue);

    // The loupe's frame and its magnified picture (made on the first touch).
    const std::shared_ptr<UIImageView>& loupeFrameView() const { return loupeFrame_; }
    const std::shared_ptr<UIImageView>& loupeContentView() const { return loupeContent_; }

    void touchesBegan(const TouchSet& touches, UIEvent* event) override;
    void touchesMoved(const TouchSet& touches, UIEvent* event) override;
    void touchesEnded(const TouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const TouchSet& touches, UIEvent* event) override;

private:
    void makeLoupe();
    void updateLoupe(const UITouch& touch);
    void sendSelection(const UITouch& touch);
    void endLoupe();
    const std::shared_ptr<UIImage>& snapshot();

    ColorSelectionDelegate* delegate_ = nullptr;
    bool showingLoupe_ = false;
    bool canUseLoop_ = true;
    std::shared_ptr<UIImage> snapshot_;
    std::optional<ARGBBitmap> pixel_;
    std::shared_ptr<UIImageView> loupeFrame_;
    std::shared_ptr<UIImageView> loupeContent_;
};

}  // namespace mv
