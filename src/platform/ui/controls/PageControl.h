#pragma once
// The page dots: one dot per page in a centred row, the current page's dot lit. A tap on the
// right of the lit dot turns one page on, a tap on its left one page back, and sends
// value-changed; the pager it stands for follows its current page.
#include "platform/ui/controls/Control.h"

namespace mv {

class UIPageControl : public UIControl {
public:
    static constexpr float kDotDiameter = 7;
    static constexpr float kDotSpacing = 16;  // centre to centre

    explicit UIPageControl(CGRect frame = CGRectZero);

    int numberOfPages() const { return numberOfPages_; }
    // Keeps the current page among the pages.
    void setNumberOfPages(int count);
    int currentPage() const { return currentPage_; }
    // Clamped to the pages (0 without any); sends nothing: value-changed reports the user's taps.
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides);

    // The centre of page i's dot, in the control's own coordinates.
    CGPoint centerOfDotAtIndex(int index) const;
    CGSize sizeForNumberOfPages(int count) const;
    CGSize sizeThatFits(CGSize size) override;
    void endTrackingWithTouch(UITouch* touch, UIEvent* event) override;
    void drawRect(CGRect rect) override;

private:
    int numberOfPages_ = 0;
    int currentPage_ = 0;
    bool hidesForSinglePage_ = false;
};

}  // namespace mv
