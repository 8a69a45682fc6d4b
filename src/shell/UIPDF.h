#pragma once
// A PDF document of which the first page is measured and drawn, and a view that shows one.
#include "platform/graphics/PDFDocument.h"
#include "platform/ui/View.h"

#include <filesystem>
#include <memory>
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

class UIPDFView : public UIView {
public:
    // Not opaque, no background, redrawn when its bounds change.
    explicit UIPDFView(CGRect frame);
    // A plain view of zero size showing the pdf, sized to fit (still zero until framed).
    static std::shared_ptr<UIPDFView> viewWithPDF(std::shared_ptr<UIPDF> pdf);
    ~UIPDFView() override;

    const std::shared_ptr<UIPDF>& pdf() const { return pdf_; }
    void setPdf(std::shared_ptr<UIPDF> pdf);
    void drawRect(CGRect rect) override;
    // The page scaled to fit inside the offered size, its aspect ratio kept.
    CGSize sizeThatFits(CGSize size) override;

private:
    struct Plain {};
    UIPDFView(Plain) : UIView(CGRectZero) {}
    std::shared_ptr<UIPDF> pdf_;
};

}  // namespace mv
