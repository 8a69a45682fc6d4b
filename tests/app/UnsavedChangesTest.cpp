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

#include "app/UnsavedChangeNotices.h"
#include "colormodel/cmyk/CMYKController.h"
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

Data paletteArchive(const std::string& name) {
    registerPaletteCodingClasses();
    auto palette = std::make_shared<CLUserLibrary>();
    palette->setName(name);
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
        EXPECT_EQ(readFile(CMYKController::cmykFolder() / "Office"), set);
        const auto storedProfile = UserDefaults::standardUserDefaults().stringForKey(kCalibratedDisplayProfilePathKey);
        ASSERT_TRUE(storedProfile);
        EXPECT_TRUE(fs::exists(*storedProfile));
        UserDefaults reread(userDefaultsFile());
        EXPECT_EQ(reread.stringForKey("unsavedChangesTest"), "after");
    }

    std::unique_ptr<test::SmallFileSystem> disk;
    std::unique_ptr<test::ReadOnlyFolder> readOnly;
};

TEST_F(UnsavedChangesTest, OnAFullDisk) { run(Way::FullDisk, "the disk is full"); }
TEST_F(UnsavedChangesTest, InAFolderThatCannotBeWritten) { run(Way::ReadOnly, "cannot be written"); }
TEST_F(UnsavedChangesTest, WhenTheDiskFailsAWrite) { run(Way::FailingWriter, "Input/output error"); }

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
}

}  // namespace
}  // namespace mv
