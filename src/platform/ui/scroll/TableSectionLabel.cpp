#include "platform/ui/scroll/TableSectionLabel.h"

#include "platform/graphics/Font.h"

#include <algorithm>
#include <cmath>

namespace mv {

UITableSectionLabel::UITableSectionLabel(std::string title, UITableViewStyle style, bool header)
    : UIView(CGRectMake(0, 0, 320, 22)), title_(std::move(title)), style_(style), header_(header) {
    setOpaque(false);
    setUserInteractionEnabled(false);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
}

namespace {

// Where a title stands in its view: the font, the side margin, the top of its first line and the
// height of a line, and the view's height for one line.
struct TitleLayout {
    std::shared_ptr<UIFont> font;
    float side, top, lineHeight, oneLineHeight;
};

TitleLayout titleLayout(UITableViewStyle style, bool header, float viewHeight) {
    if (style == UITableViewStyle::Plain) return {UIFont::boldSystemFontOfSize(17), 12, (viewHeight - 20) / 2, 20, 22};
    if (header) return {UIFont::boldSystemFontOfSize(17), 20, viewHeight - 21 - 7, 21, 45};
    return {UIFont::systemFontOfSize(15), 20, 6, 19, 30};
}

// The title without the line breaks and spaces at its end: they would only add empty lines.
std::string shownTitle(const std::string& title) {
    const size_t end = title.find_last_not_of(" \t\r\n");
    return end == std::string::npos ? std::string() : title.substr(0, end + 1);
}

// The footer's height past its first line: a line of the layout's height for each further line
// of the wrapped text.
float extraFooterHeight(const std::string& title, const TitleLayout& layout, float width) {
    const CGSize one = sizeWithFont("X", *layout.font);
    const CGSize all = sizeWithFont(shownTitle(title), *layout.font,
                                    CGSizeMake(std::max(1.0f, width - 2 * layout.side), 1e6f), UILineBreakMode::WordWrap);
    const float lines = std::round(all.height / std::max(1.0f, one.height));
    return std::max(0.0f, lines - 1) * layout.lineHeight;
}

}  // namespace

float UITableSectionLabel::heightForTitle(const std::string& title, UITableViewStyle style, bool header, float width) {
    const TitleLayout layout = titleLayout(style, header, 0);
    return layout.oneLineHeight + (header ? 0 : extraFooterHeight(title, layout, width));
}

void UITableSectionLabel::drawRect(CGRect) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const CGRect b = bounds();
    const bool plain = style_ == UITableViewStyle::Plain;
    // A footer's first line stands where a one-line title would; the view grew below it.
    const float oneLine = titleLayout(style_, header_, 0).oneLineHeight;
    const TitleLayout layout = titleLayout(style_, header_, header_ ? b.size.height : oneLine);
    if (plain) {
        context->setFillColor(QColor(152, 164, 178));
        context->fillRect(b);
        context->setFillColor(QColor(Qt::white));
    } else {
        context->setFillColor(QColor(77, 87, 107));
    }
    const float width = b.size.width - 2 * layout.side;
    const float height = layout.lineHeight + (header_ ? 0 : extraFooterHeight(title_, layout, b.size.width));
    drawInRect(shownTitle(title_), CGRectMake(layout.side, layout.top, width, height), *layout.font,
               header_ ? UILineBreakMode::TailTruncation : UILineBreakMode::WordWrap,
               header_ || plain ? UITextAlignment::Left : UITextAlignment::Center);
}

}  // namespace mv
