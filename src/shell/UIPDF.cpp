/*
 * Loads a PDF from a named resource, a path or bytes, and draws its first page into the current
 * context, a new image or a view. If loading fails, the document stays null: the size is then
 * zero, drawing does nothing and no image is made. The view shares its PDF and draws through the
 * same drawInRect.
 */
#include "shell/UIPDF.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Paths.h"

namespace mv {

std::shared_ptr<UIPDF> UIPDF::pdfWithName(const std::string& name) { return pdfWithName(name, ""); }

std::shared_ptr<UIPDF> UIPDF::pdfWithName(const std::string& name, const std::string& directory) {
    // The extension is dropped because "pdf" is passed separately: "guide" and "guide.pdf" both
    // look up "guide".
    std::string stem = std::filesystem::path(name).replace_extension().string();
    std::string resource = directory.empty() ? stem : directory + "/" + stem;
    return std::make_shared<UIPDF>(pathForResource(resource, "pdf"));
}

UIPDF::UIPDF(const std::filesystem::path& path) {
    if (path.empty()) return;
    if (auto bytes = readFile(path)) doc_ = CGPDFDocument::createWithData(*bytes);
}

UIPDF::UIPDF(std::span<const uint8_t> data) : doc_(CGPDFDocument::createWithData(data)) {}

// Pages are numbered from 1.
CGSize UIPDF::size() const { return doc_ ? doc_->cropBox(1).size : CGSizeZero; }

void UIPDF::drawInRect(CGRect rect) const {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!doc_ || !context || doc_->numberOfPages() < 1) return;
    CGAffineTransform fit = CGPDFDocument::drawingTransform(doc_->mediaBox(1), rect);
    // Saved so that the flip and the fit do not carry over into what the caller draws next.
    context->saveGState();
    // PDF pages draw with y up: flip within the current clip.
    context->translateCTM(0, context->clipBoundingBox().size.height);
    context->scaleCTM(1, -1);
    // Concatenated after the flip, so page points go through the fit first and are then turned
    // over.
    context->concatCTM(fit);
    doc_->drawPage(1, *context);
    context->restoreGState();
}

std::shared_ptr<UIImage> UIPDF::imageOfSize(CGSize size) const {
    if (!doc_) return nullptr;
    UIGraphicsBeginImageContextWithOptions(size, false, 0);
    CGContext& context = *UIGraphicsGetCurrentContext();
    // The context is not opaque, so without this fill the parts the page leaves unpainted would
    // stay transparent.
    context.setFillColor(QColor(Qt::white));
    context.fillRect(CGRectMake(0, 0, size.width, size.height));
    drawInRect(CGRectMake(0, 0, size.width, size.height));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

UIPDFView::UIPDFView(CGRect frame) : UIView(frame) {
    setOpaque(false);
    setBackgroundColor(nullptr);
    // A change of size draws the page afresh instead of stretching the old pixels.
    setContentMode(UIViewContentMode::Redraw);
}

std::shared_ptr<UIPDFView> UIPDFView::viewWithPDF(std::shared_ptr<UIPDF> pdf) {
    auto view = std::shared_ptr<UIPDFView>(new UIPDFView(Plain{}));
    // The PDF must be set before sizeToFit, since sizeThatFits gives zero without one.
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
    // Also keeps the divisions below from dividing by zero.
    if (p.width <= 0 || p.height <= 0) return CGSizeZero;
    // The page fitted inside the offered size, its aspect ratio kept.
    float f = std::min(s.width / p.width, s.height / p.height);
    // A page of 600 by 800 offered 300 by 300 takes f = min(0.5, 0.375) and becomes 225 by 300. A
    // page smaller than the offer is enlarged.
    return CGSizeMake(p.width * f, p.height * f);
}

}  // namespace mv
