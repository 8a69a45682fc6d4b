// The class side of profiles: the Profiles folder, shared profiles and the calibrated display
// profile with its user default and notification.
#include "ProfileFixtures.h"
#include "ReadOnlyFolder.h"

#include "colormodel/profile/CLProfile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace mv {
namespace {

using test::makeRGBProfile;
using test::RGBProfileRecipe;

Data namedProfile(const std::string& name, const char* deviceClass = "mntr") {
    RGBProfileRecipe recipe;
    recipe.description = name;
    recipe.deviceClass = IccSignature(*reinterpret_cast<const char(*)[5]>(deviceClass));
    return makeRGBProfile(recipe);
}

// Records the notifications, and the order of invalidation and notification.
struct Watcher {
    std::shared_ptr<int> owner = std::make_shared<int>(0);
    std::vector<std::shared_ptr<void>> oldProfiles;  // null entries: no old profile
    std::vector<std::string> events;

    Watcher() {
        NotificationCenter::defaultCenter().addObserver(owner, CLProfileDisplayProfileChangedNotification, nullptr,
                                                        [this](const Notification& n) {
                                                            const auto found = n.userObjects.find(CLProfileOldProfileKey);
                                                            oldProfiles.push_back(found == n.userObjects.end() ? nullptr
                                                                                                               : found->second);
                                                            events.push_back("notified");
                                                        });
        CLProfile::setScreenTransformInvalidator([this] { events.push_back("invalidated"); });
    }
    ~Watcher() { CLProfile::setScreenTransformInvalidator(nullptr); }
};

TEST(CLProfileRegistryTest, PathsForNamesTakeTheFirstFreeCounter) {
    const auto folder = CLProfile::profilesFolder();
    EXPECT_EQ(folder, applicationSupportDirectory() / "Profiles");
    EXPECT_EQ(CLProfile::pathForProfileName("Display"), folder / "Display.icc");
    test::writeFile(folder / "Display.icc", {1});
    test::writeFile(folder / "Display 1.icc", {1});
    EXPECT_EQ(CLProfile::pathForProfileName("Display"), folder / "Display 2.icc");
    EXPECT_EQ(CLProfile::pathForProfileName("Office.v2"), folder / "Office.icc");
    // A name from a profile's bytes always stays one file inside the folder.
    EXPECT_EQ(CLProfile::pathForProfileName("../../evil"), folder / "..-..-evil.icc");
    EXPECT_EQ(CLProfile::pathForProfileName(std::nullopt), folder / "Profile.icc");
    EXPECT_EQ(CLProfile::pathForProfileName(".."), folder / "Profile.icc");
    EXPECT_EQ(CLProfile::pathForProfileName(std::string(400, 'x')).filename().string().size(), 204u);
}

TEST(CLProfileRegistryTest, DisplayListsKeepOnlyRGBMonitorProfiles) {
    const auto folder = CLProfile::profilesFolder();
    test::writeFile(folder / "A.icc", namedProfile("A"));
    test::writeFile(folder / "Scanner.icc", namedProfile("Scanner", "scnr"));
    test::writeFile(folder / "Printer.icc", test::readFile(test::bundleProfile("Default_CMYK")));
    test::writeFile(folder / "Capitals.ICC", namedProfile("Capitals"));
    test::writeFile(folder / "Broken.icc", {1, 2, 3});
    test::writeFile(folder / "notes.txt", namedProfile("Notes"));
    EXPECT_EQ(CLProfile::profilePaths(), (std::vector<std::filesystem::path>{folder / "A.icc", folder / "Broken.icc",
                                                                              folder / "Printer.icc",
                                                                              folder / "Scanner.icc"}));
    EXPECT_EQ(CLProfile::displayProfilePaths(), std::vector<std::filesystem::path>{folder / "A.icc"});

    const auto documents = documentsDirectory();
    test::writeFile(documents / "Shared.icc", namedProfile("Shared"));
    test::writeFile(documents / "Scan.icc", namedProfile("Scan", "scnr"));
    test::writeFile(documents / "deeper" / "Hidden.icc", namedProfile("Hidden"));
    EXPECT_EQ(CLProfile::profilePathsSharedFromITunes(), std::vector<std::filesystem::path>{documents / "Shared.icc"});
}

TEST(CLProfileRegistryTest, ReceivedProfileBecomesTheCalibratedDisplayProfile) {
    Watcher watcher;
    EXPECT_FALSE(CLProfile::calibratedDisplayProfile());
    const Data bytes = namedProfile("Display");
    const auto first = CLProfile::initWithData(bytes);
    CLProfile::setCalibratedDisplayProfile(first);

    const auto folder = CLProfile::profilesFolder();
    EXPECT_EQ(CLProfile::calibratedDisplayProfile(), first);
    EXPECT_EQ(CLProfile::calibratedDisplayProfilePath(), (folder / "Display.icc").string());
    EXPECT_EQ(first->path(), folder / "Display.icc");
    EXPECT_EQ(watcher.events, (std::vector<std::string>{"invalidated", "notified"}));
    EXPECT_EQ(watcher.oldProfiles, std::vector<std::shared_ptr<void>>{nullptr});

    // The same object again: nothing at all.
    CLProfile::setCalibratedDisplayProfile(first);
    EXPECT_EQ(watcher.events.size(), 2u);
    EXPECT_EQ(CLProfile::profilePaths().size(), 1u);

    // Another object with the same bytes is stored anew and announced with the old one.
    const auto second = CLProfile::initWithData(bytes);
    CLProfile::setCalibratedDisplayProfile(second);
    EXPECT_EQ(CLProfile::calibratedDisplayProfilePath(), (folder / "Display 1.icc").string());
    EXPECT_EQ(CLProfile::calibratedDisplayProfile(), second);
    ASSERT_EQ(watcher.oldProfiles.size(), 2u);
    EXPECT_EQ(watcher.oldProfiles[1], first);

    // A new process finds it through the user default.
    const std::string probe = std::string(PROFILE_PROBE);
    FILE* pipe = popen(probe.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512] = {};
    ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(std::string(line), "Display|" + (folder / "Display 1.icc").string() + "\n");
}

TEST(CLProfileRegistryTest, ChoosingAPathAcceptsRGBProfilesOnlyAndOtherwiseResets) {
    Watcher watcher;
    const auto folder = CLProfile::profilesFolder();
    test::writeFile(folder / "Scanner.icc", namedProfile("Scanner", "scnr"));
    CLProfile::setCalibratedDisplayProfileFromPath(folder / "Scanner.icc");
    ASSERT_TRUE(CLProfile::calibratedDisplayProfile());
    EXPECT_EQ(CLProfile::calibratedDisplayProfile()->name(), "Scanner");
    EXPECT_EQ(CLProfile::calibratedDisplayProfilePath(), (folder / "Scanner.icc").string());
    const auto chosen = CLProfile::calibratedDisplayProfile();

    const std::optional<std::filesystem::path> resets[] = {test::bundleProfile("Default_CMYK"), std::nullopt,
                                                           folder / "Missing.icc"};
    for (const auto& path : resets) {
        CLProfile::setCalibratedDisplayProfileFromPath(path);
        EXPECT_FALSE(CLProfile::calibratedDisplayProfilePath());
        EXPECT_FALSE(CLProfile::calibratedDisplayProfile());
    }
    EXPECT_EQ(watcher.events, (std::vector<std::string>{"invalidated", "notified", "invalidated", "notified",
                                                        "invalidated", "notified", "invalidated", "notified"}));
    EXPECT_EQ(watcher.oldProfiles[1], chosen);
    EXPECT_EQ(watcher.oldProfiles[2], nullptr);
    EXPECT_TRUE(FileManager::defaultManager().fileExistsAtPath(folder / "Scanner.icc")) << "the file stays";
}

TEST(CLProfileRegistryTest, AStoredPathWhoseFileIsGoneGivesNoProfile) {
    UserDefaults::standardUserDefaults().setObject(Value("/nonexistent/Display.icc"), kCalibratedDisplayProfilePathKey);
    EXPECT_FALSE(CLProfile::calibratedDisplayProfile());
    EXPECT_EQ(CLProfile::calibratedDisplayProfilePath(), "/nonexistent/Display.icc");
}

// A stored calibrated profile whose bytes the reader refuses is moved aside as "NAME.damaged" (or
// the first free "NAME.damaged-2"...) and no longer stored, so that no later launch reads it again; the window is told once.
TEST(CLProfileRegistryTest, AStoredProfileThatIsRefusedIsSetAsideOnce) {
    const auto path = CLProfile::profilesFolder() / "Display.icc";
    RGBProfileRecipe recipe;
    Data text(76, 0);  // a text announcing millions of records
    test::putBE32(text, 0, IccSignature("mluc"));
    test::putBE32(text, 8, 33554432);
    test::putBE32(text, 12, 12);
    recipe.rawTags = {{IccSignature("desc"), text}};
    const Data refused = makeRGBProfile(recipe);
    test::writeFile(path, refused);
    UserDefaults::standardUserDefaults().setObject(Value(path.string()), kCalibratedDisplayProfilePathKey);
    // One set aside at an earlier launch stays, and the notice names the file this one took.
    test::writeFile(path.string() + ".damaged", Data{'e', 'a', 'r', 'l', 'i', 'e', 'r'});

    EXPECT_FALSE(CLProfile::calibratedDisplayProfile());
    EXPECT_FALSE(FileManager::defaultManager().fileExistsAtPath(path));
    EXPECT_EQ(test::readFile(path.string() + ".damaged"), (Data{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    EXPECT_EQ(test::readFile(path.string() + ".damaged-2"), refused);
    EXPECT_FALSE(CLProfile::calibratedDisplayProfilePath());
    EXPECT_EQ(CLProfile::takeSetAsideDisplayProfileNotice(), (FileSetAside{path.string() + ".damaged-2", 0}));
    EXPECT_FALSE(CLProfile::takeSetAsideDisplayProfileNotice());
    EXPECT_EQ(CLProfile::profilePaths(), std::vector<std::filesystem::path>{});

    EXPECT_FALSE(CLProfile::calibratedDisplayProfile());
    EXPECT_FALSE(CLProfile::takeSetAsideDisplayProfileNotice()) << "nothing was read again";
}

// One that cannot be set aside (its folder takes no change, even from root) stays as it is and
// stays stored, so that the next start tries again; this one neither uses it nor reads it again,
// and the window is told where it is.
TEST(CLProfileRegistryTest, AStoredProfileThatIsRefusedAndCannotBeMovedStays) {
    const auto path = CLProfile::profilesFolder() / "Display.icc";
    const Data refused(400, 'A');
    test::writeFile(path, refused);
    UserDefaults::standardUserDefaults().setObject(Value(path.string()), kCalibratedDisplayProfilePathKey);
    test::ReadOnlyFolder readOnly(path.parent_path());

    EXPECT_FALSE(CLProfile::calibratedDisplayProfile()) << readOnly.how();
    const auto notice = CLProfile::takeSetAsideDisplayProfileNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->path, path);
    EXPECT_FALSE(notice->moved());
    readOnly.release();
    EXPECT_FALSE(CLProfile::calibratedDisplayProfile());
    EXPECT_FALSE(CLProfile::takeSetAsideDisplayProfileNotice()) << "nothing was read again";
    EXPECT_EQ(test::readFile(path), refused);
    EXPECT_EQ(CLProfile::calibratedDisplayProfilePath(), path.string());
    EXPECT_EQ(CLProfile::profilePaths(), std::vector<std::filesystem::path>{path});
}

}  // namespace
}  // namespace mv
