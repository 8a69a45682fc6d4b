#pragma once
// A bar that fills from the left with the progress (0 to 1). Subclasses draw their own picture
// of the same progress by overriding drawRect.
#include "platform/ui/view/View.h"

namespace mv {

enum class UIProgressViewStyle { Default = 0, Bar = 1 };

class UIProgressView : public UIView {
public:
    // The bar's height is 9 points whatever the frame says.
    explicit UIProgressView(UIProgressViewStyle style = UIProgressViewStyle::Default);
    explicit UIProgressView(CGRect frame);

    UIProgressViewStyle progressViewStyle() const { return style_; }
    float progress() const { return progress_; }
    // Clamped to 0...1.
    virtual void setProgress(float progress);
    CGSize sizeThatFits(CGSize size) override;
    void drawRect(CGRect rect) override;

private:
    UIProgressViewStyle style_ = UIProgressViewStyle::Default;
    float progress_ = 0;
};

}  // namespace mv
