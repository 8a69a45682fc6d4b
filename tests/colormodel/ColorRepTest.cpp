// Colour representations: channel counts, platform colours and the PDF swatch.
#include "colormodel/profile/CLColorRep.h"

#include <gtest/gtest.h>

#include <QColor>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace mv {
namespace {

// The array reference takes exactly four characters and the terminator, so a signature of another
// length does not compile. "Lab ", for example, needs its trailing space.
constexpr int32_t sig(const char (&s)[5]) { return int32_t(IccSignature(s)); }

TEST(CLColorRepTest, ChannelCountsFollowTheColourSpace) {
    // Seven values are set and the other nine are zero, so a space with fewer than seven channels
    // has something to cut off.
    const float values[16] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f};
    const struct {
        int32_t space;
        uint32_t samples;
    } cases[] = {{kCLColorSpaceLCh, 3}, {sig("Lab "), 3}, {sig("RGB "), 3}, {sig("CMYK"), 4},
                 {sig("GRAY"), 1},      {sig("6CLR"), 6}, {sig("what"), 0}};
    for (const auto& c : cases) {
        const auto rep = CLColorRep::initWithCoordinates(values, c.space);
        EXPECT_EQ(rep->numberOfSamples(), c.samples) << std::hex << c.space;
        EXPECT_EQ(rep->colorSpace(), c.space);
        EXPECT_FALSE(rep->profile());
        // Coordinates past the channel count must read as 0 and not carry over from the input. For
        // "CMYK" the first four values stay, while 0.5, 0.6 and 0.7 at places 4 to 6 are dropped.
        for (size_t i = 0; i < 16; ++i) EXPECT_EQ(rep->coordinates()[i], i < c.samples ? values[i] : 0.0f);
    }

    const auto lab = CLColorRep::initWithCoordinates(values, CLProfile::defaultLabProfile());
    EXPECT_EQ(lab->numberOfSamples(), 3u);
    EXPECT_EQ(lab->colorSpace(), sig("Lab "));
    EXPECT_EQ(lab->profile(), CLProfile::defaultLabProfile());
    // The typed empty pointer selects the profile overload. The result is an empty representation
    // and not null, and even the first value, 0.1, is dropped because there are no channels to
    // hold it.
    const auto none = CLColorRep::initWithCoordinates(values, std::shared_ptr<CLProfile>());
    EXPECT_EQ(none->numberOfSamples(), 0u);
    EXPECT_EQ(none->colorSpace(), 0);
    EXPECT_EQ(none->coordinates()[0], 0.0f);
}

TEST(CLColorRepTest, PlatformColoursOnlyForRGBAndCMYK) {
    const float red[] = {1, 0, 0};
    const auto device = CLColorRep::initWithCoordinates(red, sig("RGB "));
    const auto colour = device->cgColor();
    ASSERT_TRUE(colour);
    EXPECT_EQ(device->cgColor(), colour) << "made once";
    EXPECT_EQ(colour->colorSpace(), CGColorSpace::deviceRGB());
    // Three colour components are followed by an alpha of 1.
    EXPECT_EQ(colour->components(), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(device->uiColor()->qColor(), QColor(255, 0, 0));
    EXPECT_NE(device->uiColor(), device->uiColor()) << "a new object each time";

    const float ink[] = {0, 0, 0, 1};
    const auto cmyk = CLColorRep::initWithCoordinates(ink, CLProfile::defaultCMYKProfile());
    ASSERT_TRUE(cmyk->cgColor());
    EXPECT_TRUE(cmyk->cgColor()->colorSpace()->isICCBased());
    EXPECT_EQ(cmyk->cgColor()->colorSpace()->iccData(), CLProfile::defaultCMYKProfile()->profileData());
    // QColor lightness runs from 0 to 255, so 80 leaves room for a profile whose black is not
    // fully dark.
    EXPECT_LT(cmyk->uiColor()->qColor().lightness(), 80) << "full black ink is dark";

    // Lab, whether given by profile or by signature, and gray have no platform colour. Callers
    // must be ready for null from both cgColor and uiColor.
    const float lab[] = {0.5f, 0.5f, 0.5f};
    EXPECT_FALSE(CLColorRep::initWithCoordinates(lab, CLProfile::defaultLabProfile())->cgColor());
    EXPECT_FALSE(CLColorRep::initWithCoordinates(lab, sig("Lab "))->uiColor());
    EXPECT_FALSE(CLColorRep::initWithCoordinates(lab, CLProfile::defaultGrayProfile())->cgColor());
}

// Takes a place in page points, measured from the top left of a 205 by 300 page, and scales it to
// the image. In a render 410 pixels wide, x = 100 is pixel 200; in one 205 wide it is pixel 100.
// Nothing is clamped, so x must stay below 205 and y below 300.
QColor pixelAt(const QImage& page, double x, double y) {
    return page.pixelColor(int(x * page.width() / 205.0), int(y * page.height() / 300.0));
}

// Looks for one dark pixel in the rectangle, with the far edges left out. The half-point step
// equals one pixel in the 410 by 600 renders used here, so thin strokes are not stepped over; a
// larger render would need a finer step.
bool hasInk(const QImage& page, double x0, double y0, double x1, double y1) {
    for (double x = x0; x < x1; x += 0.5)
        for (double y = y0; y < y1; y += 0.5)
            if (pixelAt(page, x, y).lightness() < 128) return true;
    return false;
}
// The band in which the number is printed, just below the brand line's band of 208 to 230.
bool numberAreaIsBlank(const QImage& page) { return !hasInk(page, 12, 233, 184, 250); }

TEST(CLColorRepTest, PDFSwatchShowsTheColourAndTheNumber) {
    const float teal[] = {0.0f, 0.5f, 0.5f};
    const auto rep = CLColorRep::initWithCoordinates(teal, CLProfile::defaultRGBProfile());
    const auto document = rep->pdfDocumentWithNumber("12-3456");
    ASSERT_TRUE(document);
    EXPECT_EQ(rep->pdfDocumentWithNumber("other"), document) << "made once, whatever the number";
    EXPECT_EQ(document->numberOfPages(), 1u);
    EXPECT_NEAR(document->pageSize(1).width, 205, 0.5);
    EXPECT_NEAR(document->pageSize(1).height, 300, 0.5);

    // Twice the page size in both directions, so one point is two pixels.
    const QImage page = document->renderPage(1, 410, 600);
    const QColor expected = rep->uiColor()->qColor();
    const QColor swatch = pixelAt(page, 100, 100);
    // A difference of 2 per channel allows for rounding between the PDF's colour and the platform
    // colour.
    EXPECT_NEAR(swatch.red(), expected.red(), 2);
    EXPECT_NEAR(swatch.green(), expected.green(), 2);
    EXPECT_NEAR(swatch.blue(), expected.blue(), 2);
    // A point near the lower right corner, outside the swatch and the text, shows that the fill
    // does not cover the whole page.
    EXPECT_EQ(pixelAt(page, 195, 290), QColor(Qt::white));
    EXPECT_FALSE(numberAreaIsBlank(page));

    // Poppler reads the same file and finds the same colour.
    const auto dir = std::filesystem::temp_directory_path() / ("swatch-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        // The inner block closes the stream, so the whole file is on disk before the external
        // program reads it.
        std::ofstream out(dir / "swatch.pdf", std::ios::binary);
        out.write(reinterpret_cast<const char*>(document->data().data()), std::streamsize(document->data().size()));
    }
    // At 72 dots per inch one pixel is one point, which pixelAt handles by scaling. The option
    // -singlefile gives the plain name page.png without a page number, and the quotes keep a path
    // with spaces together.
    const std::string command = "pdftoppm -png -r 72 -singlefile '" + (dir / "swatch.pdf").string() + "' '" +
                                (dir / "page").string() + "' 2>/dev/null";
    // The status is also non-zero when pdftoppm is not installed, so this test needs Poppler's
    // command-line tools.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const QImage poppler(QString::fromStdString((dir / "page.png").string()));
    // The image has already been loaded into memory, so the folder can go before the checks that
    // might end the test early.
    std::filesystem::remove_all(dir);
    ASSERT_FALSE(poppler.isNull());
    const QColor popplerSwatch = pixelAt(poppler, 100, 100);
    EXPECT_NEAR(popplerSwatch.red(), expected.red(), 2);
    EXPECT_NEAR(popplerSwatch.green(), expected.green(), 2);
    EXPECT_NEAR(popplerSwatch.blue(), expected.blue(), 2);

    // Without a number only the brand line is drawn; without a platform colour the area stays white.
    const float lab[] = {0.5f, 0.5f, 0.5f};
    // A Lab representation has no platform colour, so this one document covers both the missing
    // colour and the missing number.
    const auto labRep = CLColorRep::initWithCoordinates(lab, CLProfile::defaultLabProfile());
    const QImage plain = labRep->pdfDocumentWithNumber(std::nullopt)->renderPage(1, 410, 600);
    EXPECT_TRUE(numberAreaIsBlank(plain));
    EXPECT_EQ(pixelAt(plain, 100, 100), QColor(Qt::white));
    EXPECT_TRUE(hasInk(plain, 12, 208, 184, 230)) << "the brand line is there";
}

}  // namespace
}  // namespace mv
