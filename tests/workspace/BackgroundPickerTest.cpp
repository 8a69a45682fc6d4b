/*
 * Opens the background image picker in a test window and checks what its grid offers, stores and
 * reports. Each test starts with a plain root controller, puts any files it wants listed into the
 * user's image folder, then has the picker presented over the root. From there the tests work on
 * the picker's grid, reading its paths, thumbnails and cells or handing it a photo as if a camera
 * had taken it. The folder on disk is the shared state: photos are read from it and new ones are
 * written to it. Time moves only when a test steps it, which makes the delayed animation testable.
 */
#include "UITestSupport.h"
#include "colormodel/palettes/CLUserLibrary.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/graphics/Image.h"
#include "workspace/CustomImagePickerController.h"
#include "workspace/ImageGridViewController.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace mv {
namespace {

namespace fs = std::filesystem;

// A fatal assertion returns only from the function it stands in, so a failed save is reported here
// while the calling test carries on without the file.
void writePicture(const fs::path& path, int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), format));
}

std::shared_ptr<UIImage> picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 60, 30));
    return UIImage::imageWithCGImage(CGImage::create(image, CGColorSpace::deviceRGB()));
}

// The reader takes the size from the file's header without decoding the pixels. A file it cannot
// read gives an invalid size, which matches none of the expected ones.
QSize storedSize(const fs::path& path) { return QImageReader(QString::fromStdString(path.string())).size(); }

class BackgroundPicker : public test::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        folder = CLUserLibrary::userImagesFolder();
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        root = std::make_shared<UIViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    // Presents without animation, so no transition has to be stepped through. Call it before
    // grid() or takePhoto(), because picker is null until then.
    void show() {
        picker = CustomImagePickerController::create();
        root->presentModalViewController(picker, false);
        turn();
    }
    ImageGridViewController& grid() { return picker->grid(); }
    // The platform's picker shown over the grid, then a photo taken: the grid hears it as the
    // picker tells it. (The camera button asks Qt Multimedia for cameras, which these machines
    // lack; the grid then offers the Pictures folder through the same picker.)
    void takePhoto(std::shared_ptr<UIImage> photo) {
        // This picker is built by hand and presented from the grid, yet it is the outer
        // controller, the one show() created, that reports it as its modal controller.
        auto camera = std::make_shared<UIImagePickerController>();
        camera->setAllowsEditing(true);
        // shared_from_this() gives a pointer to a base class, so it is cast down to the grid's own
        // type before it can serve as the delegate.
        camera->setDelegate(std::static_pointer_cast<ImageGridViewController>(grid().shared_from_this()));
        grid().presentModalViewController(camera, true);
        step(0.5);
        ASSERT_EQ(picker->modalViewController(), camera.get());
        UIImagePickerMediaInfo info;
        // Only the edited image is filled in, so the photo the grid stores can come from nowhere
        // else.
        info.editedImage = std::move(photo);
        grid().imagePickerControllerDidFinishPickingMediaWithInfo(*camera, info);
        step(0.5);
    }

    fs::path folder;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<CustomImagePickerController> picker;
};

// Six files go into the folder and two are listed: the upper-case extension, the PNG, the broken
// file and the oversized one are all left out. The b photo is written before the a photo, so the
// expected order shows that the list is sorted by name and not by time of writing.
TEST_F(BackgroundPicker, BuiltInBackgroundsComeFirstThenTheUsersReadablePhotos) {
    writePicture(folder / "b-photo.jpg", 640, 480, "JPEG");
    writePicture(folder / "a-photo.jpg", 200, 300, "JPEG");
    writePicture(folder / "PHOTO.JPG", 200, 300, "JPEG");
    writePicture(folder / "shot.png", 200, 300, "PNG");
    // Seven bytes under a .jpg name: the extension alone must not get a file into the list.
    ASSERT_TRUE(writeFileAtomically(folder / "broken.jpg", std::vector<uint8_t>{0xff, 0xd8, 0xff, 0xe0, 1, 2, 3}));
    // A picture whose header claims 30,000 x 30,000 pixels, past the largest photo taken, is never decoded.
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImage(16, 16, QImage::Format_RGB32).save(&buffer, "JPEG");
        // Finds the JPEG frame header. Its two-byte marker is followed by a two-byte length and
        // one byte of precision, which puts the height at offset 5 and the width at offset 7. A
        // missing marker gives -1, and the assertion stops the test before any byte is patched.
        int sof = bytes.indexOf("\xff\xc0");
        ASSERT_GT(sof, 0);
        for (int at : {sof + 5, sof + 7}) {
            // Sizes are stored high byte first: 0x75 * 256 + 0x30 = 29,952 + 48 = 30,000.
            bytes[at] = char(0x75);
            bytes[at + 1] = char(0x30);
        }
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before the picker opens.
        std::ofstream(folder / "huge.jpg", std::ios::binary).write(bytes.constData(), bytes.size());
    }
    show();
    const auto& paths = grid().imagePaths();
    ASSERT_EQ(paths.size(), 5u);
    EXPECT_EQ(paths[0].filename(), "background01.png");
    EXPECT_EQ(paths[1].filename(), "background02.png");
    EXPECT_EQ(paths[2].filename(), "background03.png");
    EXPECT_EQ(paths[3], folder / "a-photo.jpg");
    EXPECT_EQ(paths[4], folder / "b-photo.jpg");
    ASSERT_EQ(grid().thumbnails().size(), 5u);
    for (const auto& thumbnail : grid().thumbnails()) EXPECT_EQ(thumbnail->size(), CGSizeMake(100, 100));
    EXPECT_EQ(grid().title(), "Images");
    // Four columns of 80 points, 2 points in from the edges.
    GridView& view = grid().gridView();
    EXPECT_EQ(view.numberOfColumns(), 4u);
    EXPECT_EQ(view.cellSize(), CGSizeMake(80, 80));
    ASSERT_EQ(view.visibleCells().size(), 5u);
    // Item 4 is the first of the second row: column 4 % 4 = 0, row 4 / 4 = 1, hence (0, 80).
    EXPECT_EQ(view.visibleCells()[4]->frame().origin, CGPointMake(0, 80));
    EXPECT_EQ(view.contentOffset(), CGPointMake(-2, -2));
}

TEST_F(BackgroundPicker, ATakenPhotoIsStoredAtMost480By320AtTopQualityAndJumpsIntoView) {
    show();
    // Also the index of the first new photo, since taken photos are appended to the end of the
    // list.
    const size_t before = grid().imagePaths().size();
    struct Case {
        // The smaller of 480 / width and 320 / height sets the scale, and nothing is enlarged. 400
        // x 300 fits as it is; 2000 x 1000 takes 0.24 and becomes 480 x 240; 300 x 900 takes 320 /
        // 900 and becomes 106.7, rounded to 107, by 320.
        int width, height;
        QSize stored;
    } cases[] = {{400, 300, {400, 300}}, {2000, 1000, {480, 240}}, {300, 900, {107, 320}}};
    for (const auto& c : cases) {
        takePhoto(picture(c.width, c.height));
        const fs::path stored = grid().imagePaths().back();
        EXPECT_EQ(stored.parent_path(), folder);
        EXPECT_EQ(stored.extension(), ".jpg");
        EXPECT_EQ(storedSize(stored), c.stored) << c.width << " x " << c.height;
    }
    ASSERT_EQ(grid().imagePaths().size(), before + 3);
    EXPECT_EQ(picker->modalViewController(), nullptr) << "the camera is closed";
    // Written at the encoder's top quality: its quantisation tables hold nothing but ones.
    Data jpeg = *readFile(grid().imagePaths()[before]);
    // A table's marker, length and id take 2 + 2 + 1 bytes, so its 64 one-byte entries run from
    // offset 5 up to 69.
    const uint8_t dqt[] = {0xff, 0xdb};
    auto table = std::search(jpeg.begin(), jpeg.end(), std::begin(dqt), std::end(dqt));
    ASSERT_LT(table + 69, jpeg.end());
    EXPECT_TRUE(std::all_of(table + 5, table + 69, [](uint8_t q) { return q == 1; }));
    // The last one jumps 0.8 s after the camera closed.
    GridViewCell* last = grid().gridView().cellForItemAtIndex(uint32_t(before + 2));
    ASSERT_TRUE(last);
    // takePhoto() already let 0.5 s pass after the camera closed. This brings it to 0.75 s, still
    // too early, and the next step to 0.8 s.
    step(0.25);
    EXPECT_EQ(last->layer()->animationForKey("jump"), nullptr);
    step(0.05);
    EXPECT_NE(last->layer()->animationForKey("jump"), nullptr);
}

TEST_F(BackgroundPicker, APhotoThatCannotBeStoredIsNotOffered) {
    show();
    const size_t before = grid().imagePaths().size();
    fs::remove_all(folder);
    // An ordinary file now stands where the folder was, so no path below it can be created.
    ASSERT_TRUE(writeFileAtomically(folder, std::vector<uint8_t>{'x'}));  // no folder to write into
    takePhoto(picture(300, 300));
    EXPECT_EQ(grid().imagePaths().size(), before);
    EXPECT_EQ(grid().thumbnails().size(), before);
    // Runs past the 0.8 s at which a stored photo's cell would jump, with no new cell there to
    // animate.
    step(1);
}

TEST_F(BackgroundPicker, CancelReachesTheDelegate) {
    struct Delegate : CustomImagePickerControllerDelegate {
        void customImagePickerDidPickImageAtPath(CustomImagePickerController&, const fs::path& p) override { picked = p; }
        void customImagePickerDidCancel(CustomImagePickerController&) override { cancelled = true; }
        fs::path picked;
        bool cancelled = false;
    };
    auto delegate = std::make_shared<Delegate>();
    show();
    picker->setPickerDelegate(delegate);
    grid().cancel();
    EXPECT_TRUE(delegate->cancelled);
    // Index 1 is the second built-in background. The pick still arrives after the cancel, so
    // cancelling does not detach the delegate.
    grid().gridView().selectItemAtIndex(1, false);
    EXPECT_EQ(delegate->picked.filename(), "background02.png");
}

}  // namespace
}  // namespace mv
