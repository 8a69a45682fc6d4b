/*
 * Presents the pages opened by the "pdf" module under page numbers that start at 1, and draws a
 * page by rendering it to an image first. createWithData() is the only way to get a document and
 * returns one only with pages_ set, so the other methods use pages_ unchecked.
 */
#include "platform/graphics/PDFDocument.h"

#include "platform/foundation/Module.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/PdfPages.h"

#include <algorithm>
#include <cmath>

namespace mv {

std::shared_ptr<const CGPDFDocument> CGPDFDocument::createWithData(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return nullptr;
    std::shared_ptr<CGPDFDocument> doc(new CGPDFDocument);
    auto* module = openModule<PdfModule>("pdf");
    if (module) doc->pages_ = module->open(bytes);
    if (!doc->pages_) return nullptr;
    doc->bytes_.assign(bytes.begin(), bytes.end());
    return doc;
}

// Defined here because PdfPages is an incomplete type in the header, and unique_ptr needs the full
// type to delete it.
CGPDFDocument::~CGPDFDocument() = default;

size_t CGPDFDocument::numberOfPages() const { return size_t(pages_->pageCount()); }

CGSize CGPDFDocument::pageSize(size_t pageNumber) const {
    // Zero is refused first, as subtracting 1 from it would wrap around.
    if (pageNumber == 0 || pageNumber > numberOfPages()) return {};
    const QSizeF size = pages_->pagePointSize(int(pageNumber - 1));
    return CGSize{float(size.width()), float(size.height())};
}

QImage CGPDFDocument::renderPage(size_t pageNumber, int pixelWidth, int pixelHeight) const {
    if (pageNumber == 0 || pageNumber > numberOfPages() || pixelWidth <= 0 || pixelHeight <= 0) return {};
    return pages_->render(int(pageNumber - 1), QSize(pixelWidth, pixelHeight));
}

CGRect CGPDFDocument::cropBox(size_t pageNumber) const {
    CGSize size = pageSize(pageNumber);
    return CGRectMake(0, 0, size.width, size.height);
}

void CGPDFDocument::drawPage(size_t pageNumber, CGContext& context) const {
    CGRect box = mediaBox(pageNumber);
    if (CGRectIsEmpty(box)) return;
    // As many pixels as the device shows the page at, its pixel ratio included.
    double scale = std::sqrt(std::fabs(context.painter().deviceTransform().determinant()));
    // A page 612 points wide at scale 2 gets 1224 pixels. The cap bounds the image's memory; a
    // capped image still fills the whole box.
    int w = std::clamp(int(std::ceil(box.size.width * scale)), 1, 8192);
    int h = std::clamp(int(std::ceil(box.size.height * scale)), 1, 8192);
    auto image = CGImage::create(renderPage(pageNumber, w, h), CGColorSpace::deviceRGB());
    if (image) context.drawImageBottomUp(box, *image);
}

CGAffineTransform CGPDFDocument::drawingTransform(CGRect box, CGRect rect) {
    if (CGRectIsEmpty(box)) return CGAffineTransformIdentity;
    // A 200 by 100 box in a 100 by 100 rectangle at the origin gets scale 0.5, tx 0 and ty 25,
    // which centres it vertically.
    float scale = std::min({rect.size.width / box.size.width, rect.size.height / box.size.height, 1.0f});
    float tx = CGRectGetMidX(rect) - CGRectGetMidX(box) * scale, ty = CGRectGetMidY(rect) - CGRectGetMidY(box) * scale;
    return CGAffineTransformMake(scale, 0, 0, scale, tx, ty);
}

}  // namespace mv
