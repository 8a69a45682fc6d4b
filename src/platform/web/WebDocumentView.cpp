#include "platform/web/WebDocumentView.h"

#include "platform/graphics/PDFDocument.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/view/Screen.h"
#include "platform/ui/view/Window.h"
#include "platform/ui/view/WindowHost.h"

#include <algorithm>
#include <cmath>

namespace mv {

WebDocumentView::WebDocumentView(CGRect frame, std::shared_ptr<const CGPDFDocument> document)
    : UIScrollView(frame), document_(std::move(document)) {
    setBackgroundColor(UIColor::colorWithWhite(0.5f, 1));
    setAlwaysBounceVertical(true);
    for (size_t page = 1; page <= document_->numberOfPages(); ++page) {
        auto view = std::make_shared<UIImageView>(CGRectZero);
        view->setBackgroundColor(UIColor::whiteColor());
        view->setContentMode(UIViewContentMode::ScaleToFill);
        addSubview(view);
        pages_.push_back(std::move(view));
    }
}

WebDocumentView::~WebDocumentView() = default;

// The screen's pixels per point in the window, so that a page drawn at them is as sharp as the
// window shows it: on a 200 % desktop each of the desktop window's pixels is two of the screen's.
double WebDocumentView::pixelsPerPoint() const {
    UIWindow* w = window();
    auto* host = w ? static_cast<WindowHost*>(w->hostWindow()) : nullptr;
    const double scale = host ? host->pixelsPerPoint() * host->devicePixelRatio() : 0;
    return scale > 0 ? scale : UIScreen::mainScreen().scale();
}

void WebDocumentView::didMoveToWindow() {
    UIScrollView::didMoveToWindow();
    setNeedsLayout();
}

void WebDocumentView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    const float width = bounds().size.width;
    const double scale = pixelsPerPoint();
    if (width <= 0 || (width == drawnWidth_ && scale == drawnScale_)) return;
    drawnWidth_ = width;
    drawnScale_ = scale;
    // Fitted to the width: each page as wide as the view, its height in the page's proportion.
    float y = 0;
    for (size_t i = 0; i < pages_.size(); ++i) {
        const CGSize size = document_->pageSize(i + 1);
        const float height = size.width > 0 ? std::round(width * size.height / size.width) : 0;
        const int pixelWidth = int(std::lround(width * scale)), pixelHeight = int(std::lround(height * scale));
        auto pixels = CGImage::create(document_->renderPage(i + 1, pixelWidth, pixelHeight), CGColorSpace::deviceRGB());
        pages_[i]->setImage(UIImage::imageWithCGImage(std::move(pixels), float(scale)));
        pages_[i]->setFrame(CGRectMake(0, y, width, height));
        y += height + kPageGap;
    }
    setContentSize(CGSizeMake(width, std::max(0.0f, y - kPageGap)));
}

}  // namespace mv
