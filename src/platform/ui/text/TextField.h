#pragma once
// A one-line text field. A tap makes it the first responder (it edits while it is); typed keys
// reach it from the window while it is first. Return asks the delegate's textFieldShouldReturn;
// Tab and Shift+Tab hand the keyboard to the next or previous field of the screen.
#include "platform/graphics/Font.h"
#include "platform/ui/controls/Control.h"
#include "platform/ui/text/TextEditing.h"

#include <memory>
#include <string>

namespace mv {

class UITextField;

// Posted by a field (the notification's object) after each change of its text by the user.
inline constexpr const char* UITextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";

class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(UITextField&) { return true; }
    virtual void textFieldDidBeginEditing(UITextField&) {}
    virtual bool textFieldShouldEndEditing(UITextField&) { return true; }
    virtual void textFieldDidEndEditing(UITextField&) {}
    virtual bool textFieldShouldChangeCharactersInRange(UITextField&, NSRange, const std::string& /*replacement*/) {
        return true;
    }
    virtual bool textFieldShouldReturn(UITextField&) { return true; }
};

enum class UITextBorderStyle { None, Line, Bezel, RoundedRect };
enum class UITextAutocapitalizationType { None, Words, Sentences, AllCharacters };
enum class UITextAutocorrectionType { Default, No, Yes };
enum class UIKeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad, EmailAddress };
enum class UITextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class UIReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };

class UITextField;

// The field after (or before) `field` among the fields the user can reach on its window: shown,
// enabled, not covered, in reading order (top to bottom, then left to right). With `wrap` the
// last field is followed by the first; null when there is no other.
std::shared_ptr<UITextField> neighbouringTextField(UITextField& field, bool backward, bool wrap);

class UITextField : public UIControl {
public:
    explicit UITextField(CGRect frame = CGRectZero);

    std::string text() const { return editing_.text(); }
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    const std::shared_ptr<UIFont>& font() const { return font_; }
    void setFont(std::shared_ptr<UIFont> font);
    const std::shared_ptr<UIColor>& textColor() const { return textColor_; }
    void setTextColor(std::shared_ptr<UIColor> color);
    UITextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(UITextAlignment alignment);
    UITextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(UITextBorderStyle style);
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure);
    // The round clear button at the right end, shown in that mode while there is text; a tap on
    // it empties the field (a value change, like typing).
    UITextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(UITextFieldViewMode mode);
    bool showsClearButton() const;
    CGRect clearButtonRectForBounds(CGRect bounds) const;
    // Kept for the callers; a desktop keyboard neither corrects nor capitalises.
    UITextAutocapitalizationType autocapitalizationType = UITextAutocapitalizationType::Sentences;
    UITextAutocorrectionType autocorrectionType = UITextAutocorrectionType::Default;
    UIKeyboardType keyboardType = UIKeyboardType::Default;
    UIReturnKeyType returnKeyType = UIReturnKeyType::Default;

    std::weak_ptr<UITextFieldDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<UITextFieldDelegate> delegate) { delegate_ = std::move(delegate); }
    bool isEditing() const { return isFirstResponder(); }
    // The insertion point, in UTF-16 code units from the start.
    size_t cursorPosition() const { return editing_.cursor(); }

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool keyPressed(const UIKeyPress& key) override;
    bool canPerformAction(std::string_view action, UIResponder* sender) const override;
    void performAction(std::string_view action, UIResponder* sender, UIEvent* event) override;
    // Inserts at the insertion point as typing does (with the delegate asked first).
    void insertText(const std::string& text);

    CGSize sizeThatFits(CGSize size) override;
    virtual CGRect textRectForBounds(CGRect bounds);
    void endTrackingWithTouch(UITouch* touch, UIEvent* event) override;
    void drawRect(CGRect rect) override;

private:
    bool allowChange(NSRange range, const std::string& replacement);
    UITextFieldViewMode clearButtonMode_ = UITextFieldViewMode::Never;
    void changed();
    QString shownText() const;

    TextEditing editing_;
    std::string placeholder_;
    std::shared_ptr<UIFont> font_;
    std::shared_ptr<UIColor> textColor_;
    UITextAlignment alignment_ = UITextAlignment::Left;
    UITextBorderStyle borderStyle_ = UITextBorderStyle::None;
    bool secure_ = false;
    std::weak_ptr<UITextFieldDelegate> delegate_;
};

}  // namespace mv
