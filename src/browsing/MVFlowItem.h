#pragma once
// The items of the flow view: each renders its content once into a cached image shown as its
// layer's contents, keeps a mirrored reflection beside itself, darkens while touched and reports
// a single tap to its flow view. MVFandeckFlowViewItem draws one guide page as a white rounded
// card of equal colour bands, or the guide's cover.
#include "platform/graphics/Image.h"
#include "platform/ui/view/Touch.h"
#include "platform/ui/view/View.h"

#include <memory>
#include <string>
#include <vector>

namespace mv {

class MVFlowView;

// The rounded dark overlay of the touch feedback.
class MVFlowItemDimmingView : public UIView {
public:
    explicit MVFlowItemDimmingView(CGRect frame);
    UIEdgeInsets inset{};
    std::shared_ptr<UIColor> color;
    float cornerRadius = 0;
    void drawRect(CGRect rect) override;
};

class MVFlowItem : public UIView {
public:
    explicit MVFlowItem(unsigned style = 0);
    ~MVFlowItem() override;

    const std::shared_ptr<UIView>& reflectionView() const { return reflectionView_; }
    const std::shared_ptr<MVFlowItemDimmingView>& dimmingView() const { return dimmingView_; }
    const std::shared_ptr<UIImage>& contentCache() const { return contentCache_; }
    bool hasReflection() const { return hasReflection_; }
    void setHasReflection(bool has);
    bool isHighlighted() const { return highlighted_; }
    void setIsHighlighted(bool highlighted);
    std::weak_ptr<MVFlowView> flowView;

    virtual void prepareForReuse();
    // Draws the content into the current context (the base draws nothing).
    virtual void drawContents() {}
    void updateReflection();
    void setAlpha(float alpha);
    // Frames the item and its reflection and renders the content cache anew.
    void setFrame(CGRect frame) override;
    void didMoveToSuperview() override;

    void touchesBegan(const TouchSet& touches, UIEvent* event) override;
    void touchesMoved(const TouchSet& touches, UIEvent* event) override;
    void touchesEnded(const TouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const TouchSet& touches, UIEvent* event) override;

private:
    void followTouch(const TouchSet& touches, UIEvent* event);

    std::shared_ptr<UIView> reflectionView_;
    std::shared_ptr<MVFlowItemDimmingView> dimmingView_;
    std::shared_ptr<UIImage> contentCache_;
    bool hasReflection_ = true;
    bool highlighted_ = false;
};

class MVFandeckFlowViewItem : public MVFlowItem {
public:
    explicit MVFandeckFlowViewItem(unsigned style = 0);

    // One display colour per slot of the page in book order; null entries are spacers.
    const std::vector<std::shared_ptr<UIColor>>& colors() const { return colors_; }
    void setColors(std::shared_ptr<const std::vector<std::shared_ptr<UIColor>>> colors);
    const std::shared_ptr<UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image);
    const std::string& fandeckPageName() const { return fandeckPageName_; }
    void setFandeckPageName(std::string name) { fandeckPageName_ = std::move(name); }

    void prepareForReuse() override;
    void drawContents() override;
    void drawColorInRect(const std::shared_ptr<UIColor>& color, CGRect rect, CGContext& context);
    bool pointInside(CGPoint point, UIEvent* event) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<const std::vector<std::shared_ptr<UIColor>>> colorsObject_;
    std::vector<std::shared_ptr<UIColor>> colors_;
    std::shared_ptr<UIImage> image_;
    std::string fandeckPageName_;
};

}  // namespace mv
