#pragma once
// Layers: a tree of rectangles with a 3-D transform about their anchor point, opacity, corner
// radius, border, shadow, contents and sublayers, drawn by one renderer (LayerRenderer.h).
//
// Each layer keeps a model (what the program set) and shows a presentation: the model with its
// running animations applied at the current time of the process clock. A property change of a
// layer in a tree runs an implicit 0.25-s animation unless a transaction disables actions; the
// layer's delegate (a view) decides instead for its own layer. Main thread only.
#include "platform/graphics/Animation.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/LayerState.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

class CALayer;
class Timer;

class CALayerDelegate {
public:
    virtual ~CALayerDelegate() = default;
    // Whether drawLayer draws anything; a layer whose delegate draws nothing has no backing image.
    virtual bool drawsLayerContent(CALayer&) { return false; }
    virtual void drawLayer(CALayer&, CGContext&) {}
    virtual void layoutSublayersOfLayer(CALayer&) {}
    // The animation to run for a property change: nothing for the layer's own default, a null
    // animation for none. `oldValue` is the model value before the change, `presented` what the
    // layer showed at that moment.
    virtual std::optional<std::shared_ptr<CAAnimation>> actionForLayer(CALayer&, std::string_view /*key*/,
                                                                       const AnimationValue& /*oldValue*/,
                                                                       const AnimationValue& /*presented*/) {
        return std::nullopt;
    }
};

enum class CAContentsGravity { Resize, ResizeAspect, ResizeAspectFill, Center, Top, Bottom, Left, Right, TopLeft };

class CALayer : public std::enable_shared_from_this<CALayer> {
public:
    static std::shared_ptr<CALayer> layer() { return std::make_shared<CALayer>(); }
    CALayer();
    virtual ~CALayer();
    CALayer(const CALayer&) = delete;
    CALayer& operator=(const CALayer&) = delete;

    // Geometry.
    CGRect bounds() const { return model_.bounds; }
    void setBounds(CGRect bounds);
    CGPoint position() const { return model_.position; }
    void setPosition(CGPoint position);
    CGPoint anchorPoint() const { return model_.anchorPoint; }
    void setAnchorPoint(CGPoint anchorPoint);
    // The bounding box of the transformed bounds in the superlayer.
    CGRect frame() const;
    // Sets the bounds size and the position so that an untransformed layer covers the rectangle.
    void setFrame(CGRect frame);
    const CATransform3D& transform() const { return model_.transform; }
    void setTransform(const CATransform3D& transform);
    CGAffineTransform affineTransform() const { return CATransform3DGetAffineTransform(model_.transform); }
    void setAffineTransform(const CGAffineTransform& t) { setTransform(CATransform3DMakeAffineTransform(t)); }
    const CATransform3D& sublayerTransform() const { return model_.sublayerTransform; }
    void setSublayerTransform(const CATransform3D& transform);
    float zPosition() const { return model_.zPosition; }
    void setZPosition(float z);

    // Appearance.
    float opacity() const { return model_.opacity; }
    void setOpacity(float opacity);
    bool isHidden() const { return model_.hidden; }
    void setHidden(bool hidden);
    float cornerRadius() const { return model_.cornerRadius; }
    void setCornerRadius(float radius);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks);
    float borderWidth() const { return model_.borderWidth; }
    void setBorderWidth(float width);
    const std::shared_ptr<const CGColor>& borderColor() const { return model_.borderColor; }
    void setBorderColor(std::shared_ptr<const CGColor> color);
    const std::shared_ptr<const CGColor>& backgroundColor() const { return model_.backgroundColor; }
    void setBackgroundColor(std::shared_ptr<const CGColor> color);
    const std::shared_ptr<const CGColor>& shadowColor() const { return model_.shadowColor; }
    void setShadowColor(std::shared_ptr<const CGColor> color);
    float shadowOpacity() const { return model_.shadowOpacity; }
    void setShadowOpacity(float opacity);
    CGSize shadowOffset() const { return model_.shadowOffset; }
    void setShadowOffset(CGSize offset);
    float shadowRadius() const { return model_.shadowRadius; }
    void setShadowRadius(float radius);
    // The shape of the shadow, in the layer's coordinates; it casts a shadow also for a layer that
    // draws nothing. None: the shadow follows the background or the contents.
    const std::shared_ptr<const CGPath>& shadowPath() const { return model_.shadowPath; }
    void setShadowPath(std::shared_ptr<const CGPath> path);
    // A layer whose alpha the layer and its sublayers are drawn through (its frame in this
    // layer's coordinates; outside it nothing shows). It belongs to no tree.
    const std::shared_ptr<CALayer>& mask() const { return mask_; }
    void setMask(std::shared_ptr<CALayer> mask);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    std::string name;

    // Contents: an image drawn over the background, or what `display` draws.
    const std::shared_ptr<const CGImage>& contents() const { return model_.contents; }
    void setContents(std::shared_ptr<const CGImage> image);
    CAContentsGravity contentsGravity() const { return contentsGravity_; }
    void setContentsGravity(CAContentsGravity gravity) { contentsGravity_ = gravity; }
    // Pixels per point of the backing image that `display` draws, on a desktop of one pixel a unit:
    // shown on a 200 % desktop, the layer draws twice as many.
    float contentsScale() const { return contentsScale_; }
    void setContentsScale(float scale) { contentsScale_ = scale; }
    bool needsDisplayOnBoundsChange() const { return needsDisplayOnBoundsChange_; }
    void setNeedsDisplayOnBoundsChange(bool on) { needsDisplayOnBoundsChange_ = on; }
    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    // Redraws the contents now when marked: `drawInContext`, or the delegate's drawing. Shown where
    // the device has `pixelRatio` pixels a unit, more than it was drawn for, it draws again at them.
    void displayIfNeeded(float pixelRatio = 1);
    // The layer and all below it were drawn for more pixels a unit than the device they are shown
    // on now has (a window moved to a 100 % screen): each draws again for `pixelRatio`, so that
    // its picture takes no more memory than that device shows.
    void lowerPixelRatioOfTree(float pixelRatio);
    // The longest side, in pixels, of a picture that `display` draws: a layer longer than that at
    // its scale (a long text at 200 %) is drawn at the lower scale that fits.
    static constexpr int kMostPicturePixels = 16384;
    // Pixels per point of the contents: contentsScale for an image set as contents, the scale it
    // was drawn at for what `display` drew.
    float contentsPixelsPerPoint() const { return drawnScale_ > 0 ? drawnScale_ : contentsScale_; }
    virtual void display();
    virtual void drawInContext(CGContext& context);
    // Whether the layer draws its own contents (subclasses that override drawInContext answer YES).
    virtual bool drawsOwnContent() const { return false; }

    // The tree.
    CALayer* superlayer() const { return superlayer_; }
    const std::vector<std::shared_ptr<CALayer>>& sublayers() const { return sublayers_; }
    void addSublayer(const std::shared_ptr<CALayer>& layer);
    void insertSublayerAtIndex(const std::shared_ptr<CALayer>& layer, size_t index);
    void insertSublayerBelow(const std::shared_ptr<CALayer>& layer, const CALayer* sibling);
    void insertSublayerAbove(const std::shared_ptr<CALayer>& layer, const CALayer* sibling);
    void removeFromSuperlayer();
    CALayerDelegate* delegate() const { return delegate_; }
    void setDelegate(CALayerDelegate* delegate) { delegate_ = delegate; }

    // Layout: setNeedsLayout asks for a layout pass (the delegate's layoutSublayersOfLayer, or
    // layoutSublayers) in a later turn of the run loop; layoutIfNeeded runs it now for this layer
    // and every marked layer below it.
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    void layoutIfNeeded();
    virtual void layoutSublayers() {}

    // Coordinates, through the presentation-free model geometry.
    CGPoint convertPointToLayer(CGPoint point, const CALayer* layer) const;
    CGPoint convertPointFromLayer(CGPoint point, const CALayer* layer) const;
    CGRect convertRectToLayer(CGRect rect, const CALayer* layer) const;
    // The projective map from this layer's bounds coordinates to its superlayer's.
    QTransform transformToSuperlayer() const;
    // From this layer's coordinates to the root layer's (the one without a superlayer).
    QTransform transformToRoot() const;

    // Animations.
    void addAnimation(const std::shared_ptr<CAAnimation>& animation, const std::string& key);
    std::shared_ptr<CAAnimation> animationForKey(const std::string& key) const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    std::vector<std::string> animationKeys() const;
    bool hasAnimations() const { return !animations_.empty(); }

    const LayerState& model() const { return model_; }
    // The properties as shown at `time` (seconds of the process clock; default now).
    LayerState presentation(std::optional<double> time = std::nullopt) const;
    bool masksToBoundsShown() const { return masksToBounds_; }

    // Draws this layer and its sublayers into the context at its current transform: the
    // layer's bounds origin at the context's origin.
    void renderInContext(CGContext& context);

    // Runs the layout of every layer marked with setNeedsLayout (the pass the run loop runs in
    // its next turn) now.
    static void layoutMarkedLayers();

    // Called by a layer tree when something changed that the screen should show.
    static void setTreeChangedHandler(std::function<void()> handler);
    static void treeChanged();

private:
    struct Running {
        std::string key;
        std::shared_ptr<CAAnimation> animation;
        std::shared_ptr<Timer> endTimer;
    };

    void changeProperty(std::string_view key, const std::function<void()>& change);
    std::optional<std::shared_ptr<CAAnimation>> actionFor(std::string_view key, const AnimationValue& oldValue,
                                                          const AnimationValue& presented);
    void animationEnded(const CAAnimation* animation);
    static void stopped(const std::shared_ptr<CAAnimation>& animation, bool finished);
    void markNeedsLayoutUpwards();

    LayerState model_;
    bool masksToBounds_ = false;
    bool opaque_ = false;
    CAContentsGravity contentsGravity_ = CAContentsGravity::Resize;
    float contentsScale_ = 1;
    float pixelRatio_ = 1;   // the most pixels a unit of the devices the layer was shown on
    float drawnScale_ = 0;   // the scale `display` drew the contents at; 0 for contents set
    bool needsDisplayOnBoundsChange_ = false;
    bool needsDisplay_ = false;
    bool needsLayout_ = false;
    bool descendantNeedsLayout_ = false;
    CALayer* superlayer_ = nullptr;
    std::vector<std::shared_ptr<CALayer>> sublayers_;
    std::shared_ptr<CALayer> mask_;
    CALayerDelegate* delegate_ = nullptr;
    std::vector<Running> animations_;
};

// Transactions group property changes: a transaction can turn off implicit animations, set
// their duration and run a block once every animation added inside it has stopped.
class CATransaction {
public:
    static void begin();
    static void commit();
    static bool disableActions();
    static void setDisableActions(bool disable);
    static double animationDuration();
    static void setAnimationDuration(double duration);
    static void setCompletionBlock(std::function<void()> block);
};

}  // namespace mv
