// Shows a sample scene of the user-interface layer: the window, views with drawn text, a
// gradient, rounded and bordered layers, a shadow and cards turned in 3-D. With --png FILE it
// writes the window's picture and exits; with --first-frame it opens the window, reports how long
// the first frame took from the start of the program and exits. `scenario shell --out DIR`
// plays the application's containers through with touches (ShellScenario.cpp), `scenario
// guide-browser --out DIR` the guide browser (GuideBrowserScenario.cpp), `scenario pager --out
// DIR` the recycling pager (PagerScenario.cpp), `scenario settings --out DIR` the settings screens
// (SettingsScenario.cpp), `scenario calibration --out DIR` a display calibration driven by
// linkprobe (CalibrationScenario.cpp), `scenario palette-screens --out DIR` a palette's details,
// tags, recorder and printed page (PaletteScreensScenario.cpp), `scenario photo-extraction --out
// DIR` the photo tab and its loupe (PhotoExtractionScenario.cpp), `scenario layout-board --out
// DIR` a palette's layout board and its background picker (LayoutBoardScenario.cpp),
// `scenario measuring --out DIR` the measuring-device screen with the device simulator
// (MeasuringScenario.cpp) and `scenario palette-strip --out DIR` the palette strip with its action
// sheet and the screens it opens (PaletteStripScenario.cpp).
// `scenario colour-screens --out DIR` plays the colour screens (ColourScreensScenario.cpp), and
// `scenario featured-colour --out DIR` shows the featured-colour web screen against a page
// server of its own (FeaturedColourScenario.cpp), and `scenario sdk-screens --out DIR` the
// beta-testing SDK's question, feedback and upgrade screens (SDKScreensScenario.cpp), and
// `scenario main-screen --out DIR` the main screen's tabs, guide picker, colour fly-in and search
// (MainScreenScenario.cpp).
// `scenario account --out DIR`, `scenario social-links --out DIR` and `scenario share --out DIR`
// work the online services' screens against the stand-ins they start (AccountScenario.cpp,
// SocialLinksScenario.cpp, ShareScenario.cpp).
#include "OnlineScenarios.h"
#include "CalibrationScenario.h"
#include "ColourScreensScenario.h"
#include "FeaturedColourScenario.h"
#include "GridScenario.h"
#include "GuideBrowserScenario.h"
#include "LayoutBoardScenario.h"
#include "MainScreenScenario.h"
#include "MeasuringScreen.h"
#include "PagerScenario.h"
#include "PaletteScreensScenario.h"
#include "PaletteStripScenario.h"
#include "PhotoExtractionScenario.h"
#include "SDKScreensScenario.h"
#include "SettingsScenario.h"
#include "ShellScenario.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GradientLayer.h"
#include "platform/ui/view/Screen.h"
#include "platform/ui/view/Window.h"
#include "platform/ui/view/WindowHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstring>

// Qt WebEngine's own code trips two checks of the test build's sanitizers that are about its
// build, not ours (as in tests/web): sized deletes through a base of another size, and
// allocations it keeps until exit. The scenarios with web views run the engine all the same.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore\nleak:libQt6WebEngineWidgets\nleak:libnss3\nleak:libfontconfig\n";
}

namespace {

using namespace mv;

class Caption : public UIView {
public:
    using UIView::UIView;
    void drawRect(CGRect rect) override {
        UIGraphicsGetCurrentContext()->setFillColor(QColor(Qt::white));
        drawInRect("myVELTORA", rect, *UIFont::boldSystemFontOfSize(22), UILineBreakMode::TailTruncation,
                   UITextAlignment::Center);
    }
};

class Gradient : public UIView {
public:
    explicit Gradient(CGRect frame) : UIView(frame, CAGradientLayer::layer()) {
        static_cast<CAGradientLayer&>(*layer()).setColors({CGColor::rgb(0.2f, 0.4f, 0.8f, 1), CGColor::rgb(0.05f, 0.1f, 0.3f, 1)});
    }
};

std::shared_ptr<UIWindow> sampleWindow() {
    auto window = std::make_shared<UIWindow>();
    window->setBackgroundColor(UIColor::colorWithWhite(0.9f, 1));
    window->addSubview(std::make_shared<Gradient>(CGRectMake(0, 0, 320, 64)));
    window->addSubview(std::make_shared<Caption>(CGRectMake(0, 20, 320, 40)));
    CATransform3D perspective = CATransform3DIdentity;
    perspective.m34 = -1.0f / 400;
    auto row = std::make_shared<UIView>(CGRectMake(0, 80, 320, 200));
    row->layer()->setSublayerTransform(perspective);
    window->addSubview(row);
    for (int i = 0; i < 5; ++i) {
        auto card = std::make_shared<UIView>(CGRectMake(20 + float(i) * 56, 40, 60, 120));
        card->setBackgroundColor(UIColor::colorWithRed(0.9f - 0.15f * float(i), 0.3f + 0.1f * float(i), 0.4f, 1));
        card->layer()->setCornerRadius(8);
        card->layer()->setBorderWidth(2);
        card->layer()->setBorderColor(CGColor::rgb(1, 1, 1, 1));
        card->layer()->setTransform(CATransform3DMakeRotation(0.6f * float(i - 2) / 2, 0, 1, 0));
        card->layer()->setZPosition(-std::abs(float(i - 2)));
        row->addSubview(card);
    }
    auto chip = std::make_shared<UIView>(CGRectMake(110, 320, 100, 100));
    chip->setBackgroundColor(UIColor::colorWithRed(0.95f, 0.75f, 0.1f, 1));
    chip->layer()->setCornerRadius(12);
    chip->layer()->setShadowOpacity(0.6f);
    chip->layer()->setShadowOffset({0, 4});
    chip->layer()->setShadowRadius(6);
    window->addSubview(chip);
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    // The web engine's view is a widget: its scenario runs in a widget application.
    if (argc == 5 && std::strcmp(argv[1], "scenario") == 0 &&
        (std::strcmp(argv[2], "featured-colour") == 0 || std::strcmp(argv[2], "social-links") == 0) &&
        std::strcmp(argv[3], "--out") == 0) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QApplication widgets(argc, argv);
        if (std::strcmp(argv[2], "social-links") == 0) return mv::runSocialLinksScenario(argv[4]);
        return mv::runFeaturedColourScenario(argv[4]);
    }
    QGuiApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "scenario") == 0 && std::strcmp(argv[2], "grid") == 0 && std::strcmp(argv[3], "--out") == 0)
        return mv::probe::runGridScenario(argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "scenario") == 0 && std::strcmp(argv[2], "shell") == 0 &&
        std::strcmp(argv[3], "--out") == 0)
        return mv::runShellScenario(argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "scenario") == 0 && std::strcmp(argv[2], "guide-browser") == 0 &&
        std::strcmp(argv[3], "--out") == 0)
        return mv::runGuideBrowserScenario(argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "scenario") == 0 && std::strcmp(argv[2], "pager") == 0 && std::strcmp(argv[3], "--out") == 0)
        return mv::runPagerScenario(argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "scenario") == 0 && std::strcmp(argv[2], "settings") == 0 &&
        std::strcmp(argv[3], "--out") == 0)
        return mv::runSettingsScenario(argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "scenario") == 0 && std::strcmp(argv[2], "calibration") == 0 &&
        std::strcmp(argv[3], "--out") == 0)
        return mv::runCalibrationScenario(argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "scenario") == 0 && std::strcmp(argv[2], "photo-extraction") == 0 &&
        std::strcmp(argv[3], "--out") == 0)
        return mv::runPhotoExtractionScenario(argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "scenario") == 0 && std::strcmp(argv[2], "palette-screens") == 0 &&
        std::strcmp(argv[3], "--out") == 0)
        return mv::runPaletteScreensScenario(argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "scenario") == 0 && std::strcmp(argv[2], "layout-board") == 0 &&
        std::strcmp(argv[3], "--out") == 0)
        return mv::runLayoutBoardScenario(argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "scenario") == 0 && std::strcmp(argv[2], "measuring") == 0 &&
        std::strcmp(argv[3], "--out") == 0)
        return mv::probe::runMeasuringScenario(argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "scenario") == 0 && std::strcmp(argv[2], "palette-strip") == 0 &&
        std::strcmp(argv[3], "--out") == 0)
        return mv::runPaletteStripScenario(argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "scenario") == 0 && std::strcmp(argv[2], "colour-screens") == 0 &&
        std::strcmp(argv[3], "--out") == 0)
        return mv::runColourScreensScenario(argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "scenario") == 0 && std::strcmp(argv[2], "main-screen") == 0 &&
        std::strcmp(argv[3], "--out") == 0)
        return mv::runMainScreenScenario(argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "scenario") == 0 && std::strcmp(argv[2], "sdk-screens") == 0 &&
        std::strcmp(argv[3], "--out") == 0)
        return mv::runSDKScreensScenario(argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "scenario") == 0 && std::strcmp(argv[2], "account") == 0 &&
        std::strcmp(argv[3], "--out") == 0)
        return mv::runAccountScenario(argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "scenario") == 0 && std::strcmp(argv[2], "share") == 0 &&
        std::strcmp(argv[3], "--out") == 0)
        return mv::runShareScenario(argv[4]);
    auto window = sampleWindow();
    if (argc == 3 && std::strcmp(argv[1], "--png") == 0) {
        window->makeKeyAndVisible();
        return window->renderImage().save(argv[2]) ? 0 : 1;
    }
    window->makeKeyAndVisible();
    if (argc == 2 && std::strcmp(argv[1], "--first-frame") == 0) {
        auto report = [&](QSize size) {
            std::printf("first frame after %lld ms (%dx%d)\n", static_cast<long long>(sinceStart.elapsed()), size.width(),
                        size.height());
        };
        // Without a display the first frame is the picture the host would show.
        if (QGuiApplication::platformName() == "offscreen") {
            report(window->renderImage().size());
            return 0;
        }
        window->framePresented = [&] {
            window->framePresented = nullptr;
            float scale = UIScreen::mainScreen().scale();
            report(QSize(int(window->bounds().size.width * scale), int(window->bounds().size.height * scale)));
            QTimer::singleShot(0, &app, &QGuiApplication::quit);
        };
    }
    return app.exec();
}
