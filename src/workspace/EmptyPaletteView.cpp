/*
 * Draws the placeholder straight into one view with no subviews; the factory below hands it out
 * see-through and deaf to touches.
 */
#include "workspace/EmptyPaletteView.h"

#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"

namespace mv {

namespace {

// The slots of a page's chip row: insets 10, 21, 10, 21 and 2 points between five chips.
class EmptyPaletteView : public UIView {
public:
    using UIView::UIView;

    void drawRect(CGRect) override {
        CGContext* context = UIGraphicsGetCurrentContext();
        if (!context) return;
        const CGRect b = bounds();
        const float left = 21, top = 10, gap = 2;
        // The slots share what the side insets and four gaps leave: a view 320 points wide gives
        // (320 - 42 - 8) / 5 = 54 points each.
        const float width = (b.size.width - 2 * left - 4 * gap) / 5, height = b.size.height - 2 * top;
        context->setStrokeColor(QColor(255, 255, 255, 60));
        context->setLineWidth(1);
        for (int i = 0; i < 5; ++i) {
            // The half-point inset keeps a one-point stroke wholly inside its slot, with its outer
            // edge on the slot's own edge.
            context->addRoundedRect(CGRectMake(left + float(i) * (width + gap) + 0.5f, top + 0.5f, width - 1, height - 1), 4);
            context->strokePath();
        }
        auto font = UIFont::systemFontOfSize(12);
        context->setFillColor(QColor(255, 255, 255, 120));
        const CGRect line = CGRectMake(0, (b.size.height - font->lineHeight()) / 2, b.size.width, font->lineHeight());
        drawInRect("Drag colors here", line, *font, UILineBreakMode::Clip, UITextAlignment::Center);
    }
};

}  // namespace

std::shared_ptr<UIView> makeEmptyPaletteView(CGRect frame) {
    auto view = std::make_shared<EmptyPaletteView>(frame);
    view->setOpaque(false);
    view->setBackgroundColor(nullptr);
    // Touches pass over the view to whatever lies beneath it.
    view->setUserInteractionEnabled(false);
    return view;
}

}  // namespace mv
