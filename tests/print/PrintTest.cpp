#include "platform/print/PrintInteractionController.h"

#include "platform/foundation/Paths.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/PDFDocument.h"
#include "platform/ui/alerts/AlertPanel.h"
#include "platform/ui/view/Window.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace mv {
namespace {

// Fills the three parts of its one page in three colours and notes where it was asked to draw.
class ThreePartRenderer : public UIPrintPageRenderer {
public:
    ThreePartRenderer() {
        setHeaderHeight(57);
        setFooterHeight(76);
    }
    int numberOfPages() override { return 1; }
    void drawHeaderForPageAtIndex(int, CGRect r) override { fill(r, Qt::red); }
    void drawContentForPageAtIndex(int, CGRect r) override { fill(r, Qt::green); }
    void drawFooterForPageAtIndex(int, CGRect r) override { fill(r, Qt::blue); }
    std::vector<CGRect> rects;

private:
    void fill(CGRect r, QColor color) {
        rects.push_back(r);
        CGContext* context = UIGraphicsGetCurrentContext();
        ASSERT_NE(context, nullptr);
        context->setFillColor(color);
        context->fillRect(r);
    }
};

std::vector<float> values(CGRect r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }

class PrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        controller.setPrintPageRenderer(renderer);
        auto info = UIPrintInfo::printInfo();
        info->setJobName("Spring/Summer");
        controller.setPrintInfo(info);
    }
    UIPrintInteractionController& controller = UIPrintInteractionController::sharedPrintController();
    std::shared_ptr<ThreePartRenderer> renderer = std::make_shared<ThreePartRenderer>();
};

TEST_F(PrintTest, APrintedPDFHasOnePageWithTheRenderersThreeParts) {
    std::filesystem::path path = documentsDirectory() / "page.pdf";
    Error error;
    ASSERT_TRUE(controller.printToPDF(path, &error)) << error;

    // Letter with half-inch margins: the header at the top of the printable area, the footer at
    // its bottom, the content between.
    EXPECT_EQ(values(renderer->paperRect()), (std::vector<float>{0, 0, 612, 792}));
    ASSERT_EQ(renderer->rects.size(), 3u);
    EXPECT_EQ(values(renderer->rects[0]), (std::vector<float>{36, 36, 540, 57}));
    EXPECT_EQ(values(renderer->rects[1]), (std::vector<float>{36, 93, 540, 587}));
    EXPECT_EQ(values(renderer->rects[2]), (std::vector<float>{36, 680, 540, 76}));

    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto pdf = CGPDFDocument::createWithData(bytes);
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->numberOfPages(), 1u);
    QImage page = pdf->renderPage(1, 612, 792);  // a pixel per point
    struct Probe {
        int x, y;
        QColor colour;
    } probes[] = {{300, 60, Qt::red}, {300, 400, Qt::green}, {300, 720, Qt::blue}, {10, 10, Qt::white}, {300, 770, Qt::white}};
    for (const Probe& p : probes) {
        // Paper that nothing was drawn on comes out transparent: white on a sheet.
        QColor got = page.pixelColor(p.x, p.y);
        if (got.alpha() == 0) got = Qt::white;
        EXPECT_LE(std::abs(got.red() - p.colour.red()) + std::abs(got.green() - p.colour.green()) +
                      std::abs(got.blue() - p.colour.blue()), 12)
            << p.x << "," << p.y << " is " << got.name().toStdString();
    }
    EXPECT_FALSE(std::filesystem::exists(documentsDirectory() / "page.pdf.part"));
}

TEST_F(PrintTest, ARendererWithoutPagesPrintsNothing) {
    class Empty : public UIPrintPageRenderer {};
    controller.setPrintPageRenderer(std::make_shared<Empty>());
    std::filesystem::path path = documentsDirectory() / "none.pdf";
    Error error;
    EXPECT_FALSE(controller.printToPDF(path, &error));
    EXPECT_EQ(error.domain, kUIPrintErrorDomain);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(documentsDirectory() / "none.pdf.part"));
}

TEST_F(PrintTest, WithoutACupsServerPrintingIsNotAvailable) {
    setenv("CUPS_SERVER", (dataRootDirectory() / "no-cups.sock").c_str(), 1);
    EXPECT_FALSE(UIPrintInteractionController::isPrintingAvailable());
    Error error;
    EXPECT_FALSE(controller.printToDefaultPrinter(&error));
    EXPECT_EQ(error.localizedDescription(), "Printing is not available on this device.");
}

// The sheet's "Save as PDF" writes the job under its name in Documents, cleaned of "/".
TEST_F(PrintTest, TheSheetSavesThePagesAsAPDFInDocuments) {
    setenv("CUPS_SERVER", (dataRootDirectory() / "no-cups.sock").c_str(), 1);
    UIWindow window;
    window.makeKeyAndVisible();
    std::vector<bool> completions;
    ASSERT_TRUE(controller.presentAnimated(true, [&](UIPrintInteractionController&, bool completed,
                                                      const std::optional<Error>& error) {
        completions.push_back(completed);
        EXPECT_FALSE(error.has_value());
    }));
    auto panels = AlertPanel::visiblePanels();
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0]->buttonTitleAtIndex(1), "Save as PDF");
    panels[0]->pressButtonAtIndex(1);
    EXPECT_EQ(completions, std::vector<bool>{true});
    EXPECT_TRUE(std::filesystem::exists(documentsDirectory() / "SpringSummer.pdf"));
}

}  // namespace
}  // namespace mv
