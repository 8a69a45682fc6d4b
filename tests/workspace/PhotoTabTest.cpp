// The photo tab in the insert container, played with taps through the window: the source sheet,
// the picker over a Pictures folder of the test's own, conversion, storage and extraction.
#include "workspace/ImageChooserViewController.h"

#include "PhotoFixtures.h"
#include "TaggedPhotos.h"
#include "UITestSupport.h"
#include "browsing/MVFullScreenLibraryViewController.h"
#include "browsing/UserPaletteSource.h"
#include "colormodel/ImageColorExtraction.h"
#include "colormodel/CLColor.h"
#include "colormodel/palettes/CLUserColor.h"
#include "colormodel/profile/CLProfile.h"
#include "devicelink/MVServer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/ImageExtraction.h"
#include "platform/media/CameraCapture.h"
#include "platform/media/PhotoAlbum.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/view/Application.h"
#include "shell/FourCharacterTag.h"
#include "shell/MVInsertController.h"

#include <QImageReader>
#include <QTest>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <fstream>

namespace mv {
namespace {

namespace fs = std::filesystem;
using test::TouchInjector;

// The palette strip as the container's insert controller: the current palette, and when (on the
// process clock) it was asked to show the palette's entries again.
class Strip : public UIViewController, public MVUserPaletteSource {
public:
    CLUserLibrary::Ref palette;
    std::vector<double> reloads;
    CLUserLibrary::Ref userPalette() override { return palette; }
    void reloadCurrentColorListView() override { reloads.push_back(Clock::current().now().secondsSinceReferenceDate); }
};

double now() { return Clock::current().now().secondsSinceReferenceDate; }

class PhotoTab : public test::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        pictures = test::makePicturesFolder();
        ASSERT_TRUE(test::fivePatchPicture(640, 480).save(QString::fromStdString((pictures / "patches.jpg").string()), "JPEG", 95));
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
        palette = CLUserLibrary::userLibraries().at(0);
        strip->palette = palette;
        tab->setLibrary(CLLibrary::veltoraFandeckWithIdentifier("myveltora.hue-circle"), false);
        container->setViewController(tab);
        container->setInsertViewController(strip);
        window->setRootViewController(container);
        turn();
    }
    void TearDown() override {
        MVServer::setMainServer(nullptr);
        UITest::TearDown();
    }
    // Waits for work on other threads that comes back through the main queue.
    void waitFor(const std::function<bool()>& done) { ASSERT_TRUE(QTest::qWaitFor(done, 30000)); }
    std::vector<std::string> sheetTitles() {
        AlertPanel* sheet = test::visiblePanelWithButton("Cancel");
        std::vector<std::string> titles;
        for (int i = 0; sheet && i < sheet->numberOfButtons(); ++i) titles.push_back(sheet->buttonTitleAtIndex(i));
        return titles;
    }
    UIImagePickerController* picker() const { return dynamic_cast<UIImagePickerController*>(container->modalViewController()); }
    void tapFirstThumbnail() {
        ASSERT_TRUE(picker());
        const float gap = UIImagePickerController::kThumbnailGap, side = UIImagePickerController::kThumbnailSide;
        TouchInjector(*window).tap(picker()->view()->convertPointToView(CGPointMake(gap + side / 2, 44 + gap + side / 2), nullptr));
    }
    // Chooses patches.jpg through the sheet and the picker.
    void choosePhoto() {
        tab->chooseImage();
        test::tapPanelButton(*window, "Choose Existing Photo");
        step(0.5);
        tapFirstThumbnail();
    }
    bool limitedWarningShown() const {
        for (const auto& panel : AlertPanel::visiblePanels())
            if (panel->title() == "Limited Color Source" && panel->tag() == fourCharacterTag("ldcs")) return true;
        return false;
    }

    fs::path pictures;
    std::shared_ptr<UIWindow> window;
    CLUserLibrary::Ref palette;
    std::shared_ptr<Strip> strip = std::make_shared<Strip>();
    std::shared_ptr<MVInsertController> container = std::make_shared<MVInsertController>();
    std::shared_ptr<ImageChooserViewController> tab = std::make_shared<ImageChooserViewController>();
};

// What the tab stores: the square of the picture's middle, reduced to 320 pixels, converted from
// the default RGB profile to the phone's display profile (no calibrated one was received).
QColor expectedStoredPixel(const fs::path& file, QPoint at) {
    QImageReader reader(QString::fromStdString(file.string()));
    const auto picked = UIImage::imageWithCGImage(CGImage::create(reader.read(), CGColorSpace::deviceRGB()));
    const QImage scaled = scaledImageWithSize(*centeredSquareImage(*picked), 320)->CGImageRef()->qImage();
    const QColor in = scaled.pixelColor(at);
    const uint8_t source[3] = {uint8_t(in.red()), uint8_t(in.green()), uint8_t(in.blue())};
    float out[3] = {};
    cmsHPROFILE from = cmsOpenProfileFromFile(CLProfile::defaultRGBProfile()->path()->c_str(), "r");
    cmsHPROFILE to = cmsOpenProfileFromFile(CLProfile::defaultPhoneProfile()->path()->c_str(), "r");
    cmsHTRANSFORM transform = cmsCreateTransform(from, TYPE_RGB_8, to, TYPE_RGB_FLT, INTENT_ABSOLUTE_COLORIMETRIC, 0);
    cmsDoTransform(transform, source, out, 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    auto level = [](float v) { return int(std::floor(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f)); };
    return QColor(level(out[0]), level(out[1]), level(out[2]));
}

TEST_F(PhotoTab, AChosenPhotoIsConvertedStoredAndFillsAnEmptyPalette) {
    palette->removeAllUserColors();
    choosePhoto();
    waitFor([&] { return !palette->userColors().empty(); });
    const double filled = now();

    const auto stored = palette->extractionImage();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->CGImageRef()->width(), 320u);  // the 480 × 480 middle, reduced
    EXPECT_EQ(stored->CGImageRef()->height(), 320u);
    const QPoint probe(75, 160);  // in the green field (the middle square starts at 80 of 640)
    EXPECT_TRUE(test::near(stored->CGImageRef()->qImage().pixelColor(probe), expectedStoredPixel(pictures / "patches.jpg", probe), 2))
        << stored->CGImageRef()->qImage().pixelColor(probe).name().toStdString() << " vs "
        << expectedStoredPixel(pictures / "patches.jpg", probe).name().toStdString();
    EXPECT_EQ(tab->imageExtractionView()->image(), stored);

    // Its colours, in order, are the palette's entries now; the view shows them.
    const CLColorList extracted = palette->extractedColors();
    ASSERT_EQ(extracted.size(), 5u);
    ASSERT_EQ(palette->userColors().size(), 5u);
    for (size_t i = 0; i < extracted.size(); ++i) EXPECT_EQ(palette->userColorAtIndex(i)->color(), extracted[i]) << i;
    EXPECT_EQ(tab->imageExtractionView()->colors(), extracted);

    // The strip shows them 0.1 s later; the picker is gone; no warning for a large guide.
    EXPECT_TRUE(strip->reloads.empty());
    step(0.099);
    EXPECT_TRUE(strip->reloads.empty());
    step(0.002);
    ASSERT_EQ(strip->reloads.size(), 1u);
    EXPECT_NEAR(strip->reloads[0] - filled, 0.1, 1e-6);
    step(1);
    EXPECT_FALSE(picker());
    EXPECT_FALSE(limitedWarningShown());
    EXPECT_FALSE(UIApplication::sharedApplication().isIgnoringInteractionEvents());
    EXPECT_EQ(UIApplication::sharedApplication().statusBarStyle(), UIStatusBarStyle::BlackOpaque);
}

// A photo whose file carries a profile gives the guide colours of the same photo converted to sRGB
// beforehand: the tab sees its colours as the file holds them.
TEST_F(PhotoTab, ATaggedPhotoGivesTheGuideColoursOfItsSRGBConversion) {
    const QImage patches = test::fivePatchPicture(640, 480).convertToFormat(QImage::Format_RGB888);
    const test::ProfileBytes proPhoto = test::proPhotoProfile();
    // The same numbers converted with Little CMS, perceptually, as the usual tools convert them.
    QImage converted = patches;
    cmsHPROFILE source = cmsOpenProfileFromMem(proPhoto.data(), cmsUInt32Number(proPhoto.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(source, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    for (int y = 0; y < converted.height(); ++y)
        cmsDoTransform(transform, converted.constScanLine(y), converted.scanLine(y), cmsUInt32Number(converted.width()));
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    const auto extractedFrom = [&](const std::string& name, const std::string& bytes) {
        for (const auto& entry : fs::directory_iterator(pictures)) fs::remove(entry.path());
        std::ofstream(pictures / name, std::ios::binary) << bytes;
        palette->removeAllUserColors();
        choosePhoto();
        waitFor([&] { return !palette->userColors().empty(); });
        step(1);
        // Each guide colour by its number.
        std::vector<std::string> numbers;
        for (const auto& color : palette->extractedColors()) numbers.push_back(color->veltoraNumber);
        return numbers;
    };
    const auto tagged = extractedFrom("tagged.png", test::rgbPng(patches, test::iccpChunk(proPhoto)));
    const auto beforehand = extractedFrom("converted.png", test::rgbPng(converted, ""));
    const auto untagged = extractedFrom("untagged.png", test::rgbPng(patches, ""));
    ASSERT_EQ(tagged.size(), 5u);
    for (size_t i = 0; i < tagged.size(); ++i)
        std::printf("guide colour %zu: tagged %s, converted beforehand %s, untagged %s\n", i, tagged[i].c_str(),
                    beforehand[i].c_str(), untagged[i].c_str());
    EXPECT_EQ(tagged, beforehand);
    EXPECT_NE(tagged, untagged);
}

TEST_F(PhotoTab, APaletteWithColoursKeepsItsEntries) {
    palette->removeAllUserColors();
    auto entry = std::make_shared<CLUserColor>();
    entry->setColor(tab->library()->colorInBookOrderAtIndex(3));
    palette->addUserColor(entry);
    choosePhoto();
    waitFor([&] { return palette->extractionImage() && !palette->extractedColors().empty(); });
    step(1);
    ASSERT_EQ(palette->userColors().size(), 1u);
    EXPECT_EQ(palette->userColorAtIndex(0), entry);
    EXPECT_EQ(palette->extractedColors().size(), 5u);
}

// The sheet offers what the machine has; "Use Current Image" only with a photo; the server is
// stopped while the sheet and the picker show and runs again after either.
TEST_F(PhotoTab, TheSheetOffersWhatThereIsAndCancellingRunsTheServer) {
    auto server = std::make_shared<MVServer>(std::vector<std::string>{});
    MVServer::setMainServer(server);
    server->run();
    ASSERT_TRUE(server->serverSocket());
    palette->setExtractionImage(nullptr);

    tab->chooseImage();
    const bool camera = CameraCapture::isAvailable();
    std::vector<std::string> expected{"Choose Existing Photo", "Cancel"};
    if (camera) expected.insert(expected.begin(), "Take Photo");
    EXPECT_EQ(sheetTitles(), expected);
    EXPECT_FALSE(server->serverSocket());
    test::tapPanelButton(*window, "Cancel");
    step(1);
    EXPECT_TRUE(server->serverSocket());
    EXPECT_TRUE(AlertPanel::visiblePanels().empty());

    // The picker's Cancel leaves the palette as it was.
    tab->chooseImage();
    test::tapPanelButton(*window, "Choose Existing Photo");
    step(0.5);
    ASSERT_TRUE(picker());
    EXPECT_FALSE(server->serverSocket());
    auto* bar = dynamic_cast<UINavigationBar*>(picker()->view()->subviews().at(0).get());
    ASSERT_TRUE(bar);
    UIView& cancel = *bar->topItem()->rightBarButtonItem()->barView();
    TouchInjector(*window).tap(cancel.convertPointToView(CGPointMake(cancel.bounds().size.width / 2, cancel.bounds().size.height / 2), nullptr));
    waitFor([&] { return server->serverSocket() != nullptr; });
    step(1);
    EXPECT_FALSE(picker());
    EXPECT_FALSE(palette->extractionImage());

    palette->setExtractionImage(UIImage::imageWithCGImage(CGImage::create(test::fivePatchPicture(100, 100), CGColorSpace::deviceRGB())));
    tab->chooseImage();
    expected.insert(expected.end() - 1, "Use Current Image");
    EXPECT_EQ(sheetTitles(), expected);
    test::tapPanelButton(*window, "Cancel");
}

// Again, without a warning even for a small guide, and the strip shows the entries at once.
TEST_F(PhotoTab, UseCurrentImageExtractsAgainWithoutAWarning) {
    palette->removeAllUserColors();
    palette->setExtractionImage(UIImage::imageWithCGImage(CGImage::create(test::fivePatchPicture(200, 100), CGColorSpace::deviceRGB())));
    tab->setLibrary(test::guideWithSlots(500), false);
    tab->chooseImage();
    test::tapPanelButton(*window, "Use Current Image");
    waitFor([&] { return !strip->reloads.empty(); });
    EXPECT_FALSE(palette->extractedColors().empty());
    EXPECT_EQ(palette->userColors().size(), palette->extractedColors().size());
    step(1);
    EXPECT_FALSE(limitedWarningShown());
}

// A guide change reads the photo again with the new guide, then warns for a guide of 500 slotCount
// or fewer.
TEST_F(PhotoTab, AGuideChangeExtractsAgainAndWarnsForSmallGuides) {
    palette->setExtractionImage(UIImage::imageWithCGImage(CGImage::create(test::fivePatchPicture(200, 100), CGColorSpace::deviceRGB())));
    for (unsigned slotCount : {501u, 500u}) {
        SCOPED_TRACE(slotCount);
        const auto guide = test::guideWithSlots(slotCount);
        ASSERT_EQ(guide->numberOfColors(), slotCount);
        palette->setExtractedColors({});
        tab->setLibrary(guide);
        waitFor([&] { return !palette->extractedColors().empty(); });
        for (const auto& color : palette->extractedColors()) EXPECT_EQ(color->veltoraFandeckIdentifier, guide->identifier());
        EXPECT_EQ(tab->imageExtractionView()->colors(), palette->extractedColors());
        step(0.5);
        EXPECT_EQ(limitedWarningShown(), slotCount <= 500);
    }
    test::tapPanelButton(*window, "OK");
    // Without a photo the colours are cleared and the check still runs.
    palette->setExtractionImage(nullptr);
    tab->setLibrary(test::guideWithSlots(500));
    EXPECT_TRUE(palette->extractedColors().empty());
    step(0.5);
    EXPECT_TRUE(limitedWarningShown());
}

// The palette and the guide are those of the moment the extraction starts, whatever changes while
// it runs; the panel shows and touches are held off until the colours are stored.
TEST_F(PhotoTab, ExtractionKeepsThePaletteAndGuideItStartedWith) {
    const auto other = CLUserLibrary::userLibraries().at(1);
    palette->setExtractionImage(UIImage::imageWithCGImage(CGImage::create(test::fivePatchPicture(200, 100), CGColorSpace::deviceRGB())));
    other->setExtractedColors({});
    const auto guide = tab->library();
    bool done = false;
    tab->extractColorsForSelectedPaletteExtractionImage([&](bool ok) { done = ok; });
    EXPECT_TRUE(UIApplication::sharedApplication().isIgnoringInteractionEvents());
    strip->palette = other;
    tab->setLibrary(test::guideWithSlots(600), false);
    waitFor([&] { return done; });
    EXPECT_FALSE(UIApplication::sharedApplication().isIgnoringInteractionEvents());
    ASSERT_EQ(palette->extractedColors().size(), 5u);
    for (const auto& color : palette->extractedColors()) EXPECT_EQ(color->veltoraFandeckIdentifier, guide->identifier());
    EXPECT_TRUE(other->extractedColors().empty());
}

// The loupe over the tab: each reading sets the palette's extracted colours to the five nearest.
TEST_F(PhotoTab, EveryLoupeReadingShowsTheFiveNearestGuideColours) {
    palette->setExtractionImage(UIImage::imageWithCGImage(CGImage::create(test::fivePatchPicture(300, 200), CGColorSpace::deviceRGB())));
    tab->viewWillAppear(false);
    step(0.5);
    auto& photo = *tab->imageExtractionView()->colorSelectionImageView();
    TouchInjector fingers(*window);
    fingers.down(photo.convertPointToView(CGPointMake(30, 100), nullptr));
    step(0.2);
    const auto red = CLLibrary::bestMatchingColorsInLibrary(tab->library(), 200, 30, 30, 5);
    EXPECT_EQ(palette->extractedColors(), red);
    fingers.move(photo.convertPointToView(CGPointMake(150, 100), nullptr));
    const auto blue = CLLibrary::bestMatchingColorsInLibrary(tab->library(), 30, 60, 190, 5);
    EXPECT_EQ(palette->extractedColors(), blue);
    EXPECT_EQ(tab->imageExtractionView()->colors(), blue);
    fingers.up(photo.convertPointToView(CGPointMake(150, 100), nullptr));
    EXPECT_EQ(palette->extractedColors(), blue);  // lifting keeps the last set
}

// A tapped colour of the row opens the guide's colours full screen at that colour.
TEST_F(PhotoTab, ATappedColourOpensTheGuideFullScreen) {
    palette->setExtractionImage(UIImage::imageWithCGImage(CGImage::create(test::fivePatchPicture(300, 200), CGColorSpace::deviceRGB())));
    palette->setExtractedColors(CLLibrary::bestMatchingColorsInLibrary(tab->library(), 30, 60, 190, 5));
    tab->viewWillAppear(false);
    step(0.5);
    const auto& row = *tab->imageExtractionView()->colorListView();
    ASSERT_EQ(row.colorViews().size(), 5u);
    const CLColorView& chip = *row.colorViews()[2];
    TouchInjector(*window).tap(chip.convertPointToView(CGPointMake(chip.bounds().size.width / 2, chip.bounds().size.height / 2), nullptr));
    step(1);
    const auto& shown = MVFullScreenLibraryViewController::shownControllers();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->library(), tab->library());
    EXPECT_EQ(shown[0]->initialColor(), palette->extractedColors()[2]);
    EXPECT_EQ(shown[0]->presentedFromViewController(), container.get());
    shown[0]->dismiss();
    step(1);
}

// The extraction call itself: one completion, on the calling thread, also when the bitmap cannot
// be made.
TEST(PhotoExtraction, TheCallCompletesOnceAlsoWithoutABitmap) {
    const auto guide = CLLibrary::veltoraFandeckWithIdentifier("myveltora.hue-circle");
    const auto photo = UIImage::imageWithCGImage(CGImage::create(test::fivePatchPicture(320, 240), CGColorSpace::deviceRGB()));
    int calls = 0;
    extractVeltoraColorsFromLibrary(*photo, guide, 5, [&](const CLColorList& colors) {
        ++calls;
        EXPECT_EQ(colors.size(), 5u);
    });
    const size_t limit = ARGBBitmapByteLimit();
    setARGBBitmapByteLimit(3);
    testing::internal::CaptureStderr();
    extractVeltoraColorsFromLibrary(*photo, guide, 5, [&](const CLColorList& colors) {
        ++calls;
        EXPECT_TRUE(colors.empty());
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Memory not allocated!");
    setARGBBitmapByteLimit(limit);
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace mv
