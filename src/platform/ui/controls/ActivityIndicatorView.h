#pragma once
// The spinning wheel of twelve spokes, stepping round while animating.
#include "platform/ui/view/View.h"

#include <memory>

namespace mv {

class Timer;

enum class UIActivityIndicatorViewStyle { WhiteLarge = 0, White = 1, Gray = 2 };

class UIActivityIndicatorView : public UIView {
public:
    // 37 x 37 points for the large style, 20 x 20 for the others, at the origin.
    explicit UIActivityIndicatorView(UIActivityIndicatorViewStyle style = UIActivityIndicatorViewStyle::White);
    ~UIActivityIndicatorView() override;

    UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    void setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_ != nullptr; }
    // Hidden whenever it is stopped (YES by default).
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    CGSize sizeThatFits(CGSize size) override;
    void drawRect(CGRect rect) override;
    // The spoke drawn brightest now (0 to 11).
    int phase() const { return phase_; }

private:
    UIActivityIndicatorViewStyle style_;
    std::shared_ptr<Timer> timer_;
    bool hidesWhenStopped_ = true;
    int phase_ = 0;
};

}  // namespace mv
