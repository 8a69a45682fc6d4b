/*
 * Draws into a PDF held in memory through a chain: the painter draws on the writer, the writer
 * feeds the buffer, and the buffer fills the byte array. The first beginPage() creates the
 * painter, so drawing before it does nothing. close() takes the chain down from the painter's end,
 * and without a writer later calls to beginPage() do nothing either.
 */
#include "platform/graphics/PDFContext.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QPainter>
#include <QPdfWriter>

namespace mv {

CGPDFContext::CGPDFContext(CGRect mediaBox)
    : mediaBox_(mediaBox), fill_(Qt::black), bytes_(std::make_unique<QByteArray>()),
      buffer_(std::make_unique<QBuffer>(bytes_.get())) {
    buffer_->open(QIODevice::WriteOnly);
    writer_ = std::make_unique<QPdfWriter>(buffer_.get());
    // One unit of the painter is one point.
    writer_->setResolution(72);
    writer_->setPageSize(QPageSize(QSizeF(mediaBox.size.width, mediaBox.size.height), QPageSize::Point));
    writer_->setPageMargins(QMarginsF(0, 0, 0, 0));
}

CGPDFContext::~CGPDFContext() {
    if (painter_) painter_->end();
}

void CGPDFContext::beginPage() {
    if (!writer_) return;
    if (!painter_) {
        // Starting the painter already opens the first page; calling newPage() here too would
        // leave a blank page in front.
        painter_ = std::make_unique<QPainter>(writer_.get());
    } else {
        writer_->newPage();
    }
}

void CGPDFContext::setFillColor(const CGColor& color) { fill_ = color.qColor(); }

void CGPDFContext::fillRect(CGRect rect) {
    if (!painter_) return;
    painter_->fillRect(QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height), fill_);
}

void CGPDFContext::drawText(const QString& text, CGRect rect, float fontSize, bool bold) {
    if (!painter_) return;
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setBold(bold);
    // At 72 dots per inch a pixel is a point; sizes round to the nearest whole one, 11.5 to 12.
    font.setPixelSize(int(fontSize + 0.5f));
    painter_->setFont(font);
    painter_->setPen(fill_);
    painter_->drawText(QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
}

std::vector<uint8_t> CGPDFContext::close() {
    if (!writer_) return {};
    // A document without pages still needs its one empty page to be a valid file.
    if (!painter_) painter_ = std::make_unique<QPainter>(writer_.get());
    // Ending the painter completes the document, so the bytes are read only after this.
    painter_->end();
    painter_.reset();
    writer_.reset();
    buffer_->close();
    return std::vector<uint8_t>(bytes_->begin(), bytes_->end());
}

}  // namespace mv
