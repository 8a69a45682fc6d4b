/*
 * Draws a small PDF in memory and checks that UIPDF measures it and turns it into an image, and
 * that UIPDFView fits and shows it. The bytes go from twoColourPage into a UIPDF, which a view
 * then takes, and the colours of the page's halves tell whether it came out upright. Bytes that
 * are no PDF and a name that is not found are covered as well.
 */
#include "shell/PDFView.h"
#include "platform/graphics/PDFContext.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

// A one-page document of 200 x 400 points: red top half, blue bottom half.
std::vector<uint8_t> twoColourPage() {
    // Drawing coordinates start at the top here, so the rectangle at y 0 is the upper half.
    CGPDFContext pdf(CGRectMake(0, 0, 200, 400));
    pdf.beginPage();
    pdf.setFillColor(*CGColor::rgb(1, 0, 0, 1));
    pdf.fillRect(CGRectMake(0, 0, 200, 200));
    pdf.setFillColor(*CGColor::rgb(0, 0, 1, 1));
    pdf.fillRect(CGRectMake(0, 200, 200, 200));
    return pdf.close();
}

TEST(PDFView, MeasuresFitsAndDrawsTheFirstPageUpright) {
    auto bytes = twoColourPage();
    auto pdf = std::make_shared<UIPDF>(bytes);
    EXPECT_EQ(pdf->numberOfPages(), 1u);
    EXPECT_EQ(pdf->size(), CGSizeMake(200, 400));
    auto view = UIPDFView::viewWithPDF(pdf);
    EXPECT_EQ(view->frame().size, CGSizeZero);  // sizeToFit from a zero size
    // The smaller factor wins: 100/200 is 0.5 and 100/400 is 0.25, so the page becomes 50 x 100.
    EXPECT_EQ(view->sizeThatFits(CGSizeMake(100, 100)), CGSizeMake(50, 100));
    auto image = pdf->imageOfSize(CGSizeMake(100, 200));
    ASSERT_TRUE(image);
    const QImage& pixels = image->CGImageRef()->qImage();
    // The image has two pixels per point, 200 x 400 for 100 x 200 points, so rows 100 and 300 are
    // the middles of the halves.
    EXPECT_TRUE(test::near(QColor::fromRgba(pixels.pixel(100, 100)), Qt::red, 8));
    EXPECT_TRUE(test::near(QColor::fromRgba(pixels.pixel(100, 300)), Qt::blue, 8));
}

TEST(PDFView, WithoutADocumentNothingIsDrawn) {
    const uint8_t junk[] = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'd', 'f'};
    UIPDF bad{std::span<const uint8_t>(junk)};
    EXPECT_EQ(bad.numberOfPages(), 0u);
    EXPECT_EQ(bad.size(), CGSizeZero);
    EXPECT_EQ(bad.imageOfSize(CGSizeMake(10, 10)), nullptr);
    // A missing file still gives an object, so callers ask hasDocument rather than test for null.
    EXPECT_FALSE(UIPDF::pdfWithName("NoSuchCover.pdf")->hasDocument());
}

TEST(PDFView, SettingTheSamePdfDoesNotRedraw) {
    auto view = std::make_shared<UIPDFView>(CGRectMake(0, 0, 50, 100));
    auto pdf = std::make_shared<UIPDF>(twoColourPage());
    view->setPdf(pdf);
    // Rendering clears the display flag, so that a later request to redraw can be seen.
    test::renderView(*view);
    EXPECT_FALSE(view->layer()->needsDisplay());
    view->setPdf(pdf);
    EXPECT_FALSE(view->layer()->needsDisplay());
    // Same content but another object: the view compares identity, not bytes, and so redraws.
    view->setPdf(std::make_shared<UIPDF>(twoColourPage()));
    EXPECT_TRUE(view->layer()->needsDisplay());
    QImage shown = test::renderView(*view, 1);
    EXPECT_TRUE(test::near(test::pixelAt(shown, {25, 25}, 1), Qt::red, 8));
}

}  // namespace
}  // namespace mv
