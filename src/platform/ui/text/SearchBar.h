#pragma once
// A bar holding a search field and, when asked for, a Cancel button. The bar stands for its
// field as a responder: becoming or resigning first responder goes to the field. Return in the
// field is the search button; Escape, or a tap on Cancel, is the cancel button.
#include "platform/ui/controls/Button.h"
#include "platform/ui/text/TextField.h"

#include <memory>
#include <string>

namespace mv {

class UISearchBar;

class UISearchBarDelegate {
public:
    virtual ~UISearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(UISearchBar&) { return true; }
    virtual void searchBarTextDidBeginEditing(UISearchBar&) {}
    virtual bool searchBarShouldEndEditing(UISearchBar&) { return true; }
    virtual void searchBarTextDidEndEditing(UISearchBar&) {}
    virtual void searchBarTextDidChange(UISearchBar&, const std::string& /*searchText*/) {}
    virtual void searchBarSearchButtonClicked(UISearchBar&) {}
    virtual void searchBarCancelButtonClicked(UISearchBar&) {}
};

class UISearchBar : public UIView {
public:
    // 44 points high.
    explicit UISearchBar(CGRect frame = CGRectZero);
    ~UISearchBar() override;

    std::string text() const { return field_->text(); }
    void setText(const std::string& text) { field_->setText(text); }
    std::string placeholder() const { return field_->placeholder(); }
    void setPlaceholder(std::string placeholder) { field_->setPlaceholder(std::move(placeholder)); }
    bool showsCancelButton() const { return !cancelButton_->isHidden(); }
    void setShowsCancelButton(bool shows, bool animated = false);
    const std::shared_ptr<UIColor>& tintColor() const { return tint_; }
    void setTintColor(std::shared_ptr<UIColor> tint);
    std::weak_ptr<UISearchBarDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<UISearchBarDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<UITextField>& searchField() const { return field_; }
    const std::shared_ptr<UIButton>& cancelButton() const { return cancelButton_; }

    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override { return field_->becomeFirstResponder(); }
    bool resignFirstResponder() override { return field_->resignFirstResponder(); }
    bool isEditing() const { return field_->isFirstResponder(); }
    bool keyPressed(const UIKeyPress& key) override;

    CGSize sizeThatFits(CGSize size) override;
    void layoutSubviews() override;
    void drawRect(CGRect rect) override;

private:
    class FieldDelegate;
    void cancelClicked();

    std::shared_ptr<UITextField> field_;
    std::shared_ptr<UIButton> cancelButton_;
    std::shared_ptr<FieldDelegate> fieldDelegate_;
    std::shared_ptr<UIColor> tint_;
    std::weak_ptr<UISearchBarDelegate> delegate_;
};

}  // namespace mv
