// One program a home: the first launch holds it, on a read-only disk too; a second one on the same
// home asks the first to show itself and is answered; another home is another program's; and once
// the first has ended, the home is free again, though a program it started runs on. A home that
// cannot be opened cannot be known. A holder that is stopped, or another program holding the lock,
// is no answer, and is named; so is another user's listener where a launch asks. A home replaced
// under its holder is still held, and the holder's socket goes with it, also at an end cut by its
// bound. Where the lock cannot be had, the home's name holds it.
#include <gtest/gtest.h>

#include <QProcess>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "ReadOnlyFolder.h"
#include "platform/foundation/Paths.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

std::string launch(const fs::path& home, QStringList options = {}) {
    QProcess second;
    second.start(HOME_PROBE, options << QString::fromStdString(home.string()));
    second.closeWriteChannel();  // one that holds the home ends at once
    EXPECT_TRUE(second.waitForFinished(60000));
    return second.readAllStandardOutput().toStdString();
}

TEST(HomeClaim, ASecondLaunchOnAHomeAsksTheFirstToShowItself) {
    const fs::path home = documentsDirectory() / "home-claim";
    const fs::path other = documentsDirectory() / "other-home";
    fs::create_directories(home);
    test::ReadOnlyFolder readOnly(home);  // a lock needs no write
    QProcess first;
    // It starts a program that outlives it.
    first.start(HOME_PROBE, {QString::fromStdString(home.string()), "sleep", "600"});
    ASSERT_TRUE(first.waitForReadyRead(60000));
    ASSERT_EQ(first.readLine().toStdString(), "here\n") << readOnly.how();
    const std::string started = first.readAllStandardError().toStdString();
    ASSERT_EQ(started.rfind("started ", 0), 0u) << started;
    const pid_t program = pid_t(std::stoi(started.substr(8)));

    EXPECT_EQ(launch(home), "elsewhere\nasked\n");
    ASSERT_TRUE(first.waitForReadyRead(60000));
    EXPECT_EQ(first.readLine().toStdString(), "shown\n");
    EXPECT_EQ(launch(other), "here\n");

    first.closeWriteChannel();
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(::kill(program, 0), 0);  // still running
    EXPECT_EQ(launch(home), "here\n");
    ::kill(program, SIGKILL);
    // A home that cannot even be made leaves it unknown; the program starts and says so.
    EXPECT_EQ(launch("/dev/null/home"), "unknown: Not a directory\n");
}

// A stopped first copy answers nothing, yet holds the home: launches against it, more than its
// queue takes, each end without waiting on it, and name it. So does another program's lock; and
// the home, made open to others before, is the user's alone once a launch holds it.
TEST(HomeClaim, AHolderThatCannotAnswerIsNamedAndHoldsNoLaunch) {
    const fs::path home = documentsDirectory() / "stopped-home";
    fs::create_directories(home);
    ::chmod(home.c_str(), 0755);
    QProcess first;
    first.start(HOME_PROBE, {QString::fromStdString(home.string())});
    ASSERT_TRUE(first.waitForReadyRead(60000));
    ASSERT_EQ(first.readLine().toStdString(), "here\n");
    struct stat folder {};
    ASSERT_EQ(::stat(home.c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    ::kill(pid_t(first.processId()), SIGSTOP);
    std::vector<std::unique_ptr<QProcess>> launches;
    for (int i = 0; i < 8; ++i) {
        launches.push_back(std::make_unique<QProcess>());
        launches.back()->start(HOME_PROBE, {QString::fromStdString(home.string())});
    }
    for (auto& launch : launches) {
        EXPECT_TRUE(launch->waitForFinished(60000));
        EXPECT_EQ(launch->readAllStandardOutput().toStdString(), "elsewhere\nnot answered\nholder: same stopped home_probe\n");
    }
    ::kill(pid_t(first.processId()), SIGCONT);
    EXPECT_EQ(fs::symlink_status(home / ".myveltora-show").type(), fs::file_type::socket);
    first.closeWriteChannel();
    ASSERT_TRUE(first.waitForFinished(60000));
    // Its socket went with it: a plain copy of the home (which refuses a socket) goes through.
    EXPECT_FALSE(fs::exists(fs::symlink_status(home / ".myveltora-show")));

    QProcess lock;
    lock.start("flock", {QString::fromStdString(home.string()), "cat"});
    ASSERT_TRUE(lock.waitForStarted(60000));
    std::string said;
    // Until flock has taken the lock.
    for (int i = 0; i < 600 && said.find("elsewhere") == std::string::npos; ++i) said = launch(home);
    EXPECT_EQ(said, "elsewhere\nnot answered\nholder: other running flock\n");
    lock.closeWriteChannel();
    ASSERT_TRUE(lock.waitForFinished(60000));
}

// A home folder replaced under its holder (a restore: the folder moved away, another put in its
// place) is a new folder to lock, yet its holder runs on it: a launch there asks the holder to
// show itself rather than start beside it.
TEST(HomeClaim, AHomeReplacedUnderItsHolderIsStillHeld) {
    const fs::path home = documentsDirectory() / "replaced-home";
    fs::create_directories(home);
    QProcess first;
    first.start(HOME_PROBE, {QString::fromStdString(home.string())});
    ASSERT_TRUE(first.waitForReadyRead(60000));
    ASSERT_EQ(first.readLine().toStdString(), "here\n");
    fs::rename(home, documentsDirectory() / "replaced-home-before");
    fs::create_directories(home);
    EXPECT_EQ(launch(home), "elsewhere\nasked\n");
    ASSERT_TRUE(first.waitForReadyRead(60000));
    EXPECT_EQ(first.readLine().toStdString(), "shown\n");
    first.closeWriteChannel();
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(launch(home), "here\n");
}

// Where the lock cannot be had (a disk without locks: ENOLCK), the home's name holds the home on
// this machine: a launch finds it held, by a copy that took the lock or by one that took only the
// name, and asks that copy to show itself; once it has ended the name is free again.
TEST(HomeClaim, WithoutLocksTheHomesNameHoldsIt) {
    const fs::path home = documentsDirectory() / "lockless-home";
    fs::create_directories(home);
    for (const bool firstLocks : {true, false}) {
        SCOPED_TRACE(firstLocks ? "the first copy took the lock" : "neither copy can lock");
        QProcess first;
        first.start(HOME_PROBE, QStringList(firstLocks ? QStringList{} : QStringList{"--no-locks"})
                                    << QString::fromStdString(home.string()));
        ASSERT_TRUE(first.waitForReadyRead(60000));
        ASSERT_EQ(first.readLine().toStdString(), firstLocks ? "here\n" : "unknown: No locks available, named\n");
        EXPECT_EQ(launch(home, {"--no-locks"}), "elsewhere\nasked\n");
        ASSERT_TRUE(first.waitForReadyRead(60000));
        EXPECT_EQ(first.readLine().toStdString(), "shown\n");
        first.closeWriteChannel();
        ASSERT_TRUE(first.waitForFinished(60000));
    }
    EXPECT_EQ(launch(home, {"--no-locks"}), "unknown: No locks available, named\n");
}

// An end cut by its bound removes the socket inside the home as well, as any other end does: a
// plain copy of the home, which refuses a socket, goes through.
TEST(HomeClaim, AnEndCutByItsBoundLeavesNoSocketInTheHome) {
    const fs::path home = documentsDirectory() / "bound-home";
    fs::create_directories(home);
    QProcess first;
    first.start(HOME_PROBE, {"--held-end", QString::fromStdString(home.string())});
    ASSERT_TRUE(first.waitForReadyRead(60000));
    ASSERT_EQ(first.readLine().toStdString(), "here\n");
    EXPECT_EQ(fs::symlink_status(home / ".myveltora-show").type(), fs::file_type::socket);
    first.closeWriteChannel();
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(home / ".myveltora-show")));
}

// Where a launch asks in the abstract namespace (a home whose path is too long for a socket in it),
// another user may listen first, and answer as a holder would: no answer of its is taken. Only
// root can be another user here.
TEST(HomeClaim, AnotherUsersListenerIsNoAnswer) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to run a listener as another user";
    const fs::path home = documentsDirectory() / std::string(120, 'h');
    fs::create_directories(home);
    QProcess squatter;
    squatter.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", HOME_PROBE, "--answer-anyone",
                               QString::fromStdString(home.string())});
    ASSERT_TRUE(squatter.waitForReadyRead(60000)) << squatter.readAllStandardError().toStdString();
    ASSERT_EQ(squatter.readLine().toStdString(), "listening\n");
    QProcess first;
    first.start(HOME_PROBE, {QString::fromStdString(home.string())});
    ASSERT_TRUE(first.waitForReadyRead(60000));
    ASSERT_EQ(first.readLine().toStdString(), "here\n");

    EXPECT_EQ(launch(home), "elsewhere\nnot answered\nholder: same running home_probe\nname taken by user 65534, its only place\n");
    first.closeWriteChannel();
    ASSERT_TRUE(first.waitForFinished(60000));
    squatter.kill();
    squatter.waitForFinished(60000);
}

}  // namespace
}  // namespace mv
