#pragma once
// Buttons: a custom button shows a title and an image per control state (the normal state's
// when a state has none); the info buttons draw the small round "i".
#include "platform/graphics/Image.h"
#include "platform/ui/controls/Control.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"

#include <map>
#include <memory>
#include <string>

namespace mv {

enum class UIButtonType { Custom = 0, RoundedRect = 1, DetailDisclosure = 2, InfoLight = 3, InfoDark = 4, ContactAdd = 5 };

class UIButton : public UIControl {
public:
    static std::shared_ptr<UIButton> buttonWithType(UIButtonType type);
    explicit UIButton(CGRect frame = CGRectZero, UIButtonType type = UIButtonType::Custom);

    UIButtonType buttonType() const { return type_; }
    void setTitle(std::string title, unsigned state);
    void setTitleColor(std::shared_ptr<UIColor> color, unsigned state);
    void setImage(std::shared_ptr<UIImage> image, unsigned state);
    void setBackgroundImage(std::shared_ptr<UIImage> image, unsigned state);
    std::string titleForState(unsigned state) const;
    std::shared_ptr<UIImage> imageForState(unsigned state) const;
    std::string currentTitle() const { return titleForState(state()); }
    std::shared_ptr<UIImage> currentImage() const { return imageForState(state()); }
    const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
    // Moves the image: it is centred in the bounds less these insets (negative ones grow them).
    UIEdgeInsets imageEdgeInsets() const { return imageEdgeInsets_; }
    void setImageEdgeInsets(UIEdgeInsets insets);

    void setHighlighted(bool highlighted) override;
    void setEnabled(bool enabled) override;
    void setSelected(bool selected) override;
    // Image and title side by side, or the info button's own size.
    CGSize sizeThatFits(CGSize size) override;
    void layoutSubviews() override;
    void drawRect(CGRect rect) override;

private:
    template <typename T>
    static T forState(const std::map<unsigned, T>& values, unsigned state);
    bool isInfo() const { return type_ == UIButtonType::InfoDark || type_ == UIButtonType::InfoLight; }
    void updateContent();

    UIButtonType type_;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, std::shared_ptr<UIColor>> titleColors_;
    std::map<unsigned, std::shared_ptr<UIImage>> images_;
    std::map<unsigned, std::shared_ptr<UIImage>> backgroundImages_;
    std::shared_ptr<UIImageView> backgroundView_;
    std::shared_ptr<UIImageView> imageView_;
    std::shared_ptr<UILabel> titleLabel_;
    UIEdgeInsets imageEdgeInsets_{};
};

}  // namespace mv
