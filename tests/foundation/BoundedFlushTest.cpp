// While a quit or the end is under way, a flush the disk does not answer fails its write within
// the bound and leaves the old file; that disk is not waited on again until the flush is over. A
// folder's flush that does not answer leaves the file written, as it is in place.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <sys/stat.h>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/BoundedFlush.h"
#include "platform/foundation/EndBound.h"
#include "platform/foundation/Paths.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

// The disk: flushes of files, or of folders, held until let go.
struct HeldDisk {
    std::mutex lock;
    std::condition_variable letGo;
    bool holdsFiles = false, holdsFolders = false;
    int flushes = 0;
};
HeldDisk disk;

int heldFlush(int fd) {
    struct stat file {};
    ::fstat(fd, &file);
    std::unique_lock guard(disk.lock);
    ++disk.flushes;
    disk.letGo.wait(guard, [&] { return !(S_ISDIR(file.st_mode) ? disk.holdsFolders : disk.holdsFiles); });
    return 0;
}

void hold(bool files, bool folders) {
    std::lock_guard guard(disk.lock);
    disk.holdsFiles = files;
    disk.holdsFolders = folders;
    disk.letGo.notify_all();
}

int flushes() {
    std::lock_guard guard(disk.lock);
    return disk.flushes;
}

std::string contents(const fs::path& file) {
    const auto bytes = readFile(file);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "";
}

bool write(const fs::path& file, const std::string& text, Error* error = nullptr) {
    return writeFileAtomically(file, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, error);
}

// Until the flush given up on is over (it ends as soon as it is let go).
bool answersAgain(const fs::path& folder) {
    for (int i = 0; i < 600; ++i) {
        if (!diskDoesNotAnswer(folder)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST(BoundedFlush, AFlushTheDiskDoesNotAnswerFailsItsWriteOnlyWhileAQuitOrTheEndIsUnderWay) {
    const fs::path folder = documentsDirectory() / "bounded-flush";
    fs::create_directories(folder);
    const fs::path file = folder / "palette.iupf";
    setFlushCallForTesting(heldFlush);
    ASSERT_TRUE(write(file, "old"));

    hold(true, false);
    beginQuitting();
    const auto begun = std::chrono::steady_clock::now();
    Error error;
    EXPECT_FALSE(write(file, "new", &error));
    EXPECT_EQ(error.code, ETIMEDOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::duration<double>(kEndBound));
    EXPECT_EQ(contents(file), "old");
    // Nothing more waits on that disk, and nothing more is flushed there, until it answers.
    const int flushed = flushes();
    EXPECT_FALSE(write(file, "newer", &error));
    EXPECT_EQ(error.code, ETIMEDOUT);
    EXPECT_EQ(flushes(), flushed);
    hold(false, true);
    ASSERT_TRUE(answersAgain(folder));

    EXPECT_TRUE(write(file, "new", &error)) << error.localizedDescription();
    EXPECT_EQ(contents(file), "new");
    hold(false, false);
    ASSERT_TRUE(answersAgain(folder));
    endTheEnd(false);

    // No quit: the flush is waited for as long as the disk takes.
    hold(true, false);
    std::thread letGo([] {
        std::this_thread::sleep_for(std::chrono::duration<double>(kEndBound + 1));
        hold(false, false);
    });
    EXPECT_TRUE(write(file, "newest"));
    EXPECT_EQ(contents(file), "newest");
    letGo.join();
    setFlushCallForTesting(nullptr);
}

}  // namespace
}  // namespace mv
