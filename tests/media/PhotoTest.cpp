#include "platform/media/ImagePickerController.h"
#include "platform/media/PhotoAlbum.h"

#include "ArithmeticJpeg.h"
#include "HostilePictures.h"
#include "JpegHeader.h"
#include "ManyGroupsWebp.h"
#include "UITestSupport.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/JpegLayout.h"
#include "platform/graphics/PictureReader.h"
#include "platform/media/PictureFolderList.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/scroll/TableView.h"
#include "platform/ui/scroll/ScrollView.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QUrl>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <optional>
#include <string>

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
    // Whether the pick ended, taken or refused with an alert, within `ms`.
    bool waitForPickOrRefusal(int ms) const {
        return QTest::qWaitFor([&] { return picked || !AlertPanel::visiblePanels().empty(); }, ms);
    }
};

// Files a test adds to the library, removed when it ends however it ends: the other tests find the
// library as it was.
struct RemovedAfter {
    std::function<void()> remove;
    ~RemovedAfter() { remove(); }
};

// The grid's thumbnails, in the order of the library's files.
std::vector<std::shared_ptr<UIButton>> thumbnailsOf(UIImagePickerController& picker) {
    std::vector<std::shared_ptr<UIButton>> thumbnails;
    for (auto& grid : picker.view()->subviews())
        if (std::dynamic_pointer_cast<UIScrollView>(grid))
            for (auto& v : grid->subviews())
                if (auto button = std::dynamic_pointer_cast<UIButton>(v)) thumbnails.push_back(button);
    return thumbnails;
}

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
    const auto thumbnails = thumbnailsOf(*picker);
    ASSERT_EQ(thumbnails.size(), 2u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnails[0]->currentImage() && thumbnails[1]->currentImage(); }, 5000));
    EXPECT_EQ(thumbnails[1]->currentImage()->size().width, 200);  // a.png as it is: a thumbnail is never enlarged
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

// A photo whose decoder works on the whole picture for a thumbnail too (a JPEG slow to decode, any
// WebP) is decoded once: the grid reads it at the size a pick keeps, in its run, makes its
// thumbnail from that picture, and a tap takes that picture without decoding the file again, when
// its reader had read nothing before it. One read by the run's reader after another (a WebP like
// the one before it) is read anew for its pick, by a reader of its own. A file written since is
// read anew, even with its size and modification time put back.
TEST_F(PhotoTest, APhotoDecodedWholeForItsThumbnailIsDecodedOnceForItsPick) {
    // Four passes over a million blocks.
    const fs::path slow = pictures / "slow.jpg", webp = pictures / "photo.webp", again = pictures / "photo2.webp";
    const std::string bytes = test::jpegScans(8000, 8000, 4);
    std::ofstream(slow, std::ios::binary) << bytes;
    // Past the memory the small photos before it take, so that its run's reader is not theirs.
    QImage photo(3000, 2800, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    ASSERT_TRUE(photo.save(QString::fromStdString(webp.string()), "webp"));
    ASSERT_TRUE(photo.save(QString::fromStdString(again.string()), "webp"));
    const RemovedAfter removed{[&] {
        fs::remove(slow);
        fs::remove(webp);
        fs::remove(again);
    }};
    auto picker = std::make_shared<UIImagePickerController>();
    auto delegate = std::make_shared<PickRecorder>();
    picker->setDelegate(delegate);
    UIWindow window;
    window.makeKeyAndVisible();
    window.setRootViewController(picker);
    const auto& files = picker->libraryFiles();
    const auto thumbnails = thumbnailsOf(*picker);
    ASSERT_EQ(thumbnails.size(), files.size());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(thumbnails.begin(), thumbnails.end(), [](const auto& t) { return t->currentImage() != nullptr; });
    }, 30000));
    const auto thumbnailOf = [&](const fs::path& file) {
        return thumbnails.at(size_t(std::find(files.begin(), files.end(), file) - files.begin()))->currentImage();
    };
    EXPECT_EQ(thumbnailOf(slow)->size().width, 150);
    EXPECT_EQ(thumbnailOf(webp)->size().height, 150);

    uint64_t decoded = UIImagePickerController::picturesDecoded();
    for (const auto& [file, size] : {std::pair(slow, QSize(1280, 1280)), std::pair(webp, QSize(1371, 1280)),
                                     std::pair(again, QSize(1371, 1280))}) {
        SCOPED_TRACE(file);
        delegate->picked.reset();
        picker->pickImageAtPath(file);
        ASSERT_TRUE(delegate->waitForPickOrRefusal(30000));
        ASSERT_TRUE(delegate->picked && delegate->picked->originalImage);
        EXPECT_EQ(delegate->picked->originalImage->uprightImage().size(), size);
        EXPECT_EQ(UIImagePickerController::picturesDecoded(), decoded + (file == again ? 1 : 0))
            << (file == again ? "read again by a reader of its own" : "picked without decoding again");
        decoded = UIImagePickerController::picturesDecoded();
    }

    // Its bytes rewritten in place, with its time and size put back: read again, and found to be
    // no picture.
    const auto modified = fs::last_write_time(slow);
    std::ofstream(slow, std::ios::binary) << std::string(bytes.size(), '\0');
    fs::last_write_time(slow, modified);
    delegate->picked.reset();
    picker->pickImageAtPath(slow);
    ASSERT_TRUE(delegate->waitForPickOrRefusal(5000));
    EXPECT_FALSE(delegate->picked);
    EXPECT_EQ(UIImagePickerController::picturesDecoded(), decoded + 1);
    ASSERT_EQ(AlertPanel::visiblePanels().size(), 1u);
    auto* alert = dynamic_cast<UIAlertView*>(AlertPanel::visiblePanels()[0].get());
    ASSERT_TRUE(alert);
    EXPECT_NE(alert->message().find("not a picture"), std::string::npos) << alert->message();
    alert->dismissWithClickedButtonIndex(0, false);
}

// The thumbnails still queued when the picker closes are not decoded.
TEST_F(PhotoTest, AClosedPickersQueuedThumbnailsAreNotDecoded) {
    // Pictures each a while to decode, so that most are still queued when the picker closes.
    QImage large(3000, 2000, QImage::Format_RGB32);
    for (int y = 0; y < large.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(large.scanLine(y));
        for (int x = 0; x < large.width(); ++x) line[x] = qRgb(x % 256, y % 256, (x + y) % 256);
    }
    std::vector<fs::path> queued{pictures / "queued-0.png"};
    ASSERT_TRUE(large.save(QString::fromStdString(queued.back().string()), "PNG"));
    for (int i = 1; i < 12; ++i) {
        queued.push_back(pictures / ("queued-" + std::to_string(i) + ".png"));
        fs::copy_file(queued.front(), queued.back());
    }
    const RemovedAfter removed{[&] {
        for (const auto& file : queued) fs::remove(file);
    }};
    uint64_t closed = 0;
    {
        auto picker = std::make_shared<UIImagePickerController>();
        UIWindow window;
        window.makeKeyAndVisible();
        window.setRootViewController(picker);
        const auto thumbnails = thumbnailsOf(*picker);
        ASSERT_EQ(thumbnails.size(), picker->libraryFiles().size());
        ASSERT_EQ(picker->libraryFiles().front(), pictures / "Holidays" / "b.JPG");
        ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnails.front()->currentImage() != nullptr; }, 30000));
        window.setRootViewController(nullptr);
        picker.reset();
        closed = UIImagePickerController::picturesDecoded();
    }
    for (const auto& file : queued) fs::remove(file);
    // A picker opened next, without them, has its thumbnails read after all those queued before them.
    auto next = std::make_shared<UIImagePickerController>();
    UIWindow window;
    window.makeKeyAndVisible();
    window.setRootViewController(next);
    const auto thumbnails = thumbnailsOf(*next);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(thumbnails.begin(), thumbnails.end(), [](const auto& t) { return t->currentImage() != nullptr; });
    }, 30000));
    // The one being read as the picker closed, and the next picker's own.
    EXPECT_LE(UIImagePickerController::picturesDecoded() - closed, 1 + thumbnails.size());
}

// The desktop portal's file chooser as a desktop runs it, on a connection of its own so that the
// calls cross the session bus: OpenFile answers the request's handle, then the request's
// Response signal brings the answer the test chose (0 with the file, or 1: cancelled).
class FileChooserPortalStandIn : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != "org.freedesktop.portal.FileChooser" || message.member() != "OpenFile") return false;
        const QList<QVariant> args = message.arguments();
        title = args.value(1).toString();
        const QVariantMap options = qdbus_cast<QVariantMap>(args.value(2));
        optionNames = options.keys();
        const QString handle = "/org/freedesktop/portal/desktop/request/" + message.service().mid(1).replace('.', '_') + "/" +
                               options.value("handle_token").toString();
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
        QDBusMessage response = QDBusMessage::createSignal(handle, "org.freedesktop.portal.Request", "Response");
        QVariantMap results;
        if (code == 0) results["uris"] = QStringList{QUrl::fromLocalFile(QString::fromStdString(file.string())).toString()};
        response << code << results;
        connection.send(response);
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    uint code = 0;
    fs::path file;
    QString title;
    QStringList optionNames;
};

class FileChooserTest : public PhotoTest {
protected:
    void SetUp() override {
        PhotoTest::SetUp();
        picker = std::make_shared<UIImagePickerController>();
        picker->setDelegate(delegate);
        window.makeKeyAndVisible();
        window.setRootViewController(picker);
        // A picture well away from Pictures.
        elsewhere = dataRootDirectory() / "home" / "Scans";
        fs::create_directories(elsewhere);
        QImage(30, 20, QImage::Format_RGB32).save(QString::fromStdString((elsewhere / "d.png").string()));
        std::ofstream(elsewhere / "notes.txt") << "not a picture";
        fs::create_directories(dataRootDirectory() / "home" / ".config");
        setenv("HOME", (dataRootDirectory() / "home").c_str(), 1);
    }
    // The bar's left button ("Other...", or "Photos" over the folder list), tapped.
    void tapLeftBarButton() {
        window.layoutIfNeeded();
        for (auto& view : picker->view()->subviews())
            if (auto bar = std::dynamic_pointer_cast<UINavigationBar>(view)) {
                UIView* button = bar->topItem()->leftBarButtonItem()->view();
                test::TouchInjector(window).tap(button->convertPointToView(
                    CGPointMake(CGRectGetMidX(button->bounds()), CGRectGetMidY(button->bounds())), &window));
                return;
            }
        ADD_FAILURE() << "no bar";
    }
    std::string barTitle() {
        for (auto& view : picker->view()->subviews())
            if (auto bar = std::dynamic_pointer_cast<UINavigationBar>(view)) return bar->topItem()->title();
        return {};
    }
    void tapRow(UITableView& table, int64_t row) {
        const CGRect r = table.convertRectToView(table.rectForRowAtIndexPath({0, row}), &window);
        test::TouchInjector(window).tap(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)));
    }

    std::shared_ptr<UIImagePickerController> picker;
    std::shared_ptr<PickRecorder> delegate = std::make_shared<PickRecorder>();
    UIWindow window;
    fs::path elsewhere;
};

TEST_F(FileChooserTest, OtherTakesAPictureFromTheDesktopsFileChooser) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run the tests under scripts/start-services";
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "portal-stand-in");
    FileChooserPortalStandIn portal;
    portal.file = elsewhere / "d.png";
    ASSERT_TRUE(bus.registerVirtualObject("/org/freedesktop/portal/desktop", &portal));
    ASSERT_TRUE(bus.registerService("org.freedesktop.portal.Desktop")) << "another portal owns the name";

    // Cancelled in the desktop's chooser: the grid stays, nothing is picked.
    portal.code = 1;
    tapLeftBarButton();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !portal.title.isEmpty(); }, 5000));
    QTest::qWait(100);
    EXPECT_FALSE(delegate->picked.has_value());
    EXPECT_FALSE(picker->folderList());

    portal.code = 0;
    portal.title.clear();
    tapLeftBarButton();
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->picked.has_value(); }, 5000));
    EXPECT_EQ(portal.title, "Choose a Picture");
    for (const char* option : {"handle_token", "filters", "modal"}) EXPECT_TRUE(portal.optionNames.contains(option)) << option;
    EXPECT_EQ(delegate->picked->path, elsewhere / "d.png");
    ASSERT_TRUE(delegate->picked->originalImage);
    EXPECT_EQ(delegate->picked->originalImage->size().width, 30);
    EXPECT_FALSE(picker->folderList());

    bus.unregisterService("org.freedesktop.portal.Desktop");
    bus.unregisterObject("/org/freedesktop/portal/desktop");
    QDBusConnection::disconnectFromBus("portal-stand-in");
}

// No portal on the bus: the picker's own folder list, from the home folder, its folders first.
TEST_F(FileChooserTest, WithoutAPortalOtherShowsAFolderListToChooseFrom) {
    tapLeftBarButton();
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->folderList() != nullptr; }, 5000));
    auto list = picker->folderList();
    EXPECT_EQ(list->folder(), dataRootDirectory() / "home");
    EXPECT_EQ(barTitle(), "home");
    EXPECT_EQ(list->entries(), std::vector<fs::path>{elsewhere});
    UITableView& table = *list->tableView();
    window.layoutIfNeeded();
    tapRow(table, 1);  // below the parent folder's row: Scans
    EXPECT_EQ(list->folder(), elsewhere);
    EXPECT_EQ(barTitle(), "Scans");
    EXPECT_EQ(list->entries(), std::vector<fs::path>{elsewhere / "d.png"});
    window.layoutIfNeeded();
    tapRow(table, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->picked.has_value(); }, 5000));
    EXPECT_EQ(delegate->picked->path, elsewhere / "d.png");

    // The parent folder's row goes up; "Photos" goes back to the grid.
    tapRow(table, 0);
    EXPECT_EQ(list->folder(), dataRootDirectory() / "home");
    tapLeftBarButton();
    EXPECT_FALSE(picker->folderList());
    EXPECT_EQ(barTitle(), "Photos");
}

// The folder list's rows scroll under the picker's bar, which shows as before; an empty Pictures
// folder says where the photos come from and what "Other..." does.
TEST_F(FileChooserTest, TheFolderListScrollsUnderTheBarAndAnEmptyLibrarySaysWherePhotosComeFrom) {
    for (int i = 0; i < 40; ++i) fs::create_directories(dataRootDirectory() / "home" / ("Folder " + std::to_string(i)));
    picker->showFolderList(dataRootDirectory() / "home");
    window.layoutIfNeeded();
    const QImage before = window.renderImage(2);
    picker->folderList()->tableView()->setContentOffset(CGPointMake(0, 600));
    window.layoutIfNeeded();
    const QImage after = window.renderImage(2);
    int barDiffers = 0, listDiffers = 0;
    for (float x = 2; x < 320; x += 6) {
        for (float y = 21; y < 64; y += 3) barDiffers += test::pixelAt(before, {x, y}) != test::pixelAt(after, {x, y});
        for (float y = 70; y < 470; y += 10) listDiffers += test::pixelAt(before, {x, y}) != test::pixelAt(after, {x, y});
    }
    EXPECT_EQ(barDiffers, 0);
    EXPECT_GT(listDiffers, 0);

    fs::remove_all(pictures);
    auto empty = std::make_shared<UIImagePickerController>();
    window.setRootViewController(empty);
    std::function<const UILabel*(const UIView&)> note = [&](const UIView& view) -> const UILabel* {
        if (auto label = dynamic_cast<const UILabel*>(&view); label && label->text() == UIImagePickerController::emptyLibraryNote())
            return label;
        for (const auto& sub : view.subviews())
            if (auto found = note(*sub)) return found;
        return nullptr;
    };
    const UILabel* said = note(*empty->view());
    ASSERT_TRUE(said);
    EXPECT_NE(said->text().find(pictures.string()), std::string::npos) << said->text();
    EXPECT_NE(said->text().find("Other"), std::string::npos) << said->text();
    EXPECT_FALSE(said->isHidden());
}

// A JPEG file with an EXIF block that holds only the orientation tag.
void writeJpegWithOrientation(const fs::path& path, const QImage& image, int orientation) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "JPEG", 95));
    const char exif[] = {'\xFF', '\xE1', 0, 34, 'E', 'x', 'i', 'f', 0, 0,
                         'M', 'M', 0, 42, 0, 0, 0, 8,               // big-endian TIFF header, first directory at 8
                         0, 1,                                      // one entry:
                         1, 0x12, 0, 3, 0, 0, 0, 1, 0, char(orientation), 0, 0,  // orientation, one short
                         0, 0, 0, 0};                               // no further directory
    jpeg.insert(2, QByteArray(exif, sizeof exif));
    std::ofstream(path, std::ios::binary).write(jpeg.constData(), jpeg.size());
}

// The stored bitmap is kept and the EXIF orientation becomes the image's flag, so it is turned
// once, where it is drawn; the edited square is upright.
TEST_F(PhotoTest, APhotosExifOrientationBecomesItsOrientationFlag) {
    const UIImageOrientation expected[] = {UIImageOrientation::Up,           UIImageOrientation::UpMirrored,
                                           UIImageOrientation::Down,         UIImageOrientation::DownMirrored,
                                           UIImageOrientation::LeftMirrored, UIImageOrientation::Right,
                                           UIImageOrientation::RightMirrored, UIImageOrientation::Left};
    QImage stored(64, 48, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) stored.setPixelColor(x, y, Qt::red);  // the stored top-left quarter
    auto picker = std::make_shared<UIImagePickerController>();
    picker->setAllowsEditing(true);
    for (int exif = 1; exif <= 8; ++exif) {
        const fs::path file = pictures / ("turned" + std::to_string(exif) + ".jpg");
        writeJpegWithOrientation(file, stored, exif);
        auto delegate = std::make_shared<PickRecorder>();
        picker->setDelegate(delegate);
        picker->pickImageAtPath(file);
        ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->picked.has_value(); }, 5000)) << exif;
        const auto& original = *delegate->picked->originalImage;
        EXPECT_EQ(original.imageOrientation(), expected[exif - 1]) << exif;
        EXPECT_EQ(original.CGImageRef()->width(), 64u) << exif;
        EXPECT_TRUE(test::near(original.CGImageRef()->qImage().pixelColor(8, 8), Qt::red, 12)) << exif;  // not turned
        EXPECT_EQ(delegate->picked->editedImage->imageOrientation(), UIImageOrientation::Up) << exif;
        EXPECT_EQ(original.uprightImage().size(), exif >= 5 ? QSize(48, 64) : QSize(64, 48)) << exif;
    }
}

// Picked pictures are read at the size kept of them: a camera photo past 100 megapixels is
// taken, decoded small; a picture that cannot be read picks nothing and says why in words.
TEST_F(PhotoTest, LargePhotosAreTakenSmallAndUnreadablePicturesSayWhy) {
    // Beside the Pictures folder, so that no picker's grid reads them for thumbnails.
    const fs::path folder = dataRootDirectory() / "Camera";
    fs::create_directories(folder);
    fs::copy_file(pictures / "a.png", folder / "a.png", fs::copy_options::overwrite_existing);
    std::ofstream(folder / "notes.txt") << "not a picture";
    QImage camera(12000, 9000, QImage::Format_Grayscale8);  // 108 megapixels
    camera.fill(140);
    ASSERT_TRUE(camera.save(QString::fromStdString((folder / "camera.jpg").string()), "JPEG", 60));
    QImage wide(9000, 9000, QImage::Format_Grayscale8);  // past what a PNG may take decoded
    wide.fill(90);
    ASSERT_TRUE(wide.save(QString::fromStdString((folder / "wide.png").string()), "PNG"));
    std::string jpeg;
    {
        std::ifstream in(pictures / "Holidays" / "b.JPG", std::ios::binary);
        jpeg.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(folder / "cut.jpg", std::ios::binary) << jpeg.substr(0, 4) << std::string(2000, '\x55');
    // A progressive JPEG is decoded from all its coefficients at full size: one of 108 megapixels
    // would hold 324 MB of them, with its picture past what one may take; a small one is read. Past 400 megapixels nothing is read at all.
    std::ofstream(folder / "progressive.jpg", std::ios::binary) << test::jpegHeader(12000, 9000, true);
    std::ofstream(folder / "huge.jpg", std::ios::binary) << test::jpegHeader(30000, 20000, false);
    // The decoder passes over FF 00 and the APP segment after it, which hides a small frame.
    const std::string hidden = test::jpegHeader(16, 16, false);
    std::ofstream(folder / "hidden-frame.jpg", std::ios::binary)
        << "\xFF\xD8" << std::string("\xFF\x00\x00\x06", 4) << test::jpegSegment('\xE1', hidden.substr(2, hidden.size() - 4))
        << test::jpegHeader(12000, 9000, true).substr(2);
    // A million blocks gone through 20,000 times, at 10 bytes a scan; refinements going through
    // every coefficient of 2^20 blocks 30 times, or of 33,489 blocks 997 times, a few bytes each.
    std::ofstream(folder / "many-scans.jpg", std::ios::binary) << test::jpegScans(8000, 8000, 20000);
    std::ofstream(folder / "refinements.jpg", std::ios::binary) << test::jpegRefinements(8192, 8192, 32);
    std::ofstream(folder / "999-scans.jpg", std::ios::binary) << test::jpegRefinements(1464, 1464, 999);
    // Coded arithmetically and cut short, the decoder decodes every coefficient of 2.25 million
    // blocks past its bytes, for seconds: the reader's CPU ceiling stops it. A photo coded so is read.
    const QImage shades = test::photoOfShades(4000, 3000);
    std::ofstream(folder / "arithmetic-photo.jpg", std::ios::binary) << test::arithmeticJpeg(shades, false);
    std::ofstream(folder / "arithmetic-progressive-photo.jpg", std::ios::binary) << test::arithmeticJpeg(shades, true);
    std::ofstream(folder / "arithmetic.jpg", std::ios::binary) << test::arithmeticScanCutShort(12000);
    // Before the frame of a small readable picture: markers the decoder passes over at no cost,
    // and comments it keeps at a cost that grows with their square.
    std::string restarts, comments;
    for (int i = 0; i < 10001; ++i) {
        restarts += "\xFF\xD0";
        comments += test::jpegSegment('\xFE', "note");
    }
    std::ofstream(folder / "restart-markers.jpg", std::ios::binary) << jpeg.substr(0, 2) << restarts << jpeg.substr(2);
    std::ofstream(folder / "comments.jpg", std::ios::binary) << jpeg.substr(0, 2) << comments << jpeg.substr(2);
    QImageWriter small(QString::fromStdString((folder / "small-progressive.jpg").string()), "jpeg");
    small.setProgressiveScanWrite(true);
    QImage colour(640, 480, QImage::Format_RGB32);
    colour.fill(Qt::darkCyan);
    ASSERT_TRUE(small.write(colour));
    // A photo's scans, as an encoder writes them progressively, over 12 megapixels of detail.
    QImageWriter photo(QString::fromStdString((folder / "photo-progressive.jpg").string()), "jpeg");
    photo.setProgressiveScanWrite(true);
    QImage detail(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < detail.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(detail.scanLine(y));
        for (int x = 0; x < detail.width(); ++x) line[x] = qRgb(x * 7 % 256, y * 5 % 256, (x ^ y) % 256);
    }
    ASSERT_TRUE(photo.write(detail));
    QFile written(QString::fromStdString((folder / "small-progressive.jpg").string()));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    ASSERT_GT(readJpegLayout(written)->wholeCoefficientBytes, 0u) << "written progressively";
    const struct {
        const char* file;
        QSize size;           // taken at this size,
        const char* refusal;  // or refused saying this
    } rows[] = {
        {"camera.jpg", QSize(1707, 1280), nullptr},
        {"small-progressive.jpg", QSize(640, 480), nullptr},
        {"progressive.jpg", {}, "too large to be read (108 megapixels of this kind of JPEG take 400 MB to read; at most 384 MB)"},
        {"huge.jpg", {}, "too large to be read (600 megapixels; at most 400 in this format)"},
        {"hidden-frame.jpg", {}, "too large to be read (108 megapixels of this kind of JPEG take 400 MB to read; at most 384 MB)"},
        {"many-scans.jpg", {}, "too many scans for its size to be read (64.0 megapixels in 9 or more scans)"},
        {"refinements.jpg", {}, "too many fine-detail scans for its size to be read (67.1 megapixels in 7 or more scans)"},
        {"999-scans.jpg", {}, "too many fine-detail scans for its size to be read (2.1 megapixels in 161 or more scans)"},
        {"arithmetic.jpg", {}, "takes longer to read than a photo may take"},
        {"arithmetic-photo.jpg", QSize(1707, 1280), nullptr},
        {"arithmetic-progressive-photo.jpg", QSize(1707, 1280), nullptr},
        {"photo-progressive.jpg", QSize(1707, 1280), nullptr},
        {"restart-markers.jpg", QSize(40, 60), nullptr},
        {"comments.jpg", {}, "too many comments and metadata segments to be read (more than 10000)"},
        {"a.png", QSize(200, 100), nullptr},
        {"wide.png", {}, "too large"},
        {"cut.jpg", {}, "damaged"},
        {"notes.txt", {}, "not a picture"},
        {"missing.jpg", {}, "could not be opened"},
    };
    UIWindow window;
    window.makeKeyAndVisible();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        auto picker = std::make_shared<UIImagePickerController>();
        auto delegate = std::make_shared<PickRecorder>();
        picker->setDelegate(delegate);
        picker->pickImageAtPath(folder / row.file);
        ASSERT_TRUE(delegate->waitForPickOrRefusal(20000))
            << "waited for the picture to be picked or refused";
        if (row.refusal) {
            EXPECT_FALSE(delegate->picked);
            ASSERT_EQ(AlertPanel::visiblePanels().size(), 1u);
            auto* alert = dynamic_cast<UIAlertView*>(AlertPanel::visiblePanels()[0].get());
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->title(), "This Picture Cannot Be Used");
            EXPECT_NE(alert->message().find(row.refusal), std::string::npos) << alert->message();
            EXPECT_NE(alert->message().find(row.file), std::string::npos) << alert->message();
            alert->dismissWithClickedButtonIndex(0, false);
        } else {
            ASSERT_TRUE(delegate->picked && delegate->picked->originalImage);
            EXPECT_EQ(delegate->picked->originalImage->uprightImage().size(), row.size);
        }
    }
    fs::remove_all(folder);
}

// Pictures in the library that cost far more than their size, whatever their names: none shows a
// thumbnail, and each picked says why in words.
TEST_F(PhotoTest, PicturesCostingFarMoreThanTheirSizeShowNoThumbnailAndSayWhyWhenPicked) {
    const std::string compressedDrawing = test::svgDrawing(60000000, true);
    const char* notRead = "not a picture that can be read here";
    const struct {
        const char* file;
        std::string bytes;
        const char* refusal;
    } rows[] = {
        {"drawing.webp", compressedDrawing, notRead},
        {"drawing.png", compressedDrawing, notRead},
        {"drawing.jpg", compressedDrawing, notRead},
        {"plain-drawing.png", test::svgDrawing(100, false), notRead},
        {"grey.png", test::png(10000, 10000, 8, 0), "too large to be read (100 megapixels of this kind of PNG take 600 MB to read; at most 384 MB)"},
        {"runs.bmp", test::runLengthBmp(9000, 9000), "too large to be read (81.0 megapixels of this kind of BMP take 491 MB to read; at most 384 MB)"},
        {"frames.gif", test::animatedGif(10000, 10000, 100000), "too large to be read (100 megapixels of this kind of GIF take 795 MB to read; at most 384 MB)"},
        {"long-codes.gif", test::gifOfLongCodes(300000), "would take too long to read"},
        {"profiles.png", test::pngOfProfiles(2000), "carries too large a colour profile to be read"},
        // Past the walks: stopped at the reader's memory ceiling.
        {"groups.webp", test::losslessWebpOfManyGroups(1024, 1024, 65536), "needs more memory than a photo may take"},
        {"alpha-groups.webp", test::lossyWebpWithAlphaOfManyGroups(1024, 1024, 65536),
         "needs more memory than a photo may take"},
    };
    for (const auto& row : rows) std::ofstream(pictures / row.file, std::ios::binary) << row.bytes;
    // Read last, on the same queue as the others' thumbnails.
    QImage last(60, 40, QImage::Format_RGB32);
    last.fill(Qt::darkCyan);
    ASSERT_TRUE(last.save(QString::fromStdString((pictures / "zz-last.webp").string()), "webp"));
    // The other tests find the library as it was.
    const RemovedAfter removed{[&] {
        for (const auto& row : rows) fs::remove(pictures / row.file);
        fs::remove(pictures / "zz-last.webp");
    }};

    auto picker = std::make_shared<UIImagePickerController>();
    UIWindow window;
    window.makeKeyAndVisible();
    window.setRootViewController(picker);
    std::vector<std::shared_ptr<UIButton>> thumbnails;
    for (auto& grid : picker->view()->subviews())
        if (std::dynamic_pointer_cast<UIScrollView>(grid))
            for (auto& v : grid->subviews())
                if (auto button = std::dynamic_pointer_cast<UIButton>(v)) thumbnails.push_back(button);
    const auto files = picker->libraryFiles();
    ASSERT_EQ(thumbnails.size(), files.size());
    ASSERT_EQ(files.back(), pictures / "zz-last.webp");
    EXPECT_TRUE(QTest::qWaitFor([&] { return thumbnails.back()->currentImage() != nullptr; }, 60000));
    for (size_t i = 0; i < files.size(); ++i) {
        const bool hostile = std::any_of(std::begin(rows), std::end(rows), [&](const auto& row) { return files[i] == pictures / row.file; });
        EXPECT_EQ(thumbnails[i]->currentImage() == nullptr, hostile) << files[i];
    }
    window.setRootViewController(nullptr);

    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        auto pick = std::make_shared<UIImagePickerController>();
        auto delegate = std::make_shared<PickRecorder>();
        pick->setDelegate(delegate);
        pick->pickImageAtPath(pictures / row.file);
        ASSERT_TRUE(delegate->waitForPickOrRefusal(60000));
        EXPECT_FALSE(delegate->picked);
        ASSERT_EQ(AlertPanel::visiblePanels().size(), 1u);
        auto* alert = dynamic_cast<UIAlertView*>(AlertPanel::visiblePanels()[0].get());
        ASSERT_TRUE(alert);
        EXPECT_NE(alert->message().find(row.refusal), std::string::npos) << alert->message();
        alert->dismissWithClickedButtonIndex(0, false);
    }
    // The picker still picks.
    auto pick = std::make_shared<UIImagePickerController>();
    auto delegate = std::make_shared<PickRecorder>();
    pick->setDelegate(delegate);
    pick->pickImageAtPath(pictures / "zz-last.webp");
    ASSERT_TRUE(delegate->waitForPickOrRefusal(60000));
    EXPECT_TRUE(delegate->picked);
}

// A pick whose reader works without end, or crashes, is refused in words while the window is
// served; the next pick is taken.
TEST_F(PhotoTest, APickWhoseReaderNeverEndsOrCrashesIsRefusedWhileTheWindowIsServed) {
    for (const auto& [hook, refusal] : {std::pair{"spin", pictureTakesTooLong()}, std::pair{"crash", pictureReaderStopped()}}) {
        SCOPED_TRACE(hook);
        setenv("MYVELTORA_PICTURE_READER_HOOK", hook, 1);
        auto pick = std::make_shared<UIImagePickerController>();
        auto delegate = std::make_shared<PickRecorder>();
        pick->setDelegate(delegate);
        int turns = 0;
        QTimer served;
        QObject::connect(&served, &QTimer::timeout, [&] { ++turns; });
        served.start(20);
        pick->pickImageAtPath(pictures / "a.png");
        ASSERT_TRUE(delegate->waitForPickOrRefusal(120000));
        unsetenv("MYVELTORA_PICTURE_READER_HOOK");
        EXPECT_FALSE(delegate->picked);
        ASSERT_EQ(AlertPanel::visiblePanels().size(), 1u);
        auto* alert = dynamic_cast<UIAlertView*>(AlertPanel::visiblePanels()[0].get());
        ASSERT_TRUE(alert);
        EXPECT_NE(alert->message().find(refusal), std::string::npos) << alert->message();
        alert->dismissWithClickedButtonIndex(0, false);
        if (std::string(hook) == "spin") {
            EXPECT_GT(turns, 10) << "the run loop turned while the reader spun";
        }
    }
    auto pick = std::make_shared<UIImagePickerController>();
    auto delegate = std::make_shared<PickRecorder>();
    pick->setDelegate(delegate);
    pick->pickImageAtPath(pictures / "a.png");
    ASSERT_TRUE(delegate->waitForPickOrRefusal(60000));
    EXPECT_TRUE(delegate->picked);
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
