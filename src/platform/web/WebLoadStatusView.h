#pragma once
// Words in place of a web page that is not there yet or could not be had: a spinning wheel with
// a line while the page loads, or the reason it failed with a "Try Again" button. Laid over the
// web view's frame by its screen, which hides the web view meanwhile (the engine's view would
// stand over these words as an empty white page).
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/view/View.h"

#include <functional>
#include <memory>
#include <string>

namespace mv {

class WebLoadStatusView : public UIView {
public:
    static std::shared_ptr<WebLoadStatusView> create(CGRect frame);

    // Shown, with the wheel turning and the line.
    void showLoading(const std::string& text);
    // Shown, with the reason; "Try Again" runs `retry` and is left out without one.
    void showFailure(const std::string& text, std::function<void()> retry);
    const std::string& text() const;
    bool isShowingFailure() const { return failed_; }

    void layoutSubviews() override;

private:
    WebLoadStatusView(CGRect frame);
    std::shared_ptr<UIActivityIndicatorView> wheel_;
    std::shared_ptr<UILabel> label_;
    std::shared_ptr<UIButton> retryButton_;
    std::function<void()> retry_;
    bool failed_ = false;
};

}  // namespace mv
