#pragma once
// Fonts and text drawing. The system font is the bundle's own (resources/fonts), so text
// measures the same on every machine; sizes are in points (one unit of a view).
#include "platform/graphics/Geometry.h"

#include <QFont>

#include <memory>
#include <string>

namespace mv {

class UIFont {
public:
    static std::shared_ptr<UIFont> systemFontOfSize(float size);
    static std::shared_ptr<UIFont> boldSystemFontOfSize(float size);

    float pointSize() const { return size_; }
    bool isBold() const { return bold_; }
    std::shared_ptr<UIFont> fontWithSize(float size) const;
    float ascender() const;
    float descender() const;  // negative, below the baseline
    float lineHeight() const;
    // The Qt font at this size, measured on a 72-dpi device.
    QFont qFont() const;

    UIFont(float size, bool bold) : size_(size), bold_(bold) {}

private:
    float size_;
    bool bold_;
};

// Reads the desktop's font configuration on a thread of its own, so that the first text measured
// does not wait for it; call once, before the application object is made.
void prepareFontsInBackground();

enum class UILineBreakMode { WordWrap, CharacterWrap, Clip, HeadTruncation, TailTruncation, MiddleTruncation };
enum class UITextAlignment { Left, Center, Right };
enum class UIBaselineAdjustment { AlignBaselines, AlignCenters, None };

// One line: its advance and line height, rounded up to whole points.
CGSize sizeWithFont(const std::string& text, const UIFont& font);
// Wrapped (word or character modes) or cut to one line within the size.
CGSize sizeWithFont(const std::string& text, const UIFont& font, CGSize constrained, UILineBreakMode mode);
// One line of at most `width`, shrinking the font from its size down to `minFontSize` first;
// `actualFontSize` receives the size used.
CGSize sizeWithFont(const std::string& text, const UIFont& font, float minFontSize, float* actualFontSize, float width,
                    UILineBreakMode mode);

// Drawing into the current context, in its fill colour. Each answers the size drawn.
CGSize drawAtPoint(const std::string& text, CGPoint point, const UIFont& font);
CGSize drawAtPoint(const std::string& text, CGPoint point, float width, const UIFont& font, float minFontSize,
                   float* actualFontSize, UILineBreakMode mode, UIBaselineAdjustment adjustment);
CGSize drawInRect(const std::string& text, CGRect rect, const UIFont& font,
                  UILineBreakMode mode = UILineBreakMode::WordWrap, UITextAlignment alignment = UITextAlignment::Left);

}  // namespace mv
