// The user's data on a disk that takes no more: the program's Library on a small file system of
// the test's own filled to the last byte, the same folder read-only, and the writer failing with
// EIO. Each time a palette edited by the user, the palettes' order, the settings, a peer's palette
// and CMYK set taken with YES and a display calibration all fail to be written: the window says so
// once, the peers are told the truth, the files on disk stay as they were, and every change is
// written, and said to be, once the disk takes it again, without another edit.
#include "../devicelink/DeviceLinkFixture.h"
#include "LaunchedApp.h"
#include "ReadOnlyFolder.h"
#include "SmallFileSystem.h"

#include "app/LastingNotices.h"
#include "app/UnsavedChangeNotices.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/view/Screen.h"
#include "colormodel/cmyk/CMYKController.h"
#include "colormodel/cmyk/CMYKSetFile.h"
#include "colormodel/palettes/PaletteCoding.h"
#include "colormodel/profile/CLProfile.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UnsavedChanges.h"
#include "platform/foundation/UserDefaults.h"

#include <cctype>
#include <map>
#include <memory>

namespace mv {
namespace {

namespace fs = std::filesystem;

struct Peer : RawPeer {
    std::string cookie;
    explicit Peer(uint16_t port) : RawPeer(port, "127.0.0.1") { cookie = openSession(); }
    std::string post(const std::string& path, const Data& body) {
        send("POST " + path + " HTTP/1.1\r\nCookie: " + cookie + "\r\nx-myveltora-src-device-name: Studio Mac\r\n" +
             "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body.begin(), body.end()));
        return statusStepping();  // the user answers as the clock moves on
    }
};

// The main screen as the strip answers a taken palette: it becomes the current (first) palette.
struct TakingMainScreen : test::RecordingMainScreen {
    void replaceCurrentPaletteWithPalette(const std::shared_ptr<CLUserLibrary>& palette) override {
        RecordingMainScreen::replaceCurrentPaletteWithPalette(palette);
        CLUserLibrary::userLibraries().front()->updateFromPalette(*palette);
    }
};

// As a peer sends a palette: with its photo in the archive when it has one.
Data paletteArchive(const std::string& name, int photoWidth = 0) {
    registerPaletteCodingClasses();
    auto palette = std::make_shared<CLUserLibrary>();
    palette->setName(name);
    if (photoWidth > 0) {
        QImage pixels(photoWidth, photoWidth * 3 / 4, QImage::Format_RGB32);
        pixels.fill(QColor(40, 140, 90));
        palette->setCarriedExtractionImage(UIImage::imageWithCGImage(CGImage::create(pixels, CGColorSpace::deviceRGB())));
        palette->setEncodeExtractionImage(true);
    }
    return KeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const Coding>(palette));
}

fs::path library() { return dataRootDirectory() / "Library"; }

// Every file under the Library, with its bytes, but the filler of a full disk.
std::map<std::string, Data> filesOnDisk() {
    std::map<std::string, Data> files;
    for (const auto& entry : fs::recursive_directory_iterator(library()))
        if (entry.is_regular_file() && entry.path().filename() != ".filler")
            files[fs::relative(entry.path(), library()).string()] = readFile(entry.path()).value_or(Data{});
    return files;
}

std::string savedName(const CLUserLibrary::Ref& palette) {
    auto object = KeyedUnarchiver::unarchiveObjectWithFile(CLUserLibrary::userPalettesFolder() / (palette->uuid() + ".iupf"));
    auto saved = std::dynamic_pointer_cast<CLUserLibrary>(object);
    return saved ? saved->name() : "(unreadable)";
}

// The words with their first letter as it stands inside a sentence.
std::string lowered(std::string text) {
    if (!text.empty()) text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

enum class Way { FullDisk, ReadOnly, FailingWriter };

class UnsavedChangesTest : public test::LaunchedApp {
protected:
    void SetUp() override {
        UnsavedChanges::resetForTesting();
        fs::remove_all(library());
        disk = std::make_unique<test::SmallFileSystem>(library());
        if (!disk->mounted()) GTEST_SKIP() << test::SmallFileSystem::kRefused;
        screen = std::make_shared<TakingMainScreen>();
        LaunchedApp::SetUp();
        delegate->applicationDidBecomeActive(UIApplication::sharedApplication());
        ASSERT_TRUE(delegate->server()->serverSocket());
        // Everything as a running program has it on disk, the folders of its stores made.
        ASSERT_TRUE(CLUserLibrary::syncLibrariesThatNeedIt());
        CMYKController::cmykFolder();
        CLProfile::profilesFolder();
        fs::create_directories(cachesDirectory());
        UserDefaults::standardUserDefaults().setObject(Value("before"), "unsavedChangesTest");
        ASSERT_TRUE(UserDefaults::standardUserDefaults().synchronize(nullptr));
    }
    void TearDown() override {
        setWriteFailureForTesting(nullptr);
        readOnly.reset();
        // The process-wide set store forgets what this test gave it.
        if (disk && disk->mounted())
            for (const auto& name : CMYKController::sharedCMYKController()->allCMYKs())
                CMYKController::sharedCMYKController()->removeCMYK(name);
        if (disk && disk->mounted()) LaunchedApp::TearDown();
        disk.reset();
        UnsavedChanges::resetForTesting();
    }

    void breakTheDisk(Way way) {
        switch (way) {
        case Way::FullDisk: disk->fill(); break;
        case Way::ReadOnly: readOnly = std::make_unique<test::ReadOnlyFolder>(library()); break;
        case Way::FailingWriter:
            setWriteFailureForTesting([](const fs::path& path) {
                return path.string().starts_with(library().string()) ? EIO : 0;
            });
            break;
        }
    }
    void mendTheDisk() {
        readOnly.reset();
        disk->makeRoom();
        setWriteFailureForTesting(nullptr);
    }
    std::vector<test::SeenAlert> alertsTitled(const std::string& title) const {
        std::vector<test::SeenAlert> found;
        for (const auto& seen : seenAlerts)
            if (seen.title == title) found.push_back(seen);
        return found;
    }

    void run(Way way, const std::string& why) {
        const uint16_t port = delegate->server()->serverSocket()->localPort();
        const auto palettes = CLUserLibrary::userLibraries();
        const std::string movedUuid = palettes[2]->uuid();
        const auto before = filesOnDisk();
        breakTheDisk(way);
        answers["Palette Sharing Request"] = {1};
        answers["CMYK Sharing Request"] = {1};
        answers["CMYK Received"] = {1};

        // The user renames a palette and moves another; the save that follows a change fails.
        palettes[1]->setName("Renamed");
        palettes[1]->sync();
        CLUserLibrary::moveUserLibraryFromIndex(2, 5);
        step(4);
        UserDefaults::standardUserDefaults().setObject(Value("after"), "unsavedChangesTest");
        Error error;
        EXPECT_FALSE(UserDefaults::standardUserDefaults().synchronize(&error));
        // A peer's palette, CMYK set and display calibration are taken, and not stored.
        Peer peer(port);
        EXPECT_EQ(peer.post("/device2device/uploadpalette/Dune", paletteArchive("Dune")), "HTTP/1.1 507 Insufficient Storage");
        const Data set = readFile(pathForResource("DefaultCMYK", "db")).value();
        EXPECT_EQ(peer.post("/rovudicmyk/uploaddata/Office", set), "HTTP/1.1 507 Insufficient Storage");
        const auto profile = test::sRGBDisplayProfile();
        auto calibration = std::make_shared<MyVeltoraDisplayProfilingController>();
        EXPECT_FALSE(delegate->displayProfilingControllerDidReceiveDisplayProfile(*calibration, profile));
        turn();

        // Said once, naming all of it while the alert is up; nothing on disk changed, nothing new
        // is listed as stored.
        const auto notSaved = alertsTitled("Not Saved");
        ASSERT_EQ(notSaved.size(), 1u);
        const auto shown = visibleAlerts();
        const auto up = std::ranges::find_if(shown, [](const test::SeenAlert& seen) { return seen.title == "Not Saved"; });
        ASSERT_NE(up, shown.end());
        for (const char* subject : {"the palette \"Renamed\"", "the order of the palettes", "the settings",
                                    "the palette \"Dune\"", "the CMYK set \"Office\"", "the display calibration"})
            EXPECT_NE(lowered(up->message).find(subject), std::string::npos) << subject << " in: " << up->message;
        EXPECT_NE(up->message.find(why), std::string::npos) << up->message;
        EXPECT_NE(up->message.find("Your changes are kept while the program stays open"), std::string::npos) << up->message;
        EXPECT_EQ(filesOnDisk(), before);
        EXPECT_TRUE(CMYKController::sharedCMYKController()->allCMYKs().empty());
        EXPECT_EQ(UnsavedChanges::current().size(), 6u);

        // The disk takes changes again: within the longest pause, all is written, and said.
        mendTheDisk();
        EXPECT_TRUE(stepUntil([&] { return !alertsTitled("Saved Again").empty(); }, 2 * 60 * 20));
        EXPECT_TRUE(UnsavedChanges::current().empty());
        const auto savedAgain = alertsTitled("Saved Again");
        ASSERT_EQ(savedAgain.size(), 1u);
        for (const char* subject : {"the palette \"Renamed\"", "the order of the palettes", "the settings",
                                    "the palette \"Dune\"", "the CMYK set \"Office\"", "the display calibration"})
            EXPECT_NE(savedAgain[0].message.find(subject), std::string::npos) << subject << " in: " << savedAgain[0].message;
        EXPECT_EQ(alertsTitled("Not Saved").size(), 1u);

        const auto now = CLUserLibrary::userLibraries();
        EXPECT_EQ(savedName(now[0]), "Dune");
        EXPECT_EQ(savedName(now[1]), "Renamed");
        EXPECT_EQ(now[5]->uuid(), movedUuid);
        const auto index = KeyedUnarchiver::unarchiveValueWithData(readFile(CLUserLibrary::userPalettesFileIndexFilename()).value());
        ASSERT_TRUE(index && index->getArray());
        EXPECT_EQ(index->getArray()->at(5), Value(movedUuid));
        EXPECT_EQ(CMYKController::sharedCMYKController()->allCMYKs(), std::vector<std::string>{"Office"});
        EXPECT_EQ(CMYKController::sharedCMYKController()->currentCMYK(), "Office");
        Data copy;
        ASSERT_FALSE(copyCMYKSet(set, copy));
        EXPECT_EQ(readFile(CMYKController::cmykFolder() / "Office"), copy);
        const auto storedProfile = UserDefaults::standardUserDefaults().stringForKey(kCalibratedDisplayProfilePathKey);
        ASSERT_TRUE(storedProfile);
        EXPECT_TRUE(fs::exists(*storedProfile));
        UserDefaults reread(userDefaultsFile());
        EXPECT_EQ(reread.stringForKey("unsavedChangesTest"), "after");
    }

    std::vector<std::string> barLines() const {
        std::vector<std::string> lines;
        for (const auto& notice : LastingNotices::current()) lines.push_back(notice.line);
        return lines;
    }
    uint16_t port() const { return delegate->server()->serverSocket()->localPort(); }

    std::unique_ptr<test::SmallFileSystem> disk;
    std::unique_ptr<test::ReadOnlyFolder> readOnly;
};

TEST_F(UnsavedChangesTest, OnAFullDisk) { run(Way::FullDisk, "the disk is full"); }
TEST_F(UnsavedChangesTest, InAFolderThatCannotBeWritten) { run(Way::ReadOnly, "cannot be written"); }
TEST_F(UnsavedChangesTest, WhenTheDiskFailsAWrite) { run(Way::FailingWriter, "Input/output error"); }

// After the first alert was read and dismissed, each change that fails anew is said again; the
// window's bar names all that is unsaved, with the alert's words a tap away, until it is saved; a
// quit meanwhile tries once more and asks.
TEST_F(UnsavedChangesTest, EveryFailureIsSaidAndStaysInSightUntilSaved) {
    disk->fill();
    answers["Palette Sharing Request"] = {1};
    answers["CMYK Sharing Request"] = {1};
    answers["CMYK Received"] = {0};
    answers["Not Saved"] = {0, 0, 0};
    Peer peer(port());
    EXPECT_EQ(peer.post("/device2device/uploadpalette/Dune", paletteArchive("Dune")), "HTTP/1.1 507 Insufficient Storage");
    ASSERT_TRUE(stepUntil([&] { return alertsTitled("Not Saved").size() == 1 && visibleAlerts().empty(); }));
    const Data set = readFile(pathForResource("DefaultCMYK", "db")).value();
    EXPECT_EQ(peer.post("/rovudicmyk/uploaddata/Office", set), "HTTP/1.1 507 Insufficient Storage");
    ASSERT_TRUE(stepUntil([&] { return alertsTitled("Not Saved").size() == 2 && visibleAlerts().empty(); }));
    auto calibration = std::make_shared<MyVeltoraDisplayProfilingController>();
    EXPECT_FALSE(delegate->displayProfilingControllerDidReceiveDisplayProfile(*calibration, test::sRGBDisplayProfile()));
    ASSERT_TRUE(stepUntil([&] { return alertsTitled("Not Saved").size() == 3 && visibleAlerts().empty(); }));
    EXPECT_NE(lowered(alertsTitled("Not Saved")[1].message).find("the CMYK set \"Office\""), std::string::npos);
    EXPECT_NE(alertsTitled("Not Saved")[2].message.find("the display calibration"), std::string::npos);
    // The retries that fail as before say nothing more.
    step(2 * 60);
    turn();
    EXPECT_EQ(alertsTitled("Not Saved").size(), 3u);

    // One line for the cause, naming each change, and its tap shows the alert's words.
    ASSERT_EQ(barLines().size(), 1u);
    for (const char* subject : {"the palette \"Dune\"", "the CMYK set \"Office\"", "the display calibration"})
        EXPECT_NE(barLines()[0].find(subject), std::string::npos) << subject << " in: " << barLines()[0];
    EXPECT_NE(barLines()[0].find("the disk is full"), std::string::npos) << barLines()[0];
    const auto bar = LastingNotices::bar();
    ASSERT_TRUE(bar && bar->window());
    EXPECT_EQ(bar->superview()->subviews().back(), bar);
    // It takes room of its own above the screens, which keep theirs: nothing of them is under it.
    const float screensTop = UIScreen::mainScreen().applicationFrame().origin.y;
    EXPECT_FLOAT_EQ(bar->frame().origin.y + bar->frame().size.height, screensTop);
    EXPECT_FLOAT_EQ(delegate->window()->bounds().origin.y, -bar->frame().size.height);
    EXPECT_FLOAT_EQ(delegate->window()->rootViewController()->view()->frame().origin.y, screensTop);
    ASSERT_FALSE(bar->subviews().empty());
    auto* line = dynamic_cast<UIControl*>(bar->subviews().front().get());
    ASSERT_TRUE(line);
    line->sendActionsForControlEvents(UIControlEventTouchUpInside);
    turn();
    ASSERT_EQ(visibleAlerts().size(), 1u);
    EXPECT_EQ(visibleAlerts()[0].title, "Not Saved");
    EXPECT_EQ(visibleAlerts()[0].message, LastingNotices::current()[0].message);
    dismissAlerts();

    // Quitting asks, after trying once more, which it shows it does; keeping the program open
    // keeps everything.
    const auto showsSaving = [&] {
        return std::ranges::any_of(delegate->window()->subviews(), [](const std::shared_ptr<UIView>& view) {
            const auto* label = dynamic_cast<const UILabel*>(view.get());
            return label && label->text() == "Saving your changes…";
        });
    };
    EXPECT_FALSE(delegate->applicationShouldTerminate(UIApplication::sharedApplication()));
    EXPECT_TRUE(showsSaving());
    ASSERT_TRUE(stepUntil([&] { return !alertsTitled("Quit Without Saving?").empty(); }));
    EXPECT_FALSE(showsSaving());
    const auto shown = visibleAlerts();
    const auto asked = std::ranges::find_if(shown, [](const test::SeenAlert& seen) { return seen.title == "Quit Without Saving?"; });
    ASSERT_NE(asked, shown.end());
    EXPECT_EQ(asked->buttons, (std::vector<std::string>{"Keep Open", "Quit Anyway"}));
    EXPECT_NE(lowered(asked->message).find("the CMYK set \"Office\""), std::string::npos) << asked->message;
    dismissAlerts();

    // Space again while the question is up: everything is written, said, and the bar goes; the
    // question goes with it, and the quit it was asked for goes ahead.
    bool quit = false;
    EXPECT_FALSE(askBeforeQuitting([&] { quit = true; }));
    disk->makeRoom();
    EXPECT_TRUE(stepUntil([&] { return !alertsTitled("Saved Again").empty(); }, 2 * 60 * 20));
    turn();
    EXPECT_TRUE(quit);
    for (const auto& alert : visibleAlerts()) EXPECT_NE(alert.title, "Quit Without Saving?");
    EXPECT_TRUE(UnsavedChanges::current().empty());
    EXPECT_TRUE(barLines().empty());
    EXPECT_FALSE(LastingNotices::bar());
    EXPECT_FLOAT_EQ(delegate->window()->bounds().origin.y, 0);
    EXPECT_FLOAT_EQ(delegate->window()->bounds().size.height, UIScreen::mainScreen().bounds().size.height);
    EXPECT_TRUE(delegate->applicationShouldTerminate(UIApplication::sharedApplication()));
}

// A change that fails for one cause and then for another, then for the first again, is said
// each time its cause changes.
TEST_F(UnsavedChangesTest, AChangeWhoseCauseMovesIsSaidForEach) {
    answers["Not Saved"] = {0, 0, 0};
    const auto fail = [](int errnum) {
        UnsavedChanges::failed("settings", "the settings", userDefaultsFile(), Error::withDescription(kPOSIXErrorDomain, errnum, ""));
    };
    fail(ENOSPC);
    ASSERT_TRUE(stepUntil([&] { return alertsTitled("Not Saved").size() == 1 && visibleAlerts().empty(); }));
    fail(EIO);
    ASSERT_TRUE(stepUntil([&] { return alertsTitled("Not Saved").size() == 2 && visibleAlerts().empty(); }));
    EXPECT_EQ(barLines().size(), 1u);
    fail(ENOSPC);
    ASSERT_TRUE(stepUntil([&] { return alertsTitled("Not Saved").size() == 3 && visibleAlerts().empty(); }));
    EXPECT_NE(alertsTitled("Not Saved")[2].message.find("the disk is full"), std::string::npos);
    ASSERT_EQ(barLines().size(), 1u);
    EXPECT_NE(barLines()[0].find("the disk is full"), std::string::npos);
    UnsavedChanges::saved("settings");
    ASSERT_TRUE(stepUntil([&] { return !alertsTitled("Saved Again").empty(); }));
    EXPECT_TRUE(barLines().empty());
}

// "Saved Again" names what was written: a palette renamed since its write failed, by its new name.
TEST_F(UnsavedChangesTest, SavedAgainNamesWhatWasWritten) {
    answers["Not Saved"] = {0};
    UnsavedChanges::failed("palette:7", "the palette \"Dune\"", library() / "7.iupf",
                           Error::withDescription(kPOSIXErrorDomain, ENOSPC, ""));
    ASSERT_TRUE(stepUntil([&] { return alertsTitled("Not Saved").size() == 1 && visibleAlerts().empty(); }));
    UnsavedChanges::waiting("palette:7", "the palette \"Sand\"", ChangeBy::User);
    UnsavedChanges::saved("palette:7");
    ASSERT_TRUE(stepUntil([&] { return !alertsTitled("Saved Again").empty(); }));
    EXPECT_EQ(alertsTitled("Saved Again")[0].message, "Saved now, as it stands in the window: the palette \"Sand\".");
}

// The question before a quit is not covered by an alert of its own try failing for a new cause (a
// disk that stopped answering): it names the change, and its buttons stay the user's.
TEST_F(UnsavedChangesTest, TheQuitsQuestionStaysOnTopOfWhatItsTryFound) {
    answers["Not Saved"] = {0};
    UnsavedChanges::failed("settings", "the settings", userDefaultsFile(), Error::withDescription(kPOSIXErrorDomain, ENOSPC, ""));
    ASSERT_TRUE(stepUntil([&] { return alertsTitled("Not Saved").size() == 1 && visibleAlerts().empty(); }));
    bool quit = false;
    EXPECT_FALSE(askBeforeQuitting([&] { quit = true; }));
    UnsavedChanges::failed("palette:7", "the palette \"Dune\"", library() / "7.iupf",
                           Error::withDescription(kPOSIXErrorDomain, ETIMEDOUT, ""));
    step(1);
    ASSERT_EQ(visibleAlerts().size(), 1u);
    EXPECT_EQ(visibleAlerts()[0].title, "Quit Without Saving?");
    EXPECT_EQ(visibleAlerts()[0].message, "The palette \"Dune\" and the settings could not be saved. Quitting now loses the changes.");
    EXPECT_NE(barLines().back().find("Not saved, the disk does not answer: the palette \"Dune\""), std::string::npos);
    EXPECT_FALSE(quit);
}

// A peer is told what became of its own palette: written while another palette still fails, 200;
// its photo not written (a disk failing that file alone), 507, with the files on disk as they
// were and nothing left behind; written with its photo once the disk takes it.
TEST_F(UnsavedChangesTest, APeerHearsWhatBecameOfItsOwnPaletteAndItsPhoto) {
    const auto palettes = CLUserLibrary::userLibraries();
    answers["Palette Sharing Request"] = {1, 1};
    answers["Not Saved"] = {0, 0, 0};
    const std::string stuck = palettes[1]->uuid() + ".iupf";
    setWriteFailureForTesting([&](const fs::path& path) {
        return path.filename() == stuck || path.extension() == ".jpg" ? EIO : 0;
    });
    palettes[1]->setName("Stuck");
    palettes[1]->sync();
    EXPECT_FALSE(CLUserLibrary::syncLibrariesThatNeedIt());
    Peer peer(port());
    EXPECT_EQ(peer.post("/device2device/uploadpalette/Dune", paletteArchive("Dune")), "HTTP/1.1 200 OK");
    EXPECT_EQ(savedName(palettes[0]), "Dune");

    const auto before = filesOnDisk();
    EXPECT_EQ(peer.post("/device2device/uploadpalette/Sea", paletteArchive("Sea", 200)), "HTTP/1.1 507 Insufficient Storage");
    EXPECT_EQ(filesOnDisk(), before);
    EXPECT_EQ(savedName(palettes[0]), "Dune");
    ASSERT_TRUE(stepUntil([&] { return !barLines().empty() && barLines()[0].find("the palette \"Sea\"") != std::string::npos; }))
        << (barLines().empty() ? "" : barLines()[0]);

    setWriteFailureForTesting(nullptr);
    EXPECT_TRUE(stepUntil([&] { return UnsavedChanges::current().empty(); }, 2 * 60 * 20));
    EXPECT_EQ(savedName(palettes[0]), "Sea");
    EXPECT_EQ(savedName(palettes[1]), "Stuck");
    const auto photoName = palettes[0]->extractionImageRelativePath();
    ASSERT_TRUE(photoName);
    EXPECT_TRUE(fs::exists(CLUserLibrary::extractionImageFolder() / *photoName));
    size_t photos = 0;
    for (const auto& entry : fs::directory_iterator(CLUserLibrary::extractionImageFolder())) photos += entry.is_regular_file();
    EXPECT_EQ(photos, 1u);
}

// What the program makes itself (a new user's palettes, its own settings) on a full disk is no
// change of the user's: the disk's state is said once, the bar stays empty and a quit asks
// nothing, until the user changes something.
TEST_F(UnsavedChangesTest, TheProgramsOwnDefaultsOnAFullDiskAreSaidOnceAsTheHomes) {
    answers["The Disk Is Full"] = {0};
    answers["Not Saved"] = {0};
    disk->fill();
    auto& defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(true, "programsOwn", ChangeBy::Program);
    Error error;
    EXPECT_FALSE(defaults.synchronize(&error));
    UnsavedChanges::failed("palette:made", "the palette \"User Palette 1\"", CLUserLibrary::userPalettesFolder() / "made.iupf",
                           posixError(ENOSPC, "made.iupf"), ChangeBy::Program);
    ASSERT_TRUE(stepUntil([&] { return alertsTitled("The Disk Is Full").size() == 1 && visibleAlerts().empty(); }));
    step(2 * 60);  // the retries fail as before
    turn();
    EXPECT_EQ(alertsTitled("The Disk Is Full").size(), 1u);
    EXPECT_TRUE(alertsTitled("Not Saved").empty());
    EXPECT_TRUE(barLines().empty());
    EXPECT_TRUE(delegate->applicationShouldTerminate(UIApplication::sharedApplication()));

    defaults.setObject(Value("mine"), "unsavedChangesTest");
    EXPECT_FALSE(defaults.synchronize(&error));
    ASSERT_TRUE(stepUntil([&] { return alertsTitled("Not Saved").size() == 1 && visibleAlerts().empty(); }));
    ASSERT_EQ(barLines().size(), 1u);
    EXPECT_EQ(barLines()[0], "Not saved, the disk is full: the settings");
    EXPECT_FALSE(delegate->applicationShouldTerminate(UIApplication::sharedApplication()));
}

// The words of each cause, and of the changes saved again.
TEST(UnsavedChangeWords, SayWhatWhyAndWhatBecomesOfIt) {
    const UnsavedChange palette{"the palette \"Dune\"", "/home/u/Library/UserPalettes/1.iupf", ENOSPC};
    const UnsavedChange settings{"the settings", "/home/u/Library/Preferences/myVELTORA.plist", EDQUOT};
    EXPECT_EQ(unsavedChangeCause(palette), unsavedChangeCause(settings));
    EXPECT_EQ(notSavedWords({palette, settings}).message,
              "The palette \"Dune\" and the settings could not be saved: the disk is full. Your changes are kept while "
              "the program stays open and saved by themselves as soon as there is room: free some space on the disk. "
              "Quitting before then loses them.");
    const UnsavedChange order{"the order of the palettes", "/media/usb/UserPalettes/UserPalettes.idx", EROFS};
    const UnsavedChange set{"the CMYK set \"Office\"", "/media/usb/cmyk/Office", EACCES};
    EXPECT_EQ(unsavedChangeCause(order), unsavedChangeCause(set));
    EXPECT_NE(unsavedChangeCause(order), unsavedChangeCause(palette));
    EXPECT_EQ(notSavedWords({order, set}).message,
              "The order of the palettes and the CMYK set \"Office\" could not be saved: the folders "
              "\"/media/usb/UserPalettes\" and \"/media/usb/cmyk\" cannot be written (Read-only file system). Your "
              "changes are kept while the program stays open and saved by themselves as soon as the folders can be "
              "written again. Quitting before then loses them.");
    EXPECT_EQ(notSavedWords({{"the settings", "/x/p.plist", EIO}}).message,
              "The settings could not be saved: the disk answered \"Input/output error\". Your changes are kept while "
              "the program stays open and saved by themselves as soon as the disk takes them. Quitting before then "
              "loses them.");
    // A folder that could not be read at the start takes no retry: nothing is promised.
    const UnsavedChange unread{"the palette \"Dune\"", "/home/u/Library/UserPalettes/1.iupf", EIO, ChangeBy::User, true};
    EXPECT_NE(unsavedChangeCause(unread), unsavedChangeCause({"the settings", "/x/p.plist", EIO}));
    EXPECT_EQ(notSavedWords({unread}).message,
              "The palette \"Dune\" could not be saved: the folder \"/home/u/Library/UserPalettes\" could not be read "
              "when the program started (Input/output error), and nothing is written to it until the program starts "
              "again. Your changes are kept while the program stays open. Quitting loses them.");
    EXPECT_EQ(savedAgainWords({"the settings"}).message, "Saved now, as it stands in the window: the settings.");
    // A new user's first save holds ten palettes: more than two are counted.
    EXPECT_EQ(notSavedWords({{"the order of the palettes", "/x/UserPalettes.idx", ENOSPC},
                             {"the palette \"A\"", "/x/a.iupf", ENOSPC},
                             {"the palette \"B\"", "/x/b.iupf", ENOSPC},
                             {"the palette \"C\"", "/x/c.iupf", ENOSPC},
                             {"the settings", "/y/p.plist", ENOSPC}})
                  .message.substr(0, 80),
              "The order of the palettes, 3 palettes and the settings could not be saved: the d");
    EXPECT_EQ(savedAgainWords({"the palette \"Dune\"", "the settings", "the display calibration"}).message,
              "Saved now, as it stands in the window: the palette \"Dune\", the settings and the display calibration.");
    // The bar's line names what it can within its lines and counts the rest.
    std::vector<UnsavedChange> many;
    for (const char* subject : {"the palette \"A long name of a palette\"", "the palette \"Another long name\"",
                                "the order of the palettes", "the CMYK set \"Office proofs on matte paper\"",
                                "the display calibration", "the settings"})
        many.push_back({subject, "/x/y", ENOSPC});
    const std::string line = notSavedLine(many);
    EXPECT_LE(line.size(), kLongestBarLine);
    EXPECT_TRUE(line.ends_with(" more")) << line;
    EXPECT_EQ(notSavedLine({many[0], many[5]}), "Not saved, the disk is full: the palette \"A long name of a palette\" and the settings");
    EXPECT_EQ(homeConditionWords({"the settings", "/home/u/Library/Preferences/myVELTORA.plist", EROFS, ChangeBy::Program}).title,
              "The Folder Cannot Be Written");
}

// A file whose folder could not be made on a read-only disk is said with why the folder could not
// be made, never as a file that is not there.
TEST(UnsavedChangeWords, AFolderThatCouldNotBeMadeIsSaidWithWhy) {
    const fs::path home = fs::temp_directory_path() / ("unsaved-words-" + std::to_string(::getpid()));
    fs::create_directories(home);
    {
        test::ReadOnlyFolder readOnly(home);
        if (std::string(readOnly.how()) == "moves failing with EROFS") GTEST_SKIP() << "needs a folder that refuses new folders";
        const UnsavedChange settings{"the settings", home / "Library" / "Preferences" / "myVELTORA.plist", ENOENT};
        const std::string message = notSavedWords({settings}).message;
        EXPECT_EQ(message.find("No such file"), std::string::npos) << message;
        EXPECT_TRUE(message.find("(Read-only file system)") != std::string::npos ||
                    message.find("(Permission denied)") != std::string::npos)
            << message;
        EXPECT_NE(notSavedLine({settings}).find("the folder cannot be written"), std::string::npos);
    }
    fs::remove_all(home);
}

}  // namespace
}  // namespace mv
