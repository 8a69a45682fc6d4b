#pragma once
// A view that shows the first page of a PDF document.
#include "platform/graphics/UIPDF.h"
#include "platform/ui/view/View.h"

#include <filesystem>
#include <memory>
#include <string>

namespace mv {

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
