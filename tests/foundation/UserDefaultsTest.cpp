#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/FirstFrame.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UnsavedChanges.h"
#include "platform/foundation/UserDefaults.h"
#include "ReadOnlyFolder.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

TEST(UserDefaultsTest, TypedValuesOverRegisteredDefaults) {
    UserDefaults defaults(userDefaultsFile());
    defaults.registerDefaults({{"firstRun", Value(true)}, {"cmyk", Value("default set")}, {"page", Value(2)}});
    EXPECT_TRUE(defaults.boolForKey("firstRun"));
    EXPECT_EQ(defaults.stringForKey("cmyk"), "default set");
    EXPECT_EQ(defaults.integerForKey("page"), 2);

    defaults.setBool(false, "firstRun");
    defaults.setObject(Value("12.5"), "scale");
    defaults.setObject(Value(Value::Array{Value("a")}), "tags");
    EXPECT_FALSE(defaults.boolForKey("firstRun"));
    EXPECT_EQ(defaults.doubleForKey("scale"), 12.5);  // numeric strings read as numbers
    EXPECT_EQ(defaults.stringForKey("page"), "2");     // and numbers as strings
    EXPECT_EQ(defaults.arrayForKey("tags"), Value::Array{Value("a")});
    EXPECT_FALSE(defaults.arrayForKey("cmyk"));
    EXPECT_FALSE(defaults.stringForKey("tags"));
    EXPECT_FALSE(defaults.dataForKey("missing"));
    EXPECT_EQ(defaults.integerForKey("missing"), 0);

    defaults.removeObjectForKey("firstRun");
    EXPECT_TRUE(defaults.boolForKey("firstRun"));  // the registered value shows again
}

TEST(UserDefaultsTest, SettingsSurviveANewProcess) {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.registerDefaults({{"registeredOnly", Value(1)}});
    defaults.setObject(Value("/profiles/display.icc"), "calibratedDisplayProfilePath");
    defaults.setInteger(3, "paletteStripPage");
    defaults.setObject(Value(Value::Dictionary{{"on", Value(true)}, {"stamp", Value(Date{42})}}), "push");
    ASSERT_TRUE(defaults.synchronize());

    FILE* probe = popen(DEFAULTS_PROBE " calibratedDisplayProfilePath paletteStripPage push registeredOnly", "r");
    ASSERT_NE(probe, nullptr);
    std::string output;
    char buffer[1024];
    while (size_t n = fread(buffer, 1, sizeof buffer, probe)) output.append(buffer, n);
    ASSERT_EQ(pclose(probe), 0) << output;
    const std::string expected =
        "calibratedDisplayProfilePath=" + Value("/profiles/display.icc").debugDescription() + "\n" +
        "paletteStripPage=" + Value(3).debugDescription() + "\n" +
        "push=" + Value(Value::Dictionary{{"on", Value(true)}, {"stamp", Value(Date{42})}}).debugDescription() + "\n" +
        "registeredOnly=" + Value().debugDescription() + "\n";  // registration defaults are not stored
    EXPECT_EQ(output, expected);

    // What the other process wrote, a fresh reader sees.
    UserDefaults reread(userDefaultsFile());
    EXPECT_EQ(reread.stringForKey("fromProbe"), "written by the probe");
    EXPECT_EQ(reread.integerForKey("paletteStripPage"), 3);
}

// While the program starts, a write of the shared settings that no one waits to hear of is made
// once after the first frame, or at exit when the program ends first; one that asks for its error
// is made at once.
TEST(UserDefaultsTest, WritesAskedForDuringTheStartWaitForTheFirstFrameOrTheExit) {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const auto stored = [](const char* key) { return UserDefaults(userDefaultsFile()).stringForKey(key); };
    FirstFrame::beginStart();
    defaults.setObject(Value("kept"), "duringStart");
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_FALSE(stored("duringStart"));
    FirstFrame::launchEnded(false);  // no window: the start ends here
    EXPECT_EQ(stored("duringStart"), "kept");

    FirstFrame::beginStart();
    defaults.setObject(Value("at once"), "askedForItsError");
    Error error;
    EXPECT_TRUE(defaults.synchronize(&error));
    EXPECT_EQ(stored("askedForItsError"), "at once");
    FirstFrame::launchEnded(false);

    ASSERT_EQ(std::system(DEFAULTS_PROBE " --during-start > /dev/null"), 0);
    EXPECT_EQ(stored("fromProbeDuringStart"), "written by the probe");
}

TEST(UserDefaultsTest, DamagedFileIsKeptAsideAndFailedWritesKeepTheSettings) {
    const auto file = userDefaultsFile();
    ASSERT_TRUE(writeFileAtomically(file, Data{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3}));
    UserDefaults damaged(file);
    EXPECT_TRUE(damaged.objectForKey("anything").isNull());
    auto aside = file;
    aside += ".damaged";
    EXPECT_EQ(readFile(aside), (Data{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3}));
    // Damaged again, with other bytes: the first copy stays beside the second.
    ASSERT_TRUE(writeFileAtomically(file, Data{'b', 'p', 'l', 'i', 's', 't', '0', '0', 4, 5}));
    EXPECT_TRUE(UserDefaults(file).objectForKey("anything").isNull());
    EXPECT_EQ(readFile(aside), (Data{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3}));
    EXPECT_EQ(readFile(aside.string() + "-2"), (Data{'b', 'p', 'l', 'i', 's', 't', '0', '0', 4, 5}));

    // One that cannot be set aside (a folder that takes no change, even from root) stays as it
    // is: nothing of this run is written over it, even once the folder takes changes again.
    const fs::path held = documentsDirectory() / "held" / "defaults.plist";
    fs::create_directory(held.parent_path());
    ASSERT_TRUE(writeFileAtomically(held, Data{'b', 'p', 'l', 'i', 's', 't', '0', '0', 6}));
    {
        UserDefaults unreadable(held);
        {
            test::ReadOnlyFolder readOnly(held.parent_path());
            EXPECT_TRUE(unreadable.objectForKey("anything").isNull()) << readOnly.how();
        }
        unreadable.setBool(true, "kept");
        Error error;
        EXPECT_FALSE(unreadable.synchronize(&error));
        EXPECT_TRUE(error.code == EROFS || error.code == EACCES) << error.localizedDescription();
        EXPECT_TRUE(unreadable.boolForKey("kept"));
        EXPECT_EQ(readFile(held), (Data{'b', 'p', 'l', 'i', 's', 't', '0', '0', 6}));
        EXPECT_EQ(std::distance(fs::directory_iterator(held.parent_path()), fs::directory_iterator()), 1);
    }

    UserDefaults unwritable(documentsDirectory() / "file" / "defaults.plist");
    ASSERT_TRUE(writeFileAtomically(documentsDirectory() / "file", Data{1}));  // a file where a folder should be
    unwritable.setBool(true, "kept");
    Error error;
    EXPECT_FALSE(unwritable.synchronize(&error));
    EXPECT_FALSE(error.domain.empty());
    EXPECT_TRUE(unwritable.boolForKey("kept"));
}

// Storing the value held changes nothing: nothing is written, nothing waits to be. A change that
// cannot be written is the user's unless only the program's own settings changed since the last
// write.
TEST(UserDefaultsTest, AnEqualValueChangesNothingAndTheProgramsOwnChangesAreNotTheUsers) {
    UnsavedChanges::resetForTesting();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    Error error;
    defaults.setObject(Value("Office"), "CurrentCMYK");
    ASSERT_TRUE(defaults.synchronize(&error));
    fs::remove(userDefaultsFile());
    defaults.setObject(Value("Office"), "CurrentCMYK");
    defaults.removeObjectForKey("neverStored");
    EXPECT_TRUE(UnsavedChanges::usersUnsaved().empty());
    ASSERT_TRUE(defaults.synchronize(&error));
    EXPECT_FALSE(fs::exists(userDefaultsFile()));

    {
        test::ReadOnlyFolder readOnly(userDefaultsFile().parent_path());
        defaults.setBool(false, "firstRun", ChangeBy::Program);
        EXPECT_TRUE(UnsavedChanges::usersUnsaved().empty());
        EXPECT_FALSE(defaults.synchronize(&error)) << readOnly.how();
        EXPECT_EQ(UnsavedChanges::current().at("settings").by, ChangeBy::Program);
        defaults.setObject(Value("Home"), "CurrentCMYK");
        EXPECT_EQ(UnsavedChanges::usersUnsaved(), std::vector<std::string>{"the settings"});
        defaults.setBool(true, "firstRun", ChangeBy::Program);  // the user's change is still to write
        EXPECT_FALSE(defaults.synchronize(&error));
        EXPECT_EQ(UnsavedChanges::current().at("settings").by, ChangeBy::User);
    }
    ASSERT_TRUE(defaults.synchronize(&error));
    EXPECT_TRUE(UnsavedChanges::current().empty());
    EXPECT_TRUE(UnsavedChanges::usersUnsaved().empty());
    EXPECT_EQ(UserDefaults(userDefaultsFile()).stringForKey("CurrentCMYK"), "Home");
    UnsavedChanges::resetForTesting();
}

// A setting turned on and back off while the file cannot be written is what the file holds: no
// longer unsaved, and no quit asks about it.
TEST(UserDefaultsTest, ASettingChangedBackToWhatTheFileHoldsIsNotUnsaved) {
    UnsavedChanges::resetForTesting();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    Error error;
    defaults.setBool(false, "ShowsGrid");
    ASSERT_TRUE(defaults.synchronize(&error));
    {
        test::ReadOnlyFolder readOnly(userDefaultsFile().parent_path());
        defaults.setBool(true, "ShowsGrid");
        EXPECT_FALSE(defaults.synchronize(&error)) << readOnly.how();
        EXPECT_EQ(UnsavedChanges::usersUnsaved(), std::vector<std::string>{"the settings"});
        defaults.setBool(false, "ShowsGrid");
        EXPECT_TRUE(UnsavedChanges::usersUnsaved().empty());
        EXPECT_TRUE(UnsavedChanges::current().empty());
        EXPECT_TRUE(defaults.synchronize(&error));
    }
    UnsavedChanges::resetForTesting();
}

}  // namespace
}  // namespace mv
