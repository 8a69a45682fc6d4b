#pragma once
// A block of text, wrapped to the view's width, that scrolls when it is taller than the view;
// when editable, a tap makes it the first responder and typed keys edit it (Return starts a new
// line).
#include "platform/graphics/Font.h"
#include "platform/ui/scroll/ScrollView.h"
#include "platform/ui/text/TextEditing.h"

#include <memory>
#include <string>

namespace mv {

class UITextView;

class UITextViewDelegate {
public:
    virtual ~UITextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(UITextView&) { return true; }
    virtual void textViewDidBeginEditing(UITextView&) {}
    virtual bool textViewShouldEndEditing(UITextView&) { return true; }
    virtual void textViewDidEndEditing(UITextView&) {}
    virtual bool textViewShouldChangeTextInRange(UITextView&, NSRange, const std::string& /*replacement*/) { return true; }
    virtual void textViewDidChange(UITextView&) {}
};

class UITextView : public UIScrollView {
public:
    explicit UITextView(CGRect frame = CGRectZero);

    std::string text() const { return editing_.text(); }
    void setText(const std::string& text);
    const std::shared_ptr<UIFont>& font() const { return font_; }
    void setFont(std::shared_ptr<UIFont> font);
    const std::shared_ptr<UIColor>& textColor() const { return textColor_; }
    void setTextColor(std::shared_ptr<UIColor> color);
    UITextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(UITextAlignment alignment);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    std::weak_ptr<UITextViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<UITextViewDelegate> delegate) { delegate_ = std::move(delegate); }
    size_t cursorPosition() const { return editing_.cursor(); }

    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool keyPressed(const UIKeyPress& key) override;
    bool canPerformAction(std::string_view action, UIResponder* sender) const override;
    void performAction(std::string_view action, UIResponder* sender, UIEvent* event) override;

    void touchesEnded(const TouchSet& touches, UIEvent* event) override;
    void layoutSubviews() override;
    void setFrame(CGRect frame) override;

private:
    class Content;
    // The text changed or is drawn otherwise: drawn again and laid out again.
    void textChanged();
    void drawText();

    std::shared_ptr<UIView> content_;
    TextEditing editing_;
    std::shared_ptr<UIFont> font_;
    std::shared_ptr<UIColor> textColor_;
    UITextAlignment alignment_ = UITextAlignment::Left;
    bool editable_ = true;
    std::weak_ptr<UITextViewDelegate> delegate_;
};

}  // namespace mv
