// A document's pages on a 200 % desktop: this whole process runs at two of the screen's pixels a
// unit of the desktop (Qt reads the factor as the application starts), as the desktop window of a
// user with such a screen does.
#include "platform/graphics/PDFContext.h"
#include "platform/graphics/PDFDocument.h"
#include "platform/ui/view/Window.h"
#include "platform/ui/view/WindowHost.h"
#include "platform/web/WebDocumentView.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace mv {
namespace {

[[maybe_unused]] const bool twoPixelsAUnit = qputenv("QT_SCALE_FACTOR", "2");

// One page as wide as the view, with a checker of half-point squares at (20, 20)-(40, 40): at one
// unit a point in the desktop window, one of the screen's pixels each.
std::vector<uint8_t> checkerPage() {
    CGPDFContext pdf(CGRectMake(0, 0, 320, 200));
    pdf.beginPage();
    for (int y = 0; y < 40; ++y)
        for (int x = y % 2; x < 40; x += 2) pdf.fillRect(CGRectMake(20 + float(x) / 2, 20 + float(y) / 2, 0.5f, 0.5f));
    return pdf.close();
}

TEST(DocumentPage, OnADesktopOfTwoPixelsAUnitThePageHasTheScreensPixels) {
    UIWindow window;
    auto* host = static_cast<WindowHost*>(window.hostWindow());
    ASSERT_EQ(host->devicePixelRatio(), 2);
    host->resize(320, 460);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->width() == 320; }, 5000));
    ASSERT_EQ(host->pixelsPerPoint(), 1);
    const CGRect shown = WindowHost::shownBounds(window);
    auto document = CGPDFDocument::createWithData(checkerPage());
    ASSERT_TRUE(document);
    auto view = std::make_shared<WebDocumentView>(shown, document);
    window.addSubview(view);

    // Drawn as the desktop window draws its frames: in its units, on the screen's pixels.
    QImage screen(host->size() * 2, QImage::Format_ARGB32_Premultiplied);
    screen.setDevicePixelRatio(2);
    {
        QPainter painter(&screen);
        painter.translate(-shown.origin.x, -shown.origin.y);
        window.render(painter);
    }
    // Each pixel of the checker black or white in turn, none a blur of the two.
    int off = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            off += std::abs(QColor::fromRgba(screen.pixel(40 + x, 40 + y)).lightness() - ((x + y) % 2 ? 255 : 0)) > 32;
    EXPECT_EQ(off, 0) << "of the 1600 pixels of the checker";
}

}  // namespace
}  // namespace mv
