#pragma once
// A PDF drawing context that writes one document into memory. Coordinates are in points with
// the origin at the top left of the page.
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QBuffer;
class QPainter;
class QPdfWriter;

namespace mv {

class CGPDFContext {
public:
    // Every page gets the media box's size.
    explicit CGPDFContext(CGRect mediaBox);
    ~CGPDFContext();
    CGPDFContext(const CGPDFContext&) = delete;
    CGPDFContext& operator=(const CGPDFContext&) = delete;

    void beginPage();
    // Fills and text use the fill colour, black until set.
    void setFillColor(const CGColor& color);
    void fillRect(CGRect rect);
    // Text wrapped at word boundaries inside the rectangle, in the system font of that size.
    void drawText(const QString& text, CGRect rect, float fontSize, bool bold);
    // Ends the document and gives its bytes; the context draws nothing afterwards.
    std::vector<uint8_t> close();

private:
    CGRect mediaBox_;
    QColor fill_;
    std::unique_ptr<QByteArray> bytes_;
    std::unique_ptr<QBuffer> buffer_;
    std::unique_ptr<QPdfWriter> writer_;
    std::unique_ptr<QPainter> painter_;
};

}  // namespace mv
