#pragma once
// A view that draws one piece of text: font, colour, alignment, line breaking, shrinking to fit
// the width and a shadow. The text is centred vertically in the bounds.
#include "platform/graphics/Font.h"
#include "platform/ui/view/View.h"

#include <memory>
#include <string>

namespace mv {

class UILabel : public UIView {
public:
    explicit UILabel(CGRect frame = CGRectZero);

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const std::shared_ptr<UIFont>& font() const { return font_; }
    void setFont(std::shared_ptr<UIFont> font);
    const std::shared_ptr<UIColor>& textColor() const { return textColor_; }
    void setTextColor(std::shared_ptr<UIColor> color);
    const std::shared_ptr<UIColor>& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(std::shared_ptr<UIColor> color);
    UITextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(UITextAlignment alignment);
    UILineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(UILineBreakMode mode);
    // 1 by default; 0 means as many lines as the height holds (wrapping by the break mode).
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    // One-line text wider than the bounds shrinks, down to minimumFontSize.
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool on);
    float minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(float size);
    UIBaselineAdjustment baselineAdjustment() const { return baselineAdjustment_; }
    void setBaselineAdjustment(UIBaselineAdjustment adjustment);
    const std::shared_ptr<UIColor>& shadowColor() const { return shadowColor_; }
    void setShadowColor(std::shared_ptr<UIColor> color);
    CGSize shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(CGSize offset);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    // The text's size on one line (or wrapped within the width for several lines).
    CGSize sizeThatFits(CGSize size) override;
    // Where the text is drawn within `bounds`.
    virtual CGRect textRectForBounds(CGRect bounds);
    virtual void drawTextInRect(CGRect rect);
    void drawRect(CGRect rect) override;

private:
    bool multiline() const { return numberOfLines_ != 1; }

    std::string text_;
    std::shared_ptr<UIFont> font_;
    std::shared_ptr<UIColor> textColor_;
    std::shared_ptr<UIColor> highlightedTextColor_;
    std::shared_ptr<UIColor> shadowColor_;
    CGSize shadowOffset_{0, -1};
    UITextAlignment alignment_ = UITextAlignment::Left;
    UILineBreakMode lineBreakMode_ = UILineBreakMode::TailTruncation;
    UIBaselineAdjustment baselineAdjustment_ = UIBaselineAdjustment::AlignBaselines;
    int numberOfLines_ = 1;
    bool adjustsFontSize_ = false;
    float minimumFontSize_ = 0;
    bool highlighted_ = false;
};

}  // namespace mv
