#include "platform/ui/scroll/TableSectionLabel.h"

#include "platform/graphics/Font.h"

namespace mv {

UITableSectionLabel::UITableSectionLabel(std::string title, UITableViewStyle style, bool header)
    : UIView(CGRectMake(0, 0, 320, 22)), title_(std::move(title)), style_(style), header_(header) {
    setOpaque(false);
    setUserInteractionEnabled(false);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
}

void UITableSectionLabel::drawRect(CGRect) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    CGRect b = bounds();
    if (style_ == UITableViewStyle::Plain) {
        context->setFillColor(QColor(152, 164, 178));
        context->fillRect(b);
        context->setFillColor(QColor(Qt::white));
        auto font = UIFont::boldSystemFontOfSize(17);
        drawInRect(title_, CGRectMake(12, (b.size.height - 20) / 2, b.size.width - 24, 20), *font,
                   UILineBreakMode::TailTruncation, UITextAlignment::Left);
        return;
    }
    context->setFillColor(QColor(77, 87, 107));
    auto font = header_ ? UIFont::boldSystemFontOfSize(17) : UIFont::systemFontOfSize(15);
    float h = header_ ? 21 : 19;
    float y = header_ ? b.size.height - h - 7 : 6;
    drawInRect(title_, CGRectMake(20, y, b.size.width - 40, h), *font, UILineBreakMode::TailTruncation,
               header_ ? UITextAlignment::Left : UITextAlignment::Center);
}

}  // namespace mv
