#include "workspace/MVUserPalettePrintPageRenderer.h"
#include "workspace/MVUserPalettePrinting.h"

#include "colormodel/CLColor.h"
#include "devicelink/MVServer.h"
#include "platform/foundation/LocaleFormat.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/Context.h"
#include "platform/print/PrintInteractionController.h"
#include "platform/ui/alerts/AlertPanel.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/files/SaveFilePanel.h"
#include "platform/ui/view/Window.h"
#include "DesktopDocumentsFolder.h"
#include "ProgramOutput.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace mv {
namespace {

using test::near;
using test::programOutput;

CLColorRef guideColour(unsigned position) { return CLLibrary::veltoraFandecks().at(0)->colorInBookOrderAtIndex(position); }

std::shared_ptr<CLUserColor> entryWith(const CLColorRef& colour) {
    auto entry = std::make_shared<CLUserColor>();
    entry->setColor(colour);
    return entry;
}

class PrintPageTest : public ::testing::Test {
protected:
    // Prints the palette's page to a PDF and rasterises it at 144 dpi (two pixels a point).
    QImage printed(const CLUserLibrary::Ref& palette, std::string* text = nullptr) {
        auto& controller = UIPrintInteractionController::sharedPrintController();
        controller.setPrintPageRenderer(std::make_shared<MVUserPalettePrintPageRenderer>(palette));
        std::filesystem::path pdf = documentsDirectory() / "palette.pdf";
        Error error;
        EXPECT_TRUE(controller.printToPDF(pdf, &error)) << error;
        std::filesystem::path png = documentsDirectory() / "palette";
        programOutput("pdftoppm -r 144 -png -singlefile '" + pdf.string() + "' '" + png.string() + "'");
        if (text) *text = programOutput("pdftotext -layout '" + pdf.string() + "' -");
        return QImage(QString::fromStdString(png.string() + ".png"));
    }
    // Letter with half-inch margins, 57 points of header and 76 of footer: the content is
    // (36, 93, 540, 587); the strip is scaled to its height and centred across it.
    static constexpr float kScale = 587.f / 235.f;
    static constexpr float kStripX = 252, kStripY = 93;  // (36 + (540 - 43 s) / 2) rounded down
    static QColor pagePixel(const QImage& page, float x, float y) {
        return page.pixelColor(int((kStripX + x * kScale) * 2), int((kStripY + y * kScale) * 2));
    }
    static float slotCentre(int slot) { return 9 + 41.4f * float(slot) + (41.4f - 16) / 2; }
};

TEST_F(PrintPageTest, TwoColoursFillTheFirstSlotsAndTheNameHeaderAndFooterArePrinted) {
    auto palette = CLUserLibrary::create();
    palette->setName("Garden Wall");
    CLColorRef first = guideColour(3), second = guideColour(40);
    palette->addUserColor(entryWith(first));
    palette->addUserColor(entryWith(second));
    std::string text;
    const Date before = Date::now();
    QImage page = printed(palette, &text);
    const Date after = Date::now();
    ASSERT_FALSE(page.isNull());
    ASSERT_EQ(page.width(), 612 * 2);

    auto sRGB = [](const CLColorRef& c) { return QColor(c->veltorasRGBRed(), c->veltorasRGBGreen(), c->veltorasRGBBlue()); };
    EXPECT_TRUE(near(pagePixel(page, 21.5f, slotCentre(0)), sRGB(first), 2)) << pagePixel(page, 21.5f, slotCentre(0)).name().toStdString();
    EXPECT_TRUE(near(pagePixel(page, 21.5f, slotCentre(1)), sRGB(second), 2));
    for (int slot = 2; slot < 5; ++slot) EXPECT_TRUE(near(pagePixel(page, 21.5f, slotCentre(slot)), Qt::white, 2)) << slot;
    // Centred across the content: as much white paper left of the strip as right of it.
    EXPECT_TRUE(near(page.pixelColor(int(kStripX * 2) - 4, int((kStripY + 30) * 2)), Qt::white, 2));
    EXPECT_TRUE(near(pagePixel(page, 21.5f, slotCentre(0)), sRGB(first), 2));
    const float right = kStripX + 43 * kScale;
    EXPECT_NEAR(kStripX - 36, 576 - right, 1.0);

    EXPECT_NE(text.find("GARDEN WALL"), std::string::npos) << text;
    EXPECT_NE(text.find("Printed from myVELTORA"), std::string::npos);
    EXPECT_NE(text.find("Printed colours are approximations"), std::string::npos);
    EXPECT_NE(text.find(first->veltoraNumber), std::string::npos);
    // Under each patch the mark, the number and the name; one more mark in the strip's top band.
    ASSERT_FALSE(first->veltoraName.empty());
    ASSERT_FALSE(second->veltoraName.empty());
    EXPECT_NE(text.find(second->veltoraNumber), std::string::npos);
    EXPECT_NE(text.find(first->veltoraName), std::string::npos);
    EXPECT_NE(text.find(second->veltoraName), std::string::npos);
    size_t marks = 0;
    for (size_t at = text.find("VELTORA\u00AE"); at != std::string::npos; at = text.find("VELTORA\u00AE", at + 1)) ++marks;
    EXPECT_EQ(marks, 3u) << text;
    // The header dates the page when it was printed: some second from before the print to after
    // it (a loaded machine takes more than one).
    bool dated = false;
    for (double second = std::floor(before.secondsSinceReferenceDate); second <= after.secondsSinceReferenceDate; ++second)
        dated = dated || text.find(shortDateTimeString(Date{second})) != std::string::npos;
    EXPECT_TRUE(dated) << shortDateTimeString(before) << " to " << shortDateTimeString(after) << " in " << text;
}

TEST_F(PrintPageTest, AnEntryWhoseColourCannotBeFoundPrintsAnOutlinedWhitePatch) {
    auto palette = CLUserLibrary::create();
    palette->addUserColor(std::make_shared<CLUserColor>());  // refers to no colour
    QImage page = printed(palette);
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(near(pagePixel(page, 21.5f, slotCentre(0)), Qt::white, 2)) << pagePixel(page, 21.5f, slotCentre(0)).name().toStdString();
    // Its outline along the patch's lower edge (y 35 of the strip) is grey: neither ink nor paper.
    int darkest = 255;
    for (float y = 34; y < 35.9f; y += 0.1f) darkest = std::min(darkest, pagePixel(page, 21.5f, y).lightness());
    EXPECT_GT(darkest, 100);
    EXPECT_LT(darkest, 240);
}

struct Scaled {
    CGSize content;
    float scale;
};

TEST_F(PrintPageTest, TheStripScalesToTheContentAndKeepsItsOutlineHalfAPointWide) {
    for (Scaled c : {Scaled{{43, 235}, 1}, Scaled{{430, 2350}, 10}, Scaled{{86, 1000}, 2}, Scaled{{1000, 470}, 2}}) {
        EXPECT_FLOAT_EQ(MVUserPalettePrintPageRenderer::scaleFactorForSize(c.content), c.scale);
        CGSize fitted = MVUserPalettePrintPageRenderer::sizeForFandeckpageToFitSize(c.content);
        EXPECT_FLOAT_EQ(fitted.width, 43 * c.scale);
        EXPECT_FLOAT_EQ(fitted.height, 235 * c.scale);
    }
    // At scale 10 a light grey outline, half a point on paper: one pixel wide at two pixels a
    // point, never five points.
    auto palette = CLUserLibrary::create();
    MVUserPalettePrintPageRenderer renderer(palette);
    QImage image(440 * 2, 2360 * 2, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    {
        QPainter painter(&image);
        painter.scale(2, 2);
        CGContext context(painter, CGRectMake(0, 0, 440, 2360), 2);
        UIGraphicsPushContext(context);
        renderer.drawContentForPageAtIndex(0, CGRectMake(5, 5, 430, 2350));
        UIGraphicsPopContext();
    }
    int grey = 0;
    for (int x = 0; x < 40; ++x) {
        QColor c = image.pixelColor(x, 1200 * 2);
        if (c != QColor(Qt::blue) && c != QColor(Qt::white)) ++grey;
    }
    EXPECT_GE(grey, 1);
    EXPECT_LE(grey, 2);
}

// Without a printer Print offers the PDF, saved where the user says (the save panel here, with
// no file-chooser portal), and the server runs again when the user is done.
TEST(PrintActionTest, WithoutAPrinterThePaletteIsSavedAsAPDFWhereTheUserSays) {
    setenv("CUPS_SERVER", "127.0.0.1:1", 1);  // a CUPS that knows no printer
    test::DesktopDocumentsFolder documents;
    auto window = std::make_shared<UIWindow>();
    window->setRootViewController(std::make_shared<UIViewController>());
    window->makeKeyAndVisible();
    auto server = std::make_shared<MVServer>(std::vector<std::string>{});
    MVServer::setMainServer(server);
    server->run();
    auto palette = CLUserLibrary::create();
    palette->setName("Spring");
    printUserPalette(palette);
    EXPECT_FALSE(server->serverSocket());
    auto panels = AlertPanel::visiblePanels();
    ASSERT_EQ(panels.size(), 1u);
    ASSERT_EQ(panels[0]->numberOfButtons(), 2);
    EXPECT_EQ(panels[0]->buttonTitleAtIndex(1), "Save as PDF");
    panels[0]->pressButtonAtIndex(1);
    SaveFilePanel* panel = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (panel = dynamic_cast<SaveFilePanel*>(window->rootViewController()->modalViewController())); },
                                10000))
        << "waited for the save panel";
    panel->view();
    EXPECT_EQ(panel->nameField()->text(), "Spring.pdf");
    EXPECT_FALSE(server->serverSocket());
    panel->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->serverSocket() != nullptr; }, 10000)) << "waited for the server";
    EXPECT_TRUE(std::filesystem::exists(documents.path() / "Spring.pdf"));
    server->stop();
    MVServer::setMainServer(nullptr);
}

}  // namespace
}  // namespace mv
