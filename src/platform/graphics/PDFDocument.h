#pragma once
// A PDF document read from bytes: its pages, their sizes and rendered images (the module "pdf",
// PdfPages.h).
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Geometry.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace mv {

class CGContext;
class PdfPages;

class CGPDFDocument {
public:
    // Null when the bytes are not a PDF that the renderer can open.
    static std::shared_ptr<const CGPDFDocument> createWithData(std::span<const uint8_t> bytes);
    ~CGPDFDocument();
    CGPDFDocument(const CGPDFDocument&) = delete;
    CGPDFDocument& operator=(const CGPDFDocument&) = delete;

    const std::vector<uint8_t>& data() const { return bytes_; }
    size_t numberOfPages() const;
    // Pages are numbered from 1; a page outside the document has size zero and a null image.
    CGSize pageSize(size_t pageNumber) const;
    QImage renderPage(size_t pageNumber, int pixelWidth, int pixelHeight) const;
    // The page's boxes. The renderer reports one size per page, so both are the visible page.
    CGRect cropBox(size_t pageNumber) const;
    CGRect mediaBox(size_t pageNumber) const { return cropBox(pageNumber); }
    // Draws the page in PDF space (y up, the box's origin at the context's origin), rendered at
    // the resolution the context's transform asks for.
    void drawPage(size_t pageNumber, CGContext& context) const;
    // The transform that fits the box into the rectangle with its aspect ratio kept, centred,
    // scaled down but never up (no rotation).
    static CGAffineTransform drawingTransform(CGRect box, CGRect rect);

private:
    CGPDFDocument() = default;

    std::vector<uint8_t> bytes_;
    std::unique_ptr<PdfPages> pages_;
};

}  // namespace mv
