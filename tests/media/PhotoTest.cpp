#include "platform/media/ImagePickerController.h"
#include "platform/media/PhotoAlbum.h"

#include "UITestSupport.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/scroll/ScrollView.h"

#include <QCameraDevice>
#include <QMediaDevices>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace mv {
namespace {

namespace fs = std::filesystem;

// The desktop's Pictures folder, as user-dirs.dirs names it, in the test's own data root.
class PhotoTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::path config = dataRootDirectory() / "config";
        fs::create_directories(config);
        pictures = dataRootDirectory() / "Pictures";
        std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << pictures.string() << "\"\n";
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        fs::create_directories(pictures / "Holidays");
        // Red on the left half, blue on the right: the square of its middle is half of each.
        QImage wide(200, 100, QImage::Format_RGB32);
        wide.fill(Qt::red);
        for (int y = 0; y < 100; ++y)
            for (int x = 100; x < 200; ++x) wide.setPixelColor(x, y, Qt::blue);
        wide.save(QString::fromStdString((pictures / "a.png").string()));
        QImage(40, 60, QImage::Format_RGB32).save(QString::fromStdString((pictures / "Holidays" / "b.JPG").string()));
        QImage(10, 10, QImage::Format_RGB32).save(QString::fromStdString((pictures / ".hidden.png").string()));
        std::ofstream(pictures / "notes.txt") << "not a picture";
    }
    fs::path pictures;
};

class PickRecorder : public UIImagePickerControllerDelegate {
public:
    std::optional<UIImagePickerMediaInfo> picked;
    bool cancelled = false;
    void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController&,
                                                           const UIImagePickerMediaInfo& info) override {
        picked = info;
    }
    void imagePickerControllerDidCancel(UIImagePickerController&) override { cancelled = true; }
};

TEST_F(PhotoTest, TheLibraryIsThePicturesFolder) {
    EXPECT_EQ(picturesDirectory(), pictures);
    EXPECT_EQ(picturesInAlbum(), (std::vector<fs::path>{pictures / "Holidays" / "b.JPG", pictures / "a.png"}));
    EXPECT_TRUE(UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::PhotoLibrary));
    EXPECT_EQ(UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::Camera),
              !QMediaDevices::videoInputs().isEmpty());
}

// A tap on a thumbnail picks its photo; editing gives the square of its middle.
TEST_F(PhotoTest, ATappedThumbnailIsPickedAndEditedToASquare) {
    auto picker = std::make_shared<UIImagePickerController>();
    auto delegate = std::make_shared<PickRecorder>();
    picker->setDelegate(delegate);
    picker->setAllowsEditing(true);
    UIWindow window;
    window.makeKeyAndVisible();
    window.setRootViewController(picker);
    ASSERT_EQ(picker->libraryFiles().size(), 2u);
    // The thumbnails fill in from the run loop.
    std::vector<std::shared_ptr<UIButton>> thumbnails;
    for (auto& grid : picker->view()->subviews())
        if (std::dynamic_pointer_cast<UIScrollView>(grid))
            for (auto& v : grid->subviews())
                if (auto button = std::dynamic_pointer_cast<UIButton>(v)) thumbnails.push_back(button);
    ASSERT_EQ(thumbnails.size(), 2u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnails[0]->currentImage() && thumbnails[1]->currentImage(); }, 5000));
    EXPECT_EQ(thumbnails[1]->currentImage()->size().width, 300);  // a.png at twice the thumbnail's side
    const float gap = UIImagePickerController::kThumbnailGap, side = UIImagePickerController::kThumbnailSide;
    // The second thumbnail, in the grid below the bar.
    CGPoint second = picker->view()->convertPointToView(CGPointMake(gap * 2 + side * 1.5f, 44 + gap + side / 2), &window);
    test::TouchInjector(window).tap(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->picked.has_value(); }, 5000));
    const UIImagePickerMediaInfo& info = *delegate->picked;
    EXPECT_EQ(info.path, pictures / "a.png");
    ASSERT_TRUE(info.originalImage && info.editedImage);
    EXPECT_EQ(info.originalImage->size().width, 200);
    QImage square = info.editedImage->uprightImage();
    EXPECT_EQ(square.size(), QSize(100, 100));
    EXPECT_EQ(square.pixelColor(10, 50), QColor(Qt::red));
    EXPECT_EQ(square.pixelColor(90, 50), QColor(Qt::blue));

    picker->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->cancelled; }, 5000));
}

TEST_F(PhotoTest, SavingToTheAlbumWritesANewJpegEachTime) {
    auto image = UIImage::imageWithContentsOfFile((pictures / "a.png").string());
    ASSERT_TRUE(image);
    fs::path first = UIImageWriteToSavedPhotosAlbum(*image);
    fs::path second = UIImageWriteToSavedPhotosAlbum(*image);
    EXPECT_EQ(first, pictures / "myVELTORA Photo.jpg");
    EXPECT_EQ(second, pictures / "myVELTORA Photo 2.jpg");
    QImage saved(QString::fromStdString(first.string()), "JPEG");
    EXPECT_EQ(saved.size(), QSize(200, 100));
}

}  // namespace
}  // namespace mv
