/*
 * Shows, lays out, draws and hides a progress panel on the main thread while work goes on
 * elsewhere. The setters post their changes to the main queue, which marks the panel for layout
 * and drawing. Layout comes first, because it computes the panel size that drawing fills. Showing
 * may wait for a grace timer and hiding for a minimum-time timer; both then change the alpha, and
 * hiding ends by telling the delegate. A task given to the panel runs on its own thread and posts
 * the clean-up that starts the hiding.
 */
#include "shell/KVProgressHUD.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/controls/ActivityIndicatorView.h"

#include <cmath>
#include <numbers>
#include <thread>

namespace mv {

namespace {

constexpr float kMargin = 28;  // around the content: 14 on each side
constexpr double kFadeDuration = 0.4;

double now() { return Clock::current().now().secondsSinceReferenceDate; }

}  // namespace

// The pie.

KVRoundProgressView::KVRoundProgressView() : UIProgressView(CGRectMake(0, 0, 37, 37)) {
    setBackgroundColor(nullptr);
    setOpaque(false);
}

void KVRoundProgressView::drawRect(CGRect) {
    CGContext& context = *UIGraphicsGetCurrentContext();
    const CGRect b = bounds();
    // The inset keeps the 2-wide outline inside the bounds: at 37 x 37 the circle is 33 across,
    // and its stroke reaches 1 beyond that on each side.
    const CGRect circle = CGRectInset(b, 2, 2);
    context.setFillColor(QColor(255, 255, 255, 26));
    context.setStrokeColor(QColor(Qt::white));
    context.setLineWidth(2);
    context.fillEllipseInRect(circle);
    context.strokeEllipseInRect(circle);
    const float cx = b.size.width / 2, cy = b.size.height / 2, r = (b.size.width - 4) / 2;
    // Twelve o'clock, as y grows downwards. At progress 0.25 the end angle is pi / 2 - pi / 2 = 0,
    // three o'clock, so a quarter is filled.
    const float start = float(-std::numbers::pi / 2);
    context.setFillColor(QColor(Qt::white));
    context.beginPath();
    context.moveToPoint(cx, cy);
    context.addArc(cx, cy, r, start, progress() * 2 * float(std::numbers::pi) + start, true);
    context.closePath();
    context.fillPath();
}

// The panel.

std::shared_ptr<KVProgressHUD> KVProgressHUD::initWithView(const UIView* view) {
    if (!view)
        throw Exception("KVProgressHUDViewIsNillException", "The view used in the KVProgressHUD initializer is nil.");
    return std::make_shared<KVProgressHUD>(view->bounds());
}

KVProgressHUD::KVProgressHUD(CGRect frame) : UIView(frame) {
    // Called directly, since onMainThread relies on weak_from_this, which is still empty during
    // construction.
    updateIndicators();
    setUserInteractionEnabled(false);
    setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                        UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    setOpaque(false);
    setBackgroundColor(UIColor::clearColor());
    setAlpha(0);
    // The labels become subviews in layoutSubviews, once there is text for them.
    label_ = std::make_shared<UILabel>(bounds());
    detailsLabel_ = std::make_shared<UILabel>(bounds());
}

KVProgressHUD::~KVProgressHUD() {
    // The timers' blocks hold the panel weakly, so it can end while one is still pending.
    if (graceTimer_) graceTimer_->invalidate();
    if (minShowTimer_) minShowTimer_->invalidate();
}

// The panel must be owned by a shared_ptr, or the weak reference is empty and the work is dropped.
// The lock keeps the panel alive until the work has returned.
void KVProgressHUD::onMainThread(std::function<void(KVProgressHUD&)> work) {
    std::weak_ptr<UIResponder> weak = weak_from_this();
    DispatchQueue::main()->async([weak, work = std::move(work)] {
        if (auto self = weak.lock()) work(static_cast<KVProgressHUD&>(*self));
    });
}

void KVProgressHUD::setMode(int mode) {
    // Setting the indeterminate mode again is let through, so a new spinner can be made after
    // cleanUp has removed the old one.
    if (mode == mode_ && mode != KVProgressHUDModeIndeterminate) return;
    mode_ = mode;
    onMainThread([](KVProgressHUD& hud) {
        hud.updateIndicators();
        hud.setNeedsLayout();
        hud.setNeedsDisplay();
    });
}

void KVProgressHUD::setLabelText(std::optional<std::string> text) {
    // Comparison and write both happen on the main thread, where layout reads the text. Until the
    // block has run, labelText() still answers the old value.
    onMainThread([text = std::move(text)](KVProgressHUD& hud) {
        if (text == hud.labelText_) return;
        hud.labelText_ = text;
        hud.setNeedsLayout();
        hud.setNeedsDisplay();
    });
}

void KVProgressHUD::setDetailsLabelText(std::optional<std::string> text) {
    onMainThread([text = std::move(text)](KVProgressHUD& hud) {
        if (text == hud.detailsLabelText_) return;
        hud.detailsLabelText_ = text;
        hud.setNeedsLayout();
        hud.setNeedsDisplay();
    });
}

void KVProgressHUD::setProgress(float progress) {
    // Stored at once and read again when the block runs, so several queued calls all draw the
    // latest value. After a switch to the determinate mode, the block that makes the pie is
    // already ahead in the queue.
    progress_ = progress;
    if (mode_ != KVProgressHUDModeDeterminate) return;
    onMainThread([](KVProgressHUD& hud) {
        if (auto pie = std::dynamic_pointer_cast<KVRoundProgressView>(hud.indicator_)) pie->setProgress(hud.progress_);
        hud.setNeedsDisplay();
    });
}

void KVProgressHUD::updateIndicators() {
    if (indicator_) indicator_->removeFromSuperview();
    // A mode other than the two below leaves no indicator, which layoutSubviews counts as zero
    // size.
    indicator_.reset();
    if (mode_ == KVProgressHUDModeIndeterminate) {
        auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::WhiteLarge);
        spinner->startAnimating();
        indicator_ = spinner;
    } else if (mode_ == KVProgressHUDModeDeterminate) {
        indicator_ = std::make_shared<KVRoundProgressView>();
    }
    if (indicator_) addSubview(indicator_);
}

// Layout and drawing.

CGSize KVProgressHUD::placeLabel(UILabel& label, const std::string& text, const std::shared_ptr<UIFont>& font) {
    const float W = bounds().size.width;
    CGSize size = sizeWithFont(text, *font);
    // In a panel view 320 wide, text up to 292 keeps its width; text 300 wide is cut to 320 - 56 =
    // 264 and placed at x 28.
    if (size.width > W - kMargin) size.width = W - 2 * kMargin;
    label.setFont(font);
    label.setAdjustsFontSizeToFitWidth(false);
    label.setTextAlignment(UITextAlignment::Center);
    label.setOpaque(false);
    label.setBackgroundColor(UIColor::clearColor());
    label.setTextColor(UIColor::whiteColor());
    label.setText(text);
    label.setFrame(CGRectMake(std::floor((W - size.width) / 2) + xOffset, 0, size.width, size.height));
    return size;
}

void KVProgressHUD::layoutSubviews() {
    const CGRect b = bounds();
    // A 37 x 37 indicator alone gives a 65 x 65 panel. A 100 x 26 label makes it 128 x 91, lifts
    // the indicator by 13 and sits right below it, so the group stays centred.
    const CGSize is = indicator_ ? indicator_->bounds().size : CGSizeZero;
    width_ = is.width + kMargin;
    height_ = is.height + kMargin;
    CGRect indicatorFrame = CGRectMake(std::floor((b.size.width - is.width) / 2) + xOffset,
                                       std::floor((b.size.height - is.height) / 2) + yOffset, is.width, is.height);
    auto placeIndicator = [&] {
        if (indicator_) indicator_->setFrame(indicatorFrame);
    };
    placeIndicator();
    if (!labelText_) return;

    const CGSize ls = placeLabel(*label_, *labelText_, labelFont);
    if (width_ < ls.width + kMargin) width_ = ls.width + kMargin;
    height_ += ls.height;
    indicatorFrame.origin.y -= std::floor(ls.height / 2);
    placeIndicator();
    CGRect labelFrame = label_->frame();
    labelFrame.origin.y = std::floor(indicatorFrame.origin.y + is.height);
    label_->setFrame(labelFrame);
    addSubview(label_);
    // Details are laid out only below a label; without label text the method has already returned.
    if (!detailsLabelText_) return;

    const CGSize ds = placeLabel(*detailsLabel_, *detailsLabelText_, detailsLabelFont);
    // The details line widens the panel only past its own width, not past its width plus margins.
    if (width_ < ds.width) width_ = ds.width + kMargin;
    height_ += ds.height;
    // Details 20 high lift both the indicator and the label by 10 and add 20 to the panel's
    // height.
    const float lift = std::floor(ds.height / 2);
    indicatorFrame.origin.y -= lift;
    placeIndicator();
    labelFrame.origin.y -= lift;
    label_->setFrame(labelFrame);
    CGRect detailsFrame = detailsLabel_->frame();
    detailsFrame.origin.y = labelFrame.origin.y + ls.height;
    detailsLabel_->setFrame(detailsFrame);
    addSubview(detailsLabel_);
}

void KVProgressHUD::drawRect(CGRect) {
    CGContext& context = *UIGraphicsGetCurrentContext();
    const CGRect b = bounds();
    // Uses the size left by the last layoutSubviews, with the same offsets, so the panel stays
    // behind its content.
    const float x = xOffset + (b.size.width - width_) / 2, y = (b.size.height - height_) / 2 + yOffset;
    const float minX = x, minY = y, maxX = x + width_, maxY = y + height_;
    const float pi = float(std::numbers::pi);
    context.setFillColor(QColor::fromRgbF(0, 0, 0, opacity));
    context.beginPath();
    context.moveToPoint(minX + radius, minY);
    // addArc joins each arc to the current point with a straight line, so the four corner arcs
    // also produce the sides.
    context.addArc(maxX - radius, minY + radius, radius, 3 * pi / 2, 0, true);
    context.addArc(maxX - radius, maxY - radius, radius, 0, pi / 2, true);
    context.addArc(minX + radius, maxY - radius, radius, pi / 2, pi, true);
    context.addArc(minX + radius, minY + radius, radius, pi, 3 * pi / 2, true);
    context.closePath();
    context.fillPath();
}

// Showing and hiding.

void KVProgressHUD::show(bool animated) {
    useAnimation_ = animated;
    // With a grace time of 0.5, a task that ends after 0.3 never brings the panel up, because
    // cleanUp has cleared taskInProgress. A caller that uses show without showWhileExecuting has
    // to set that flag itself.
    if (graceTime > 0) {
        std::weak_ptr<UIResponder> weak = weak_from_this();
        graceTimer_ = Timer::scheduledTimer(graceTime, false, [weak](Timer&) {
            auto self = std::static_pointer_cast<KVProgressHUD>(weak.lock());
            if (self && self->taskInProgress) {
                self->setNeedsDisplay();
                self->showUsingAnimation(self->useAnimation_);
            }
        });
        return;
    }
    setNeedsDisplay();
    showUsingAnimation(useAnimation_);
}

void KVProgressHUD::showUsingAnimation(bool animated) {
    // hide measures the minimum time from here, the start of the fade. It stays empty while a
    // grace timer is pending on a first showing, so hide does not wait then.
    showStarted_ = Clock::current().now();
    UIView::animateWithDuration(animated ? kFadeDuration : 0, [this] { setAlpha(1); });
}

void KVProgressHUD::hide(bool animated) {
    useAnimation_ = animated;
    if (minShowTime > 0 && showStarted_) {
        double shown = now() - showStarted_->secondsSinceReferenceDate;
        // With a minimum of 1 second and 0.3 already shown, hiding starts 0.7 seconds later.
        if (shown < minShowTime) {
            std::weak_ptr<UIResponder> weak = weak_from_this();
            minShowTimer_ = Timer::scheduledTimer(minShowTime - shown, false, [weak](Timer&) {
                if (auto self = std::static_pointer_cast<KVProgressHUD>(weak.lock())) self->hideUsingAnimation(self->useAnimation_);
            });
            return;
        }
    }
    hideUsingAnimation(useAnimation_);
}

void KVProgressHUD::hideUsingAnimation(bool animated) {
    if (!animated) {
        setAlpha(0);
        done();
        return;
    }
    std::weak_ptr<UIResponder> weak = weak_from_this();
    // The fade stops just short of 0, and done takes the last step without animation.
    UIView::animateWithDuration(kFadeDuration, [this] { setAlpha(0.02f); }, [weak](bool) {
        if (auto self = std::static_pointer_cast<KVProgressHUD>(weak.lock())) self->done();
    });
}

// Both ways of hiding end here. The delegate is told last, when the panel is already invisible and
// marked finished.
void KVProgressHUD::done() {
    isFinished_ = true;
    UIView::performWithoutAnimation([this] { setAlpha(0); });
    if (auto d = delegate.lock()) d->progressHUDWasHidden(*this);
}

// Running a task.

void KVProgressHUD::showWhileExecuting(std::function<void()> task, bool animated) {
    taskInProgress = true;
    // The thread's strong reference keeps the panel alive for the whole task, so it must be owned
    // by a shared_ptr. The task must not let an exception escape, since that would end the
    // program.
    auto self = std::static_pointer_cast<KVProgressHUD>(sharedFromThis());
    std::thread([self, task = std::move(task)]() mutable {
        task();
        // The main queue's block holds the last reference, so the panel ends on the main thread.
        DispatchQueue::main()->async([self = std::move(self)] { self->cleanUp(); });
    }).detach();
    // When called on the main thread, show comes before cleanUp however short the task is, because
    // cleanUp waits in the main queue.
    show(animated);
}

void KVProgressHUD::cleanUp() {
    // Cleared first, so a grace timer still pending finds no task and leaves the panel hidden.
    taskInProgress = false;
    if (indicator_) indicator_->removeFromSuperview();
    indicator_.reset();
    // Goes through hide, so the minimum time still applies, with the animation choice last given
    // to show or hide.
    hide(useAnimation_);
}

}  // namespace mv
