#pragma once
// Reading PDF documents is the module "pdf" (platform/foundation/Module.h): its renderer and
// the libraries under it are loaded with the first document read, not at start-up.
#include <QImage>
#include <QSizeF>

#include <cstdint>
#include <memory>
#include <span>

namespace mv {

// An open document's pages, numbered from 0.
class PdfPages {
public:
    virtual ~PdfPages() = default;
    virtual int pageCount() const = 0;
    virtual QSizeF pagePointSize(int page) const = 0;
    virtual QImage render(int page, QSize pixels) const = 0;
};

class PdfModule {
public:
    // Null when the bytes are not a PDF the renderer can open, or hold no page.
    virtual std::unique_ptr<PdfPages> open(std::span<const uint8_t> bytes) = 0;

protected:
    ~PdfModule() = default;
};

}  // namespace mv
