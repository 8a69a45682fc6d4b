// View transitions: the flip. Both pictures are taken at once and shown on a layer over the view
// (added to its superlayer at its frame) while the view itself is hidden from the renderer; the
// model tree is already in its final state, so hit tests and layout never see the animation.
#include "platform/ui/view/ViewTransition.h"

#include "platform/graphics/Layer.h"
#include "platform/ui/view/Screen.h"

#include <algorithm>
#include <numbers>

namespace mv {

namespace {

// Keyframes of the half turn: enough that a straight line between neighbours stays a rotation.
constexpr int kSteps = 24;

std::shared_ptr<const CGImage> pictureOf(UIView& view) {
    CGSize size = view.bounds().size;
    if (size.width <= 0 || size.height <= 0) return nullptr;
    UIGraphicsBeginImageContextWithOptions(size, false, 0);
    view.layer()->renderInContext(*UIGraphicsGetCurrentContext());
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image ? image->CGImageRef() : nullptr;
}

void flip(UIView& view, const std::shared_ptr<const CGImage>& before, const std::shared_ptr<const CGImage>& after,
          double duration, unsigned options, std::function<void(bool)> completion) {
    const unsigned curve = options & (0xfu << 16);
    CALayer* superlayer = view.layer()->superlayer();
    if (!superlayer || duration <= 0 || !UIView::areAnimationsEnabled()) {
        UIView::animateWithDuration(0, 0, curve, nullptr, std::move(completion));
        return;
    }
    const CGRect frame = view.layer()->frame();
    const float sign = (options & UIViewAnimationOptionTransitionFlipFromRight) ? -1.0f : 1.0f;
    const float scale = UIScreen::mainScreen().scale();

    auto stage = CALayer::layer();
    std::shared_ptr<CALayer> faces[2];
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    stage->setFrame(frame);
    CATransform3D perspective = CATransform3DIdentity;
    perspective.m34 = -1.0f / (2.5f * std::max(frame.size.width, 1.0f));
    stage->setSublayerTransform(perspective);
    for (int i = 0; i < 2; ++i) {
        faces[i] = CALayer::layer();
        faces[i]->setFrame({{0, 0}, frame.size});
        faces[i]->setContents(i == 0 ? before : after);
        faces[i]->setContentsScale(scale);
        stage->addSublayer(faces[i]);
    }
    // The end state is the new picture, flat: what the view shows once the stage is gone.
    faces[0]->setOpacity(0);
    superlayer->addSublayer(stage);
    CATransaction::commit();

    auto easing = timingFunctionForOptions(options);
    UIView::animateWithDuration(duration, 0, curve, [&] {
        for (int i = 0; i < 2; ++i) {
            auto turn = CAKeyframeAnimation::animationWithKeyPath("transform");
            for (int step = 0; step <= kSteps; ++step) {
                double angle = std::numbers::pi * step / kSteps - (i == 1 ? std::numbers::pi : 0);
                turn->values.emplace_back(CATransform3DMakeRotation(sign * float(angle), 0, 1, 0));
            }
            // Each face is seen while it faces the viewer: the old one up to the half turn.
            auto seen = CAKeyframeAnimation::animationWithKeyPath("opacity");
            seen->values = {AnimationValue(i == 0 ? 1.0 : 0.0), AnimationValue(i == 0 ? 0.0 : 1.0)};
            seen->keyTimes = {0, 0.5};
            seen->calculationMode = CAKeyframeAnimation::CalculationMode::Discrete;
            for (auto& animation : {std::static_pointer_cast<CAKeyframeAnimation>(turn), seen}) {
                animation->duration = duration;
                animation->timingFunction = easing;
            }
            faces[i]->addAnimation(turn, "transitionTurn");
            faces[i]->addAnimation(seen, "transitionSeen");
        }
        auto hidden = CAKeyframeAnimation::animationWithKeyPath("opacity");
        hidden->values = {AnimationValue(0.0), AnimationValue(0.0)};
        hidden->duration = duration;
        view.layer()->addAnimation(hidden, "transitionHidden");
    }, [stage, completion = std::move(completion)](bool finished) {
        // Taken away only once every animation of the turn has ended, so none is cut short.
        stage->removeFromSuperlayer();
        if (completion) completion(finished);
    });
}

}  // namespace

void UIView::transitionFromView(const std::shared_ptr<UIView>& from, const std::shared_ptr<UIView>& to,
                                double duration, unsigned options, std::function<void(bool)> completion) {
    auto before = pictureOf(*from);
    if (UIView* superview = from->superview(); superview && from != to) {
        superview->insertSubviewAboveSubview(to, from.get());
        from->removeFromSuperview();
    }
    if (options & UIViewAnimationOptionLayoutSubviews) {
        to->setNeedsLayout();
        to->layoutIfNeeded();
    }
    flip(*to, before, pictureOf(*to), duration, options, std::move(completion));
}

std::function<void(double, unsigned)> flipWhenCommitted(UIView& view, bool fromLeft) {
    std::weak_ptr<UIResponder> weak = view.weak_from_this();
    return [weak, before = pictureOf(view), fromLeft](double duration, unsigned options) {
        auto responder = weak.lock();
        if (!responder) return;
        auto& flipped = static_cast<UIView&>(*responder);
        options = (options & ~(0xfu << 20)) | (fromLeft ? UIViewAnimationOptionTransitionFlipFromLeft
                                                        : UIViewAnimationOptionTransitionFlipFromRight);
        flip(flipped, before, pictureOf(flipped), duration, options, nullptr);
    };
}

}  // namespace mv
