// The module "pdf": documents read with Qt PDF.
#include "platform/foundation/Module.h"
#include "platform/graphics/PdfPages.h"

#include <QBuffer>
#include <QPdfDocument>

namespace mv {
namespace {

// The document reads through buffer_ and buffer_ reads bytes_, so the members stand in that order:
// they are built from the bytes up, and destroyed with the document first, while its source still
// exists.
class QtPdfPages final : public PdfPages {
public:
    // Copies the span, so the caller's bytes need not outlive the constructor.
    explicit QtPdfPages(std::span<const uint8_t> bytes)
        : bytes_(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), buffer_(&bytes_) {
        // The document reads from the device, so it must be open before load().
        buffer_.open(QIODevice::ReadOnly);
        document_.load(&buffer_);
    }
    bool ready() const { return document_.status() == QPdfDocument::Status::Ready && document_.pageCount() > 0; }

    int pageCount() const override { return document_.pageCount(); }
    QSizeF pagePointSize(int page) const override { return document_.pagePointSize(page); }
    QImage render(int page, QSize pixels) const override {
        // Rendering does not change the document, but Qt PDF's call is not marked const.
        return const_cast<QPdfDocument&>(document_).render(page, pixels);
    }

private:
    QByteArray bytes_;
    QBuffer buffer_;
    QPdfDocument document_;
};

class QtPdfModule final : public PdfModule {
public:
    // Bytes that do not load, or a document without pages, give null; a caller that gets an object
    // has at least one page.
    std::unique_ptr<PdfPages> open(std::span<const uint8_t> bytes) override {
        auto pages = std::make_unique<QtPdfPages>(bytes);
        if (!pages->ready()) return nullptr;
        return pages;
    }
};

}  // namespace
}  // namespace mv

MV_MODULE_INTERFACE(mv::PdfModule, mv::QtPdfModule)
