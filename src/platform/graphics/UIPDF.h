#pragma once
// A PDF document kept for the object's lifetime. Made from any bytes: bytes that are not a PDF
// give an object without a document and no pages.
#include "platform/graphics/PDFDocument.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace mv {

class UIPDF {
public:
    explicit UIPDF(std::span<const uint8_t> bytes) : document_(CGPDFDocument::createWithData(bytes)) {}
    const std::shared_ptr<const CGPDFDocument>& document() const { return document_; }
    size_t numberOfPages() const { return document_ ? document_->numberOfPages() : 0; }

private:
    std::shared_ptr<const CGPDFDocument> document_;
};

}  // namespace mv
