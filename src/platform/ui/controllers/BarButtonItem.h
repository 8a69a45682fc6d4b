#pragma once
// Bar button items: what navigation bars and toolbars show as buttons. An item is a title, an
// image, a system item (a standard word or glyph, or a space) or a custom view, with a style and
// an action. A bar shows it through `barView()`: the custom view, else a button the item makes
// once and keeps up to date. The item is the sender of its action, and `view()` finds the view
// showing it, so a popover or an action sheet can be shown from it.
#include "platform/graphics/Image.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/view/Responder.h"
#include "platform/ui/view/TargetAction.h"

#include <memory>
#include <optional>
#include <string>

namespace mv {

class UIButton;
class UIEvent;
class UIView;

enum class UIBarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

enum class UIBarButtonSystemItem {
    Done = 0,
    Cancel = 1,
    Edit = 2,
    Save = 3,
    Add = 4,
    FlexibleSpace = 5,
    FixedSpace = 6,
    Search = 12,
    Camera = 15,
};

class UIBarButtonItem : public UIResponder {
public:
    UIBarButtonItem(std::string title, UIBarButtonItemStyle style, UITargetAction action = {});
    UIBarButtonItem(std::shared_ptr<UIImage> image, UIBarButtonItemStyle style, UITargetAction action = {});
    explicit UIBarButtonItem(UIBarButtonSystemItem systemItem, UITargetAction action = {});
    explicit UIBarButtonItem(std::shared_ptr<UIView> customView);
    ~UIBarButtonItem() override;

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::shared_ptr<UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image);
    UIBarButtonItemStyle style() const { return style_; }
    void setStyle(UIBarButtonItemStyle style);
    std::optional<UIBarButtonSystemItem> systemItem() const { return systemItem_; }
    bool isSpace() const;
    bool isFlexibleSpace() const { return systemItem_ == UIBarButtonSystemItem::FlexibleSpace; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // The width a bar gives the item; 0 means as wide as its content.
    float width() const { return width_; }
    void setWidth(float width) { width_ = width; }
    const std::shared_ptr<UIView>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<UIView> view);
    const UITargetAction& action() const { return action_; }
    void setAction(UITargetAction action) { action_ = std::move(action); }
    // Sends the action with the item as the sender (what a tap on its button does).
    bool sendAction(UIEvent* event = nullptr);

    // For bars: the view that shows the item (none for a space), and the bar's tint for it.
    std::shared_ptr<UIView> barView();
    void setBarTintColor(std::shared_ptr<UIColor> tint);
    // The view showing the item while it is in a bar, or null.
    UIView* view() const;

    // After the item comes the view showing it, so actions sent along the chain from the item
    // reach the bar's controller.
    UIResponder* nextResponder() const override;

private:
    void updateButton();

    std::string title_;
    std::shared_ptr<UIImage> image_;
    UIBarButtonItemStyle style_ = UIBarButtonItemStyle::Plain;
    std::optional<UIBarButtonSystemItem> systemItem_;
    std::shared_ptr<UIView> customView_;
    std::shared_ptr<UIButton> button_;
    std::shared_ptr<UIColor> tint_;
    UITargetAction action_;
    float width_ = 0;
    int tag_ = 0;
    bool enabled_ = true;
};

}  // namespace mv
