/*
 * Keeps the gradient's settings in the layer, not the view; colours are converted on the way in
 * and wrapped again on the way out. The two animation helpers at the end stand apart from the
 * view.
 */
#include "shell/OBGradientView.h"

namespace mv {

// gradientLayer() casts layer() without a check and depends on the layer given here.
OBGradientView::OBGradientView(CGRect frame) : UIView(frame, CAGradientLayer::layer()) {}

void OBGradientView::setColors(const std::vector<std::shared_ptr<UIColor>>& colors) {
    std::vector<std::shared_ptr<const CGColor>> drawing;
    // A null colour stays as a null entry, so positions still match.
    for (const auto& c : colors) drawing.push_back(c ? c->CGColorRef() : nullptr);
    gradientLayer().setColors(std::move(drawing));
}

std::optional<std::vector<std::shared_ptr<UIColor>>> OBGradientView::colors() const {
    const auto& drawing = gradientLayer().colors();
    if (drawing.empty()) return std::nullopt;
    std::vector<std::shared_ptr<UIColor>> wrapped;
    for (const auto& c : drawing) wrapped.push_back(UIColor::colorWithCGColor(c));
    return wrapped;
}

void animate(const std::function<void()>& animations) { UIView::animateWithDuration(0.2, animations); }

void animateWithOptions(unsigned options, const std::function<void()>& animations) {
    UIView::animateWithDuration(0.2, 0, options, animations, nullptr);
}

}  // namespace mv
