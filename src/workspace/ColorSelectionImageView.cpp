/*
 * Turns a finger on the view into colour readings and a magnified picture of the spot. Both are
 * drawn from one snapshot, rendered when first needed and kept until setImage drops it. The first
 * touch tells the delegate of the start, sends a reading and puts the loupe into the window; moves
 * refresh both, and the end or cancellation takes the loupe away. The loupe's two views are built
 * once and reused by later gestures.
 */
#include "workspace/ColorSelectionImageView.h"

#include "platform/graphics/Context.h"
#include "platform/graphics/Layer.h"
#include "platform/ui/view/Touch.h"
#include "platform/ui/view/Window.h"

#include <cmath>

namespace mv {

ColorSelectionImageView::ColorSelectionImageView(CGRect frame) : UIImageView(frame) { setUserInteractionEnabled(true); }

ColorSelectionImageView::~ColorSelectionImageView() {
    // The loupe's views hang in the window, not in this view, so they would stay on screen if the
    // view went away in mid-gesture.
    if (loupeContent_) loupeContent_->removeFromSuperview();
    if (loupeFrame_) loupeFrame_->removeFromSuperview();
}

void ColorSelectionImageView::setImage(std::shared_ptr<UIImage> image) {
    UIImageView::setImage(std::move(image));
    snapshot_.reset();
    pixel_.reset();
}

const std::shared_ptr<UIImage>& ColorSelectionImageView::snapshot() {
    if (!snapshot_) {
        // A scale of 0 takes the screen's own, so the snapshot can have several pixels per point;
        // getColorAtPoint multiplies by that scale.
        UIGraphicsBeginImageContextWithOptions(bounds().size, true, 0);
        if (CGContext* context = UIGraphicsGetCurrentContext()) layer()->renderInContext(*context);
        snapshot_ = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
    }
    return snapshot_;
}

bool ColorSelectionImageView::getColorAtPoint(CGPoint point, int& red, int& green, int& blue) {
    if (!pixel_) pixel_ = copyARGBBitmapContextOfSize(CGSizeMake(1, 1));
    if (!pixel_) {
        red = green = blue = 0;
        return true;
    }
    if (const auto& shot = snapshot()) {
        // The snapshot's pixel under the point lands on the bitmap's one pixel (origin bottom
        // left); a point outside the view draws nothing there.
        const CGImage& pixels = *shot->CGImageRef();
        const float scale = shot->scale();
        // floor keeps points just outside the view outside: at scale 2, x = -0.2 becomes pixel -1,
        // where truncation would give 0 and read the edge.
        const float x = std::floor(point.x * scale), y = std::floor(point.y * scale);
        const float w = float(pixels.width()), h = float(pixels.height());
        pixel_->context->setInterpolationQuality(CGInterpolationQuality::None);
        // For a snapshot of 200 × 100 pixels at scale 2, the point (30, 10) is pixel (60, 20). The
        // picture is drawn at (-60, -79), so its top edge lies at 21 and row 20 fills the bitmap's
        // 0 to 1. Interpolation is off so that neighbouring pixels do not blend in.
        pixel_->context->drawImage(CGRectMake(-x, y + 1 - h, w, h), pixels);
    }
    const uint8_t* argb = pixel_->data();
    red = argb[1];
    green = argb[2];
    blue = argb[3];
    return true;
}

void ColorSelectionImageView::makeLoupe() {
    auto frameImage = UIImage::imageNamed("loupe-hi.png");
    loupeFrame_ = std::make_shared<UIImageView>(frameImage);
    // The picture takes the frame image's size, so giving both views the same centre keeps them
    // aligned.
    loupeContent_ = std::make_shared<UIImageView>(loupeFrame_->frame());
    loupeContent_->setContentMode(UIViewContentMode::ScaleAspectFit);
    auto mask = CALayer::layer();
    if (auto maskImage = UIImage::imageNamed("loupe-mask.png")) mask->setContents(maskImage->CGImageRef());
    mask->setFrame(loupeContent_->bounds());
    loupeContent_->layer()->setMask(mask);
}

void ColorSelectionImageView::updateLoupe(const UITouch& touch) {
    // A null view means window coordinates, the space the loupe's views are placed in.
    const CGPoint finger = touch.locationInView(nullptr);
    const CGPoint centre = CGPointMake(finger.x, finger.y - kLoupeLift);
    loupeContent_->setCenter(centre);
    loupeFrame_->setCenter(centre);
    const CGRect area = convertRectFromView(loupeContent_->frame(), nullptr);
    const float w = area.size.width, h = area.size.height;
    // The w/2 × h/2 of the photo about the finger, shown at twice the size; black past its edges.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(w / 2, h / 2), false, 0);
    if (CGContext* context = UIGraphicsGetCurrentContext()) {
        context->setFillColor(QColor(Qt::black));
        context->fillRect(CGRectMake(0, 0, w / 2, h / 2));
        // With a 100 × 100 loupe at (70, 20), the finger is at (120, 120). The offset is -(70 +
        // 25) and -(20 + 50 + 25), both -95, which puts the finger at (25, 25), the middle of the
        // 50 × 50 picture.
        if (const auto& shot = snapshot())
            shot->drawAtPoint(CGPointMake(-(area.origin.x + w / 4), -(area.origin.y + kLoupeLift + h / 4)));
    }
    loupeContent_->setImage(UIGraphicsGetImageFromCurrentImageContext());
    UIGraphicsEndImageContext();
}

void ColorSelectionImageView::sendSelection(const UITouch& touch) {
    int red = 0, green = 0, blue = 0;
    getColorAtPoint(touch.locationInView(this), red, green, blue);
    const UITouchPhase phase = touch.phase();
    const bool finished = phase == UITouchPhase::Stationary || phase == UITouchPhase::Ended ||
                          phase == UITouchPhase::Cancelled;
    if (delegate_) delegate_->colorSelectionImageViewDidSelect(*this, red, green, blue, finished);
}

void ColorSelectionImageView::touchesBegan(const TouchSet& touches, UIEvent*) {
    if (!canUseLoop_) return;
    const UITouch& touch = **touches.begin();
    if (delegate_) delegate_->colorSelectionImageViewDidStart(*this);
    sendSelection(touch);
    if (!loupeFrame_) makeLoupe();
    // The loupe is placed and filled before it joins the window, so it never appears with an old
    // picture. The frame is added last to lie over the picture.
    updateLoupe(touch);
    if (UIWindow* host = window()) {
        host->addSubview(loupeContent_);
        host->addSubview(loupeFrame_);
    }
    showingLoupe_ = true;
}

void ColorSelectionImageView::touchesMoved(const TouchSet& touches, UIEvent*) {
    // If the loupe was switched on after the finger went down, touchesBegan may have built
    // nothing, and updateLoupe needs both views.
    if (!canUseLoop_ || !loupeFrame_) return;
    const UITouch& touch = **touches.begin();
    updateLoupe(touch);
    sendSelection(touch);
}

void ColorSelectionImageView::endLoupe() {
    showingLoupe_ = false;
    if (loupeContent_) loupeContent_->removeFromSuperview();
    if (loupeFrame_) loupeFrame_->removeFromSuperview();
    if (delegate_) delegate_->colorSelectionImageViewDidEnd(*this);
}

void ColorSelectionImageView::touchesEnded(const TouchSet&, UIEvent*) {
    if (canUseLoop_) endLoupe();
}

void ColorSelectionImageView::touchesCancelled(const TouchSet&, UIEvent*) {
    if (canUseLoop_) endLoupe();
}

}  // namespace mv
