// The photo tab's two hot paths, on one core, each step on its own and then whole:
// - a 12-megapixel (4,000 × 3,000) photo from the picker's finish call to the palette's stored
//   colours: the square the picker's editing cuts (made before the call), the reduction to 320,
//   the conversion to the screen's profile (through its queue and back), storing the photo, and
//   the extraction of five colours against the 2,100-colour sample guide;
// - one loupe update per finger move: the reading, the loupe's picture, the five nearest guide
//   colours and the row's reload, and a whole move through the window.
#include "colormodel/ImageColorExtraction.h"
#include "colormodel/profile/CLProfile.h"
#include "colormodel/profile/KVColorProfileTransform.h"
#include "browsing/UserPaletteSource.h"
#include "shell/MVInsertController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/ImageExtraction.h"
#include "platform/media/PhotoAlbum.h"
#include "platform/ui/view/Window.h"
#include "workspace/ImageChooserViewController.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace mv;

void useBenchData() {
    static const bool once = [] {
        const auto home = std::filesystem::temp_directory_path() / "mv-bench-photo";
        std::filesystem::remove_all(home);
        setenv("MYVELTORA_HOME", home.c_str(), 1);
        setenv("MYVELTORA_RESOURCES", MV_BUNDLE_DIR, 1);
        return true;
    }();
    (void)once;
}

const std::shared_ptr<CLLibrary>& hueCircle() {
    useBenchData();
    static const auto guide = CLLibrary::veltoraFandeckWithIdentifier("myveltora.hue-circle");
    return guide;
}

// A camera photo: smooth gradients over five broad fields, with grain.
const std::shared_ptr<UIImage>& photo() {
    static const auto image = [] {
        QImage pixels(4000, 3000, QImage::Format_RGB32);
        const int fields[5][3] = {{200, 30, 30}, {40, 160, 60}, {30, 60, 190}, {230, 210, 40}, {130, 40, 150}};
        for (int y = 0; y < pixels.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(pixels.scanLine(y));
            for (int x = 0; x < pixels.width(); ++x) {
                const int* f = fields[x * 5 / pixels.width()];
                const int shade = (y / 60) - 25 + (x * y) % 7;
                row[x] = qRgb(std::clamp(f[0] + shade, 0, 255), std::clamp(f[1] + shade, 0, 255), std::clamp(f[2] + shade, 0, 255));
            }
        }
        return UIImage::imageWithCGImage(CGImage::create(pixels, CGColorSpace::deviceRGB()));
    }();
    return image;
}

const std::shared_ptr<UIImage>& square() {
    static const auto image = centeredSquareImage(*photo());
    return image;
}

std::shared_ptr<KVColorProfileTransform> screenTransform() {
    return KVColorProfileTransform::initWithSourceProfilePath(*CLProfile::defaultRGBProfile()->path(),
                                                              *CLProfile::defaultPhoneProfile()->path(),
                                                              ImageChooserViewController::kConversionIntent);
}

void runMainUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_Photo_1_EditedSquare(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(centeredSquareImage(*photo()));
}
BENCHMARK(BM_Photo_1_EditedSquare)->Unit(benchmark::kMillisecond);

void BM_Photo_2_ReduceTo320(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(scaledImageWithSize(*square(), 320));
}
BENCHMARK(BM_Photo_2_ReduceTo320)->Unit(benchmark::kMillisecond);

void BM_Photo_3_ConvertToTheScreen(benchmark::State& state) {
    const auto reduced = scaledImageWithSize(*square(), 320);
    const auto transform = screenTransform();
    for (auto _ : state) {
        std::shared_ptr<UIImage> converted;
        transform->convertImage(reduced, [&](std::shared_ptr<UIImage> image) { converted = std::move(image); });
        runMainUntil([&] { return converted != nullptr; });
    }
}
BENCHMARK(BM_Photo_3_ConvertToTheScreen)->Unit(benchmark::kMillisecond);

void BM_Photo_4_StoreInThePalette(benchmark::State& state) {
    useBenchData();
    const auto reduced = scaledImageWithSize(*square(), 320);
    const auto palette = CLUserLibrary::userLibraries().at(0);
    for (auto _ : state) {
        state.PauseTiming();
        palette->setExtractionImage(nullptr);
        state.ResumeTiming();
        palette->setExtractionImage(reduced);
    }
}
BENCHMARK(BM_Photo_4_StoreInThePalette)->Unit(benchmark::kMillisecond);

void BM_Photo_5_ExtractFiveColours(benchmark::State& state) {
    const auto reduced = scaledImageWithSize(*square(), 320);
    for (auto _ : state)
        extractVeltoraColorsFromLibrary(*reduced, hueCircle(), 5, [](const CLColorList& colors) { benchmark::DoNotOptimize(colors); });
}
BENCHMARK(BM_Photo_5_ExtractFiveColours)->Unit(benchmark::kMillisecond);

// The palette strip, as the photo tab finds it through the insert container.
class Strip : public UIViewController, public MVUserPaletteSource {
public:
    CLUserLibrary::Ref palette;
    CLUserLibrary::Ref userPalette() override { return palette; }
};

struct PhotoTabOnScreen {
    PhotoTabOnScreen() {
        useBenchData();
        window->makeKeyAndVisible();
        strip->palette = CLUserLibrary::userLibraries().at(0);
        tab->setLibrary(hueCircle(), false);
        container->setViewController(tab);
        container->setInsertViewController(strip);
        window->setRootViewController(container);
    }
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
    std::shared_ptr<Strip> strip = std::make_shared<Strip>();
    std::shared_ptr<MVInsertController> container = std::make_shared<MVInsertController>();
    std::shared_ptr<ImageChooserViewController> tab = std::make_shared<ImageChooserViewController>();
};

// The whole: the picker hands over the photo and its square; the tab reduces, converts, stores
// and extracts behind its panel until the colours are stored.
void BM_Photo_FromFinishToStoredColours(benchmark::State& state) {
    PhotoTabOnScreen screen;
    const auto palette = screen.strip->palette;
    auto picker = std::make_shared<UIImagePickerController>();
    UIImagePickerMediaInfo info;
    info.originalImage = photo();
    info.editedImage = square();
    for (auto _ : state) {
        state.PauseTiming();
        palette->setExtractionImage(nullptr);
        palette->setExtractedColors({});
        state.ResumeTiming();
        screen.tab->imagePickerControllerDidFinishPickingMediaWithInfo(*picker, info);
        runMainUntil([&] { return !palette->extractedColors().empty(); });
    }
}
BENCHMARK(BM_Photo_FromFinishToStoredColours)->Unit(benchmark::kMillisecond)->UseRealTime();

struct LoupeOnScreen : PhotoTabOnScreen {
    LoupeOnScreen() {
        auto reduced = scaledImageWithSize(*square(), 320);
        strip->palette->setExtractionImage(reduced);
        tab->viewWillAppear(false);
        photoView = tab->imageExtractionView()->colorSelectionImageView().get();
        photoView->getColorAtPoint({1, 1}, r, g, b);  // the snapshot, once per photo
    }
    CGPoint inWindow(float x, float y) const { return photoView->convertPointToView(CGPointMake(x, y), nullptr); }
    ColorSelectionImageView* photoView = nullptr;
    int r = 0, g = 0, b = 0;
};

void BM_Loupe_1_Reading(benchmark::State& state) {
    LoupeOnScreen screen;
    float x = 0;
    for (auto _ : state) {
        x = x >= 300 ? 0 : x + 3;
        screen.photoView->getColorAtPoint({x, 150}, screen.r, screen.g, screen.b);
    }
}
BENCHMARK(BM_Loupe_1_Reading)->Unit(benchmark::kMicrosecond);

void BM_Loupe_2_NearestFive(benchmark::State& state) {
    int red = 0;
    for (auto _ : state) {
        red = (red + 7) & 255;
        benchmark::DoNotOptimize(CLLibrary::bestMatchingColorsInLibrary(hueCircle(), red, 90, 160, 5));
    }
}
BENCHMARK(BM_Loupe_2_NearestFive)->Unit(benchmark::kMicrosecond);

void BM_Loupe_3_RowReload(benchmark::State& state) {
    LoupeOnScreen screen;
    const auto& view = *screen.tab->imageExtractionView();
    const auto a = CLLibrary::bestMatchingColorsInLibrary(hueCircle(), 200, 30, 30, 5);
    const auto b = CLLibrary::bestMatchingColorsInLibrary(hueCircle(), 30, 60, 190, 5);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        screen.tab->imageExtractionView()->setColors(flip ? a : b);
        view.colorListView()->layoutIfNeeded();
    }
}
BENCHMARK(BM_Loupe_3_RowReload)->Unit(benchmark::kMicrosecond);

// A finger moving over the photo: the touch through the window's hit test, the loupe's picture,
// the reading, the five nearest colours, the row's reload and its layout. Small steps within a
// field mostly find the same five colours (no reload); steps that cross between two fields each
// time reload the row, the most a move costs.
void moveFinger(benchmark::State& state, float step, float from, float to) {
    LoupeOnScreen screen;
    screen.window->injectTouch(0, UITouchPhase::Began, screen.inWindow(from, 150));
    runMainUntil([&] { return screen.photoView->isShowingLoupe(); });  // after the scroll view's hold
    float x = from;
    for (auto _ : state) {
        x = x + step > to ? from : x + step;
        screen.window->injectTouch(0, UITouchPhase::Moved, screen.inWindow(x, 150));
        screen.tab->imageExtractionView()->colorListView()->layoutIfNeeded();
    }
    screen.window->injectTouch(0, UITouchPhase::Ended, screen.inWindow(x, 150));
}

void BM_Loupe_WholeMoveInSmallSteps(benchmark::State& state) { moveFinger(state, 3, 10, 300); }
BENCHMARK(BM_Loupe_WholeMoveInSmallSteps)->Unit(benchmark::kMicrosecond);

void BM_Loupe_WholeMoveAcrossFields(benchmark::State& state) { moveFinger(state, 90, 70, 160); }
BENCHMARK(BM_Loupe_WholeMoveAcrossFields)->Unit(benchmark::kMicrosecond);

}  // namespace
