// The picture reader's containment tried from inside the real reader: a decoder preloaded in its
// place tries to reach the program, the terminal, files and memory; a reader dies with its
// program; and a system where no reader can run says so, for every picture, instead of blaming
// each.
#include "platform/graphics/PictureReader.h"
#include "platform/foundation/Paths.h"
#include "ChildProcesses.h"
#include "Preloaded.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace mv {
namespace {

QByteArray whiteJpeg() {
    QImage pixels(64, 48, QImage::Format_RGB32);
    pixels.fill(Qt::white);
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    pixels.save(&device, "jpeg", 95);
    return bytes;
}

struct FileMarks {
    std::filesystem::perms permissions;
    std::filesystem::file_time_type changed;
    bool operator==(const FileMarks&) const = default;
};
FileMarks marksOf(const std::filesystem::path& file) {
    return {std::filesystem::status(file).permissions(), std::filesystem::last_write_time(file)};
}

// What a case run in a process of its own is told to do, or to make of its system.
constexpr const char* kChildMode = "MYVELTORA_READER_CHILD";
std::string childMode() {
    const char* mode = getenv(kChildMode);
    return mode ? mode : "";
}

// This test program started again to run one case in a process of its own, told `mode`; through
// the dynamic loader with `throughLoader`.
void startCase(QProcess& child, const QString& test, const char* mode,
               QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(), bool throughLoader = false) {
    environment.insert(kChildMode, mode);
    child.setProcessEnvironment(environment);
    QString program = QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string());
    QStringList arguments{"--gtest_filter=PictureReader." + test};
    if (throughLoader) {
        arguments.prepend(program);
        program = QString::fromStdString(programInterpreter());
    }
    child.start(program, arguments);
}

// Whether the test runs here: it is run again in a process of its own, whose outcome is the test's,
// where this one may hold a spare reader started before the test set what readers start with.
bool inAProcessOfItsOwn() {
    if (!childMode().empty()) return true;
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    startCase(child, ::testing::UnitTest::GetInstance()->current_test_info()->name(), "alone");
    EXPECT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    return false;
}

// A stand-in for a JPEG decoder that runs the picture's code (tests/support/StandInDecoder.c),
// preloaded into the real reader, tries each way out once the filter and ceilings are in place:
// it stops the program, renices it, pushes keys into the terminal (the TIOCSTI request also with
// high bits the kernel does not read), holds memory in a memory file or a shared mapping, changes
// its descriptors' files and a file by path. Each is refused; the program stays whole, and the
// picture is read, marked by the stand-in as having seen every escape refused.
TEST(PictureReader, AStandInDecoderInTheRealReaderIsRefusedEveryWayOut) {
    if (!inAProcessOfItsOwn()) return;
    const auto folder = dataRootDirectory() / "stand-in";
    std::filesystem::create_directories(folder);
    const auto photo = folder / "photo.jpg", target = folder / "target.txt";
    const QByteArray bytes = whiteJpeg();
    std::ofstream(photo, std::ios::binary).write(bytes.constData(), bytes.size());
    std::ofstream(target) << "kept";
    const FileMarks photoBefore = marksOf(photo), targetBefore = marksOf(target);
    errno = 0;
    const int niceBefore = getpriority(PRIO_PROCESS, 0);
    cpu_set_t coresBefore, coresAfter;
    ASSERT_EQ(sched_getaffinity(0, sizeof coresBefore, &coresBefore), 0);

    setenv("LD_PRELOAD", test::preloadedLibraries({std::string(getenv("MV_BUILD_DIR")) + "/tests/libstandindecoder.so"}).c_str(), 1);
    setenv("MYVELTORA_STAND_IN_TARGET", target.c_str(), 1);
    QFile file(QString::fromStdString(photo.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const PictureRead read = readPictureInReader(file, {PictureFormat::Jpeg, QSize(), false, 64, false});
    unsetenv("LD_PRELOAD");
    unsetenv("MYVELTORA_STAND_IN_TARGET");

    ASSERT_FALSE(read.image.isNull()) << read.refusal;
    EXPECT_LT(qGray(read.image.pixel(0, 0)), 64) << "the stand-in ran and saw every escape refused";
    EXPECT_GT(qGray(read.image.pixel(8, 0)), 192);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), niceBefore);
    ASSERT_EQ(sched_getaffinity(0, sizeof coresAfter, &coresAfter), 0);
    EXPECT_TRUE(CPU_EQUAL(&coresBefore, &coresAfter));
    EXPECT_TRUE(marksOf(photo) == photoBefore);
    EXPECT_TRUE(marksOf(target) == targetBefore);
}

// The child's own filter, as a container's: one that refuses seccomp filters, or new processes.
void refuseInThisProcess(const std::string& mode) {
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    ASSERT_TRUE(filter);
    ASSERT_EQ(seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1), 0);
    if (mode == "no-seccomp") {
        ASSERT_EQ(seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(seccomp), 0), 0);
        ASSERT_EQ(seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(prctl), 1, SCMP_A0(SCMP_CMP_EQ, PR_SET_SECCOMP)), 0);
    } else {
        ASSERT_EQ(seccomp_rule_add(filter, SCMP_ACT_ERRNO(EAGAIN), SCMP_SYS(clone), 1,
                                   SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)), 0);
        ASSERT_EQ(seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0), 0);
        ASSERT_EQ(seccomp_rule_add(filter, SCMP_ACT_ERRNO(EAGAIN), SCMP_SYS(fork), 0), 0);
        ASSERT_EQ(seccomp_rule_add(filter, SCMP_ACT_ERRNO(EAGAIN), SCMP_SYS(vfork), 0), 0);
    }
    ASSERT_EQ(prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0), 0);
    ASSERT_EQ(seccomp_load(filter), 0);
    seccomp_release(filter);
}

// Run by the test below in a process of its own: reads two pictures and prints what it was told.
TEST(PictureReader, ChildReadsTwoPictures) {
    const std::string mode = childMode();
    if (mode.empty()) GTEST_SKIP() << "run by WhereNoReaderCanRunEachPictureIsToldSoAndWhy";
    if (mode != "loader") refuseInThisProcess(mode);
    for (int picture = 0; picture < 2; ++picture) {
        QByteArray bytes = whiteJpeg();
        QBuffer device(&bytes);
        device.open(QIODevice::ReadOnly);
        const PictureRead read = readPictureInReader(device, {PictureFormat::Jpeg, QSize(), false, 64, false});
        printf("refusal: %s\n", read.image.isNull() ? read.refusal.c_str() : "none");
    }
}

// Run by the test below in a process of its own: starts reading a picture whose reader stops
// itself, prints the reader's id once it is stopped, and ends at once, without a word to it.
TEST(PictureReader, ChildEndsWhileItsReaderReads) {
    if (childMode() != "ends") GTEST_SKIP() << "run by AReaderDiesWithTheProgram";
    setenv("MYVELTORA_PICTURE_READER_HOOK", "stop", 1);
    // Read again should the program end a stopped reader before it is seen.
    std::thread([] {
        for (;;) {
            QByteArray bytes = whiteJpeg();
            QBuffer device(&bytes);
            device.open(QIODevice::ReadOnly);
            readPictureInReader(device, {PictureFormat::Jpeg, QSize(), false, 64, false});
        }
    }).detach();
    for (;;) {
        for (const auto& child : test::childProcesses())
            if (child.state == 'T') {
                printf("reader: %s\n", child.folder.filename().c_str());
                fflush(stdout);
                _exit(0);
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A reader dies with the program, however the program ends: here, a reader that stopped itself,
// which would otherwise wait for good, is gone the moment the program is.
TEST(PictureReader, AReaderDiesWithTheProgram) {
    QProcess child;
    startCase(child, "ChildEndsWhileItsReaderReads", "ends");
    ASSERT_TRUE(child.waitForFinished(120000));
    const std::string said = child.readAllStandardOutput().toStdString();
    const auto at = said.find("reader: ");
    ASSERT_NE(at, std::string::npos) << said;
    const auto reader = std::filesystem::path("/proc") / said.substr(at + 8, said.find('\n', at) - at - 8);
    // Killed as its program ended: gone, or a zombie its new parent has yet to reap; never stopped.
    char state = 'T';
    for (int tries = 0; tries < 600 && state == 'T'; ++tries) {
        const std::string fields = test::statAfterName(reader);
        state = fields.empty() ? 'X' : fields[0];
        if (state == 'T') std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(state, 'T') << reader;
    if (state == 'T') kill(std::stoi(reader.filename().string()), SIGKILL);
}

// Where the program was started through the dynamic loader, where the system refuses seccomp
// filters, or where it starts no new process, no reader can run: every picture is refused with one
// sentence that says so and why, not as a fault of the picture.
TEST(PictureReader, WhereNoReaderCanRunEachPictureIsToldSoAndWhy) {
    const struct {
        const char* mode;
        std::string why;
    } rows[] = {
        {"loader", readerStartedThroughLoader()},
        {"no-seccomp", readerNotAllowedToHoldItself()},
        {"no-processes", readerNotStarted(EAGAIN)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The leak check at exit starts a process of its own, which that system refuses.
        if (std::string(row.mode) == "no-processes")
            environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
        startCase(child, "ChildReadsTwoPictures", row.mode, environment, std::string(row.mode) == "loader");
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString said = QString::fromUtf8(child.readAllStandardOutput());
        const QString expected = QString::fromStdString("refusal: " + noPictureCanBeReadHere(row.why) + "\n");
        EXPECT_EQ(said.count(expected), 2) << said.toStdString();
        EXPECT_EQ(child.exitCode(), 0);
    }
}

}  // namespace
}  // namespace mv
