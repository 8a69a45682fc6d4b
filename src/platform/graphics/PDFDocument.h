#pragma once
// A PDF document read from bytes with Qt PDF: its pages, their sizes and rendered images.
#include "platform/graphics/Geometry.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class QBuffer;
class QPdfDocument;

namespace mv {

class CGPDFDocument {
public:
    // Null when the bytes are not a PDF that Qt PDF can open.
    static std::shared_ptr<const CGPDFDocument> createWithData(std::span<const uint8_t> bytes);
    ~CGPDFDocument();
    CGPDFDocument(const CGPDFDocument&) = delete;
    CGPDFDocument& operator=(const CGPDFDocument&) = delete;

    const std::vector<uint8_t>& data() const { return bytes_; }
    size_t numberOfPages() const;
    // Pages are numbered from 1; a page outside the document has size zero and a null image.
    CGSize pageSize(size_t pageNumber) const;
    QImage renderPage(size_t pageNumber, int pixelWidth, int pixelHeight) const;

private:
    CGPDFDocument() = default;

    std::vector<uint8_t> bytes_;
    std::unique_ptr<QByteArray> held_;
    std::unique_ptr<QBuffer> buffer_;
    std::unique_ptr<QPdfDocument> document_;
};

}  // namespace mv
