/*
 * Runs copyDataToAppSupportIfNeeded on real folders and checks where each file ends up, what is
 * logged and whether the move is marked done. The fixture supplies the two folders, helpers that
 * write and read back trees, and an environment whose log lines land in a vector. Plain tests
 * cover a full move, an empty one and one with entries that cannot be copied. A parameterized test
 * ends a forked child at a chosen step, then runs the move again in the parent over what the child
 * left on disk.
 */
#include "app/StorageMove.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace mv {
namespace {

namespace fs = std::filesystem;

class StorageMove : public ::testing::Test {
protected:
    void SetUp() override {
        documents = documentsDirectory();
        support = applicationSupportDirectory();
    }
    // The log callback captures this fixture, so the environment must not be used after the test
    // object is gone.
    StorageMoveEnvironment environment() {
        auto env = StorageMoveEnvironment::standard();
        env.log = [this](std::string_view line) { log.emplace_back(line); };
        return env;
    }
    static void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // A file that is missing or cannot be opened reads as an empty string, so absence needs its
    // own fs::exists check.
    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Every file under the folder by its relative path, with its text.
    static std::map<std::string, std::string> files(const fs::path& folder) {
        std::map<std::string, std::string> out;
        // The folder must exist, or the iterator throws. Folders and pipes are left out, so empty
        // folders need a check of their own; palettes/p1.plist under the folder gets the key
        // "palettes/p1.plist".
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) out[fs::relative(entry.path(), folder).string()] = read(entry.path());
        return out;
    }
    bool logged(const std::string& text) const {
        for (const auto& line : log)
            if (line == text) return true;
        return false;
    }

    fs::path documents, support;
    std::vector<std::string> log;
};

TEST_F(StorageMove, NestedFoldersReappearUnderApplicationSupportAndDocumentsEndsEmpty) {
    const std::map<std::string, std::string> tree = {
        {"a.txt", "one"}, {"palettes/p1.plist", "two"}, {"palettes/images/deep/x.png", "three"}};
    for (const auto& [name, text] : tree) write(documents / name, text);
    fs::create_directories(documents / "empty/inner");
    write(support / "kept.db", "already here");

    copyDataToAppSupportIfNeeded(environment());

    auto expected = tree;
    expected["kept.db"] = "already here";
    EXPECT_EQ(files(support), expected);
    EXPECT_TRUE(fs::is_directory(support / "empty/inner"));
    EXPECT_TRUE(fs::is_empty(documents));
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // log.
    EXPECT_TRUE(log.empty()) << log.front();
    // A fresh UserDefaults built from the file shows that the mark reached the disk, not just the
    // shared object in memory.
    EXPECT_TRUE(UserDefaults(userDefaultsFile()).boolForKey(kUsesAppSupportFolderForStorageKey));
}

TEST_F(StorageMove, AnEmptyDocumentsFolderMovesNothingAndMarksTheMoveDone) {
    copyDataToAppSupportIfNeeded(environment());
    EXPECT_TRUE(fs::is_empty(support));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey(kUsesAppSupportFolderForStorageKey));
}

TEST_F(StorageMove, AFileThatCannotBeCopiedStaysLoggedWithItsDestinationAndIsNotTriedAgain) {
    write(documents / "good/a.txt", "a");
    fs::create_directories(documents / "odd");
    // A pipe is not a regular file, so it gives an entry that fails even for root, whom
    // permissions do not stop.
    ASSERT_EQ(::mkfifo((documents / "odd/pipe").c_str(), 0644), 0);
    write(documents / "clash.txt", "from documents");
    write(support / "clash.txt", "in support");
    // Root can read a file of mode 0, so this case is set up only for other users; the checks and
    // the count below repeat the condition.
    if (::geteuid() != 0) {
        write(documents / "odd/secret.txt", "s");
        ::chmod((documents / "odd/secret.txt").c_str(), 0);
    }

    copyDataToAppSupportIfNeeded(environment());

    EXPECT_EQ(read(support / "good/a.txt"), "a");
    EXPECT_FALSE(fs::exists(documents / "good"));
    // The existing file is never replaced; the source stays.
    EXPECT_EQ(read(support / "clash.txt"), "in support");
    EXPECT_EQ(read(documents / "clash.txt"), "from documents");
    EXPECT_TRUE(fs::exists(fs::symlink_status(documents / "odd/pipe")));
    EXPECT_TRUE(fs::is_directory(support / "odd"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(support / "odd/pipe")));

    const std::string copying = " } copying file at path: ";
    // Matches only the start and end of a line, leaving the error code and its wording free to
    // differ between causes.
    auto loggedFor = [&](const fs::path& destination) {
        for (const auto& line : log)
            if (line.starts_with("error { Error Domain=NSPOSIXErrorDomain Code=") &&
                line.ends_with(copying + destination.string()))
                return true;
        return false;
    };
    EXPECT_TRUE(loggedFor(support / "clash.txt"));
    EXPECT_TRUE(loggedFor(support / "odd/pipe"));
    if (::geteuid() != 0) {
        EXPECT_TRUE(loggedFor(support / "odd/secret.txt"));
    }
    // Counts clash.txt, odd/pipe and, unless run as root, odd/secret.txt. The folder odd, which
    // also stays, is not in the number.
    const size_t left = ::geteuid() != 0 ? 3 : 2;
    const std::string notice = "Documents still holds " + std::to_string(left) +
                               " entries that were not moved to Application Support: " + documents.string();
    EXPECT_EQ(log.back(), notice);

    // The next launch tries nothing again and only says what is still left.
    log.clear();
    // The mark is set even though entries were left behind, so this run logs no copy errors, only
    // the notice.
    copyDataToAppSupportIfNeeded(environment());
    EXPECT_EQ(log, std::vector<std::string>{notice});
}

// The process dies at a step of the move; the next launch finds every file whole somewhere.
class InterruptedStorageMove : public StorageMove, public ::testing::WithParamInterface<StorageMoveStep> {};

TEST_P(InterruptedStorageMove, LosesNothing) {
    // The dying child must share this test's data root, so it is forked, not started afresh.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The first file is 200003 bytes long and ends in its own marker, so a copy cut short cannot
    // compare equal.
    const std::map<std::string, std::string> tree = {{"a/first.txt", std::string(200000, 'x') + "end"}, {"b/second.txt", "2"}};
    for (const auto& [name, text] : tree) write(documents / name, text);

    // The statement runs in a forked child: its changes to the disk remain for the parent, while
    // its changes to memory, such as log, do not. A child that never reached the step would not
    // exit with 7, and the check would fail.
    EXPECT_EXIT(
        {
            auto env = environment();
            env.checkpoint = [](StorageMoveStep step, const fs::path&) {
                // _exit ends the child at once, with no destructors or exit handlers to tidy up.
                // It fires the first time the step is reached, and the checks below expect that to
                // be for a/first.txt.
                if (step == GetParam()) ::_exit(7);
            };
            copyDataToAppSupportIfNeeded(env);
        },
        ::testing::ExitedWithCode(7), "");
    // Dead half-way: the move is not marked, the source file is whole.
    EXPECT_FALSE(UserDefaults(userDefaultsFile()).boolForKey(kUsesAppSupportFolderForStorageKey));
    // Compared inside EXPECT_TRUE so that a failure does not print both 200003-byte strings.
    EXPECT_TRUE(read(documents / "a/first.txt") == tree.at("a/first.txt"));
    if (GetParam() == StorageMoveStep::CopyWritten) {
        EXPECT_FALSE(fs::exists(support / "a/first.txt"));
    } else {
        EXPECT_TRUE(read(support / "a/first.txt") == tree.at("a/first.txt"));
    }

    copyDataToAppSupportIfNeeded(environment());
    for (const auto& [name, text] : tree) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(read(support / name) == text);
        if (fs::exists(documents / name)) {
            EXPECT_TRUE(read(documents / name) == text);
        }
    }
    // After CopyInPlace the destination already exists, so the second run leaves the source beside
    // it, as with any clash. After CopyWritten nothing was in place yet, so the file is moved in
    // full and its source goes.
    EXPECT_EQ(fs::exists(documents / "a/first.txt"), GetParam() == StorageMoveStep::CopyInPlace);
    EXPECT_FALSE(fs::exists(documents / "b"));
}

INSTANTIATE_TEST_SUITE_P(AtEachStep, InterruptedStorageMove,
                         ::testing::Values(StorageMoveStep::CopyWritten, StorageMoveStep::CopyInPlace),
                         [](const auto& info) {
                             // The returned text becomes the end of the test's name, so it must be
                             // unique for each step and hold no spaces or punctuation.
                             return info.param == StorageMoveStep::CopyWritten ? "CopyWritten" : "CopyInPlace";
                         });

}  // namespace
}  // namespace mv
