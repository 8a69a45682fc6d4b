#pragma once
// A PDF document kept for the object's lifetime, of which the first page is measured and drawn.
// Made from any bytes: bytes that are not a PDF give an object without a document and no pages.
#include "platform/graphics/Image.h"
#include "platform/graphics/PDFDocument.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace mv {

class UIPDF {
public:
    // The bundle's "<name>.pdf" (any extension of the name dropped), optionally in a folder.
    static std::shared_ptr<UIPDF> pdfWithName(const std::string& name);
    static std::shared_ptr<UIPDF> pdfWithName(const std::string& name, const std::string& directory);

    // No document.
    UIPDF() = default;
    explicit UIPDF(const std::filesystem::path& path);
    explicit UIPDF(std::span<const uint8_t> data);

    bool hasDocument() const { return doc_ != nullptr; }
    size_t numberOfPages() const { return doc_ ? doc_->numberOfPages() : 0; }
    // The first page's crop box size; zero without a document.
    CGSize size() const;
    // Draws the first page, its media box fitted into the rectangle, into the current context.
    void drawInRect(CGRect rect) const;
    // White, with the page over the whole size (not opaque, screen scale); nil without a document.
    std::shared_ptr<UIImage> imageOfSize(CGSize size) const;

private:
    std::shared_ptr<const CGPDFDocument> doc_;
};

}  // namespace mv
