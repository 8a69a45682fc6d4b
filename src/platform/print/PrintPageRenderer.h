#pragma once
// A page renderer: the printing system asks it for its pages and has it draw each one as a
// header, the content and a footer, in points, with the page's context current
// (UIGraphicsGetCurrentContext).
#include "platform/graphics/Geometry.h"

namespace mv {

class UIPrintPageRenderer {
public:
    virtual ~UIPrintPageRenderer() = default;

    float headerHeight() const { return headerHeight_; }
    void setHeaderHeight(float height) { headerHeight_ = height; }
    float footerHeight() const { return footerHeight_; }
    void setFooterHeight(float height) { footerHeight_ = height; }

    // The sheet and the part of it a printer can mark, in points; set while a job prints.
    CGRect paperRect() const { return paperRect_; }
    CGRect printableRect() const { return printableRect_; }
    void setPaperRect(CGRect paper, CGRect printable) {
        paperRect_ = paper;
        printableRect_ = printable;
    }

    virtual int numberOfPages() { return 0; }
    // Splits `printableRect` into the header at its top, the footer at its bottom and the content
    // between them, and calls the three draws below in that order.
    virtual void drawPageAtIndex(int index, CGRect printableRect);
    virtual void drawHeaderForPageAtIndex(int /*index*/, CGRect /*headerRect*/) {}
    virtual void drawContentForPageAtIndex(int /*index*/, CGRect /*contentRect*/) {}
    virtual void drawFooterForPageAtIndex(int /*index*/, CGRect /*footerRect*/) {}

private:
    float headerHeight_ = 0, footerHeight_ = 0;
    CGRect paperRect_{}, printableRect_{};
};

}  // namespace mv
