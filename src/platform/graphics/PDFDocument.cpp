#include "platform/graphics/PDFDocument.h"

#include <QBuffer>
#include <QPdfDocument>

namespace mv {

std::shared_ptr<const CGPDFDocument> CGPDFDocument::createWithData(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return nullptr;
    std::shared_ptr<CGPDFDocument> doc(new CGPDFDocument);
    doc->bytes_.assign(bytes.begin(), bytes.end());
    doc->held_ = std::make_unique<QByteArray>(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    doc->buffer_ = std::make_unique<QBuffer>(doc->held_.get());
    doc->buffer_->open(QIODevice::ReadOnly);
    doc->document_ = std::make_unique<QPdfDocument>();
    doc->document_->load(doc->buffer_.get());
    if (doc->document_->status() != QPdfDocument::Status::Ready || doc->document_->pageCount() <= 0) return nullptr;
    return doc;
}

CGPDFDocument::~CGPDFDocument() = default;

size_t CGPDFDocument::numberOfPages() const { return size_t(document_->pageCount()); }

CGSize CGPDFDocument::pageSize(size_t pageNumber) const {
    if (pageNumber == 0 || pageNumber > numberOfPages()) return {};
    const QSizeF size = document_->pagePointSize(int(pageNumber - 1));
    return CGSize{float(size.width()), float(size.height())};
}

QImage CGPDFDocument::renderPage(size_t pageNumber, int pixelWidth, int pixelHeight) const {
    if (pageNumber == 0 || pageNumber > numberOfPages() || pixelWidth <= 0 || pixelHeight <= 0) return {};
    return document_->render(int(pageNumber - 1), QSize(pixelWidth, pixelHeight));
}

}  // namespace mv
