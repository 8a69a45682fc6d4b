/*
 * Draws a PDF over a white ground that fills the view's bounds. Setting a different document asks
 * for a redraw, and the size it answers keeps the page's aspect ratio.
 */
#include "shell/PDFView.h"

#include "platform/graphics/Context.h"

namespace mv {

UIPDFView::UIPDFView(CGRect frame) : UIView(frame) {
    setOpaque(false);
    setBackgroundColor(nullptr);
    // Draws again on a size change instead of stretching the old picture.
    setContentMode(UIViewContentMode::Redraw);
}

std::shared_ptr<UIPDFView> UIPDFView::viewWithPDF(std::shared_ptr<UIPDF> pdf) {
    auto view = std::shared_ptr<UIPDFView>(new UIPDFView(Plain{}));
    view->setPdf(std::move(pdf));
    view->sizeToFit();
    return view;
}

UIPDFView::~UIPDFView() = default;

void UIPDFView::setPdf(std::shared_ptr<UIPDF> pdf) {
    if (pdf == pdf_) return;
    pdf_ = std::move(pdf);
    setNeedsDisplay();
}

void UIPDFView::drawRect(CGRect) {
    if (!pdf_) return;
    CGContext* context = UIGraphicsGetCurrentContext();
    context->setFillColor(QColor(Qt::white));
    context->fillRect(bounds());
    pdf_->drawInRect(bounds());
}

CGSize UIPDFView::sizeThatFits(CGSize s) {
    if (!pdf_) return CGSizeZero;
    CGSize p = pdf_->size();
    // Also keeps zero out of the divisions below.
    if (p.width <= 0 || p.height <= 0) return CGSizeZero;
    // The page fitted inside the offered size, its aspect ratio kept.
    float f = std::min(s.width / p.width, s.height / p.height);
    // A 600 by 800 page offered 300 by 300 gets f = min(0.5, 0.375) = 0.375, so 225 by 300. A page
    // smaller than the offer is enlarged.
    return CGSizeMake(p.width * f, p.height * f);
}

}  // namespace mv
