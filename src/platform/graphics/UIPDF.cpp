/*
 * Loads a PDF from the bundle, a path or bytes, and draws its first page. Loading never reports
 * failure itself: an empty path or unreadable file leaves doc_ null, which the other methods
 * check. imageOfSize opens an image context and calls drawInRect, which draws into whichever
 * context is current.
 */
#include "platform/graphics/UIPDF.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/Context.h"

namespace mv {

std::shared_ptr<UIPDF> UIPDF::pdfWithName(const std::string& name) { return pdfWithName(name, ""); }

std::shared_ptr<UIPDF> UIPDF::pdfWithName(const std::string& name, const std::string& directory) {
    // Only the last extension goes: "a.b.pdf" becomes "a.b", but "plan.v2" becomes "plan".
    std::string stem = std::filesystem::path(name).replace_extension().string();
    std::string resource = directory.empty() ? stem : directory + "/" + stem;
    return std::make_shared<UIPDF>(pathForResource(resource, "pdf"));
}

UIPDF::UIPDF(const std::filesystem::path& path) {
    if (path.empty()) return;
    if (auto bytes = readFile(path)) doc_ = CGPDFDocument::createWithData(*bytes);
}

UIPDF::UIPDF(std::span<const uint8_t> data) : doc_(CGPDFDocument::createWithData(data)) {}

CGSize UIPDF::size() const { return doc_ ? doc_->cropBox(1).size : CGSizeZero; }

void UIPDF::drawInRect(CGRect rect) const {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!doc_ || !context || doc_->numberOfPages() < 1) return;
    CGAffineTransform fit = CGPDFDocument::drawingTransform(doc_->mediaBox(1), rect);
    context->saveGState();
    // PDF pages draw with y up: flip within the current clip.
    context->translateCTM(0, context->clipBoundingBox().size.height);
    // The latest CTM change acts first on a point: fit, then flip, then shift. With a clip 100
    // high, y = 30 lands at 70.
    context->scaleCTM(1, -1);
    context->concatCTM(fit);
    doc_->drawPage(1, *context);
    context->restoreGState();
}

std::shared_ptr<UIImage> UIPDF::imageOfSize(CGSize size) const {
    if (!doc_) return nullptr;
    UIGraphicsBeginImageContextWithOptions(size, false, 0);
    CGContext& context = *UIGraphicsGetCurrentContext();
    context.setFillColor(QColor(Qt::white));
    context.fillRect(CGRectMake(0, 0, size.width, size.height));
    drawInRect(CGRectMake(0, 0, size.width, size.height));
    // The image has to be taken before the context ends; a document without pages gives plain
    // white.
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

}  // namespace mv
