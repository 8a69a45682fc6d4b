// `uiprobe scenario photo-extraction --out DIR`: the photo tab on its own window over a Pictures
// folder of the probe's own, driven by touches: the empty tab, the source sheet, the picker, the
// extracted colours over the stored photo, the loupe put down and dragged, and the colours it
// leaves. A picture of the window is written at each step; a step that does not do what it
// should is reported and fails the run.
#include "PhotoExtractionScenario.h"

#include "ScenarioSteps.h"
#include "browsing/UserPaletteSource.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/alerts/AlertPanel.h"
#include "platform/ui/controls/Button.h"
#include "workspace/ImageChooserViewController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace mv {

namespace {

namespace fs = std::filesystem;

// Work on other threads (conversion, extraction) comes back through the main queue.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 30000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A photo of five broad fields shaded top to bottom, in the probe's own Pictures folder.
void preparePictures(const fs::path& home) {
    const fs::path config = home / "config", pictures = home / "Pictures";
    fs::create_directories(config);
    fs::create_directories(pictures);
    std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << pictures.string() << "\"\n";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const int fields[5][3] = {{200, 30, 30}, {40, 160, 60}, {30, 60, 190}, {230, 210, 40}, {130, 40, 150}};
    QImage photo(800, 600, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            const int* f = fields[x * 5 / photo.width()];
            const int shade = y / 10 - 30;
            photo.setPixel(x, y, qRgb(std::clamp(f[0] + shade, 0, 255), std::clamp(f[1] + shade, 0, 255),
                                      std::clamp(f[2] + shade, 0, 255)));
        }
    photo.save(QString::fromStdString((pictures / "fields.jpg").string()), "JPEG", 95);
}

// The button of that title on the panel shown, if any.
UIView* panelButton(const std::string& title) {
    for (const auto& panel : AlertPanel::visiblePanels())
        for (int i = 0; i < panel->numberOfButtons(); ++i)
            if (panel->buttonTitleAtIndex(i) == title) return panel->buttonAtIndex(i).get();
    return nullptr;
}

}  // namespace

int runPhotoExtractionScenario(const fs::path& out) {
    Scenario scenario(out, "uiprobe-photo-extraction");
    preparePictures(std::getenv("MYVELTORA_HOME"));
    const auto guide = CLLibrary::veltoraFandeckWithIdentifier("myveltora.hue-circle");
    if (!guide) {
        std::printf("step failed: the sample guides are missing\n");
        return 1;
    }
    const auto palette = CLUserLibrary::userLibraries().at(0);
    palette->removeAllUserColors();
    palette->setExtractionImage(nullptr);

    auto window = std::make_shared<UIWindow>();
    window->makeKeyAndVisible();
    ScenarioWalk walk(scenario, *window);
    auto tab = std::make_shared<ImageChooserViewController>();
    tab->setLibrary(guide, false);
    window->setRootViewController(tab);
    NotificationCenter::defaultCenter().postNotification(MVUserPalettesCurrentPaletteChangedNotification, nullptr,
                                                         {{MVUserPalettesUserPaletteUUIDKey, Value(palette->uuid())}});
    scenario.advance(1);
    walk.picture("01-empty.png");

    tab->chooseImage();
    scenario.advance(0.5);
    walk.picture("02-source-sheet.png");

    UIView* choose = panelButton("Choose Existing Photo");
    walk.expect(choose != nullptr, "the sheet offers the photo library");
    if (choose) walk.tapView(*choose);
    auto* picker = dynamic_cast<UIImagePickerController*>(tab->modalViewController());
    walk.expect(picker != nullptr, "the picker is shown");
    if (!picker) return 1;
    // The thumbnails fill in from a queue of their own: the picture waits for the photo's.
    const float gap = UIImagePickerController::kThumbnailGap, side = UIImagePickerController::kThumbnailSide;
    const CGPoint first = picker->view()->convertPointToView(CGPointMake(gap + side / 2, 44 + gap + side / 2), nullptr);
    walk.expect(waitFor([&] {
                    auto* thumbnail = dynamic_cast<UIButton*>(window->hitTest(first, nullptr));
                    return thumbnail && thumbnail->currentImage();
                }),
                "the photo's thumbnail is shown");
    walk.picture("03-picker.png");

    scenario.tap(*window, first);
    walk.expect(waitFor([&] { return !palette->userColors().empty(); }), "the photo's colours fill the palette");
    scenario.advance(1);
    walk.expect(palette->extractionImage() && palette->extractionImage()->CGImageRef()->width() == 320,
                "the photo is stored at 320 pixels");
    walk.picture("04-extracted.png");

    auto& photo = *tab->imageExtractionView()->colorSelectionImageView();
    const auto before = palette->extractedColors();
    const CGPoint start = photo.convertPointToView(CGPointMake(40, 120), nullptr);
    window->injectTouch(0, UITouchPhase::Began, start);
    scenario.advance(0.2);
    walk.expect(photo.isShowingLoupe(), "the loupe is up");
    walk.picture("05-loupe.png");

    for (int i = 1; i <= 20; ++i) {
        scenario.advance(1.0 / 60);
        window->injectTouch(0, UITouchPhase::Moved, CGPointMake(start.x + 8.0f * float(i), start.y));
    }
    walk.expect(tab->imageExtractionView()->scrollView()->contentOffset().x == 0, "the loupe's drag does not scroll");
    walk.picture("06-loupe-dragged.png");

    window->injectTouch(0, UITouchPhase::Ended, CGPointMake(start.x + 160, start.y));
    scenario.advance(0.5);
    walk.expect(palette->extractedColors() != before && palette->extractedColors().size() == 5,
                "the loupe leaves the five nearest colours");
    walk.picture("07-loupe-colours.png");
    return walk.ok() ? 0 : 1;
}

}  // namespace mv
