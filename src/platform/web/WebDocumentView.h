#pragma once
// A PDF document as the web view shows one: its pages one under the other, each as wide as the
// view, scrolled up and down. The pages are drawn by the program itself, at the pixels the window
// shows, so nothing else (no page pictures beside them, no engine window) stands over the view.
#include "platform/ui/scroll/ScrollView.h"

#include <memory>
#include <vector>

namespace mv {

class CGPDFDocument;
class UIImageView;

class WebDocumentView : public UIScrollView {
public:
    // Points between two pages.
    static constexpr float kPageGap = 6;

    WebDocumentView(CGRect frame, std::shared_ptr<const CGPDFDocument> document);
    ~WebDocumentView() override;

    void layoutSubviews() override;
    // Drawn again at the pixels of the window it joins.
    void didMoveToWindow() override;

private:
    double pixelsPerPoint() const;

    std::shared_ptr<const CGPDFDocument> document_;
    std::vector<std::shared_ptr<UIImageView>> pages_;  // first page first
    // The width and pixels per point the pages were last drawn for.
    float drawnWidth_ = 0;
    double drawnScale_ = 0;
};

}  // namespace mv
