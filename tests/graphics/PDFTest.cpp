/*
 * Writes small PDF documents in memory and reads them back, both with the document class and with
 * the external tool pdftoppm. A shared helper makes the page whose size, colours and text the
 * first two tests look for. The others cover input that is no PDF and a document closed without a
 * page.
 */
#include "platform/graphics/PDFContext.h"
#include "platform/graphics/PDFDocument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace mv {
namespace {

// Returns the bytes of one 100 by 150 page, with green over its top 50 units and a black label
// below in the rectangle from y 60 to 90.
std::vector<uint8_t> onePage() {
    CGPDFContext pdf(CGRectMake(0, 0, 100, 150));
    pdf.beginPage();
    const float green[] = {0, 1, 0, 1};
    pdf.setFillColor(*CGColor::create(CGColorSpace::deviceRGB(), green));
    pdf.fillRect(CGRectMake(0, 0, 100, 50));
    const float black[] = {0, 0, 0, 1};
    pdf.setFillColor(*CGColor::create(CGColorSpace::deviceRGB(), black));
    pdf.drawText("Label", CGRectMake(5, 60, 90, 30), 20, true);
    return pdf.close();
}

TEST(PDF, WrittenPageReadsBackWithItsSizeAndColours) {
    const auto doc = CGPDFDocument::createWithData(onePage());
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->numberOfPages(), 1u);
    EXPECT_FLOAT_EQ(doc->pageSize(1).width, 100);
    EXPECT_FLOAT_EQ(doc->pageSize(1).height, 150);
    // Pages count from 1, so page 2 doesn't exist here and gives a zero size.
    EXPECT_EQ(doc->pageSize(2).width, 0);

    const QImage page = doc->renderPage(1, 100, 150);
    EXPECT_EQ(page.pixel(50, 20) & 0xFFFFFF, 0x00FF00u);  // origin at the top left
    bool inked = false;  // the text left dark pixels in its rectangle
    for (int y = 60; y < 90; ++y)
        for (int x = 5; x < 95; ++x) inked = inked || qGray(page.pixel(x, y)) < 64;
    EXPECT_TRUE(inked);
    EXPECT_TRUE(doc->renderPage(2, 10, 10).isNull());
}

TEST(PDF, OtherReadersOpenTheDocument) {
    const auto bytes = onePage();
    const auto dir = std::filesystem::path(std::getenv("MYVELTORA_HOME"));
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // command reads it.
    std::ofstream(dir / "page.pdf", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    // At 72 dots per inch a PDF unit becomes one pixel, hence 100 by 150. With -singlefile the
    // output is page.ppm, without a page number in its name.
    const std::string command = "pdftoppm -r 72 -singlefile '" + (dir / "page.pdf").string() + "' '" +
                                (dir / "page").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    QImage rendered((dir / "page.ppm").c_str());
    ASSERT_FALSE(rendered.isNull());
    EXPECT_EQ(rendered.size(), QSize(100, 150));
    EXPECT_EQ(rendered.pixel(50, 20) & 0xFFFFFF, 0x00FF00u);
}

TEST(PDF, BytesThatAreNoPdfGiveNoDocument) {
    EXPECT_FALSE(CGPDFDocument::createWithData({}));
    // A proper header alone must not be enough.
    const std::string text = "%PDF-1.4 but nothing else";
    EXPECT_FALSE(CGPDFDocument::createWithData(
        std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

TEST(PDF, EmptyDocumentStillHasOnePage) {
    // No beginPage is called, yet closing must still yield a readable document with one page.
    CGPDFContext pdf(CGRectMake(0, 0, 20, 20));
    const auto doc = CGPDFDocument::createWithData(pdf.close());
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->numberOfPages(), 1u);
}

}  // namespace
}  // namespace mv
