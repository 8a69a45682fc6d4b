// The real program asked to end by a signal while it starts. SIGTERM, SIGINT and SIGHUP are caught
// from the start of its main: wherever in the start one lands, the program ends by itself with
// status 0, and the palettes and settings of a used home, and whatever a fresh one got, are whole.
// Only where a signal lands depends on the machine's speed; the outcome must not. Nor do the
// signals of its writes end or stop it: its output a pipe whose reader has gone (SIGPIPE), its
// terminal one that stops a background job's writes (SIGTTOU).
#include "colormodel/palettes/CLUserLibrary.h"
#include "colormodel/palettes/PaletteIndex.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "XDisplay.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace mv {
namespace {

namespace fs = std::filesystem;
using test::Display;
using test::waitFor;

// The threads of a running process (0 once it is gone), from /proc.
int threadCount(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("Threads:")) return std::atoi(line.c_str() + 8);
    return 0;
}

// What a home holds of the user's: the palettes (uuid to name), their order and the settings.
struct HomeState {
    std::map<std::string, std::string> palettes;
    std::optional<Value::Array> order;
    Value::Dictionary settings;
};

// Reads a home as the program reads it, failing the test on anything not whole: a palette file
// that gives no palette, an order or settings file that does not read, a file set aside as
// damaged.
HomeState readHome(const fs::path& home) {
    const std::string ownHome = std::getenv("MYVELTORA_HOME");
    setenv("MYVELTORA_HOME", home.c_str(), 1);
    HomeState state;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(home, ec))
        EXPECT_EQ(entry.path().filename().string().find(".damaged"), std::string::npos) << entry.path();
    for (const auto& entry : fs::directory_iterator(CLUserLibrary::userPalettesFolder(), ec)) {
        if (entry.path().extension() != ".iupf") continue;
        Error error;
        const auto palette =
            std::dynamic_pointer_cast<CLUserLibrary>(KeyedUnarchiver::unarchiveObjectWithFile(entry.path(), &error));
        EXPECT_TRUE(palette) << entry.path() << ": " << error.localizedDescription();
        if (palette) state.palettes[entry.path().stem().string()] = palette->name();
    }
    if (fs::exists(CLUserLibrary::userPalettesFileIndexFilename())) {
        state.order = readPaletteIndex(CLUserLibrary::userPalettesFileIndexFilename()).uuids;
        EXPECT_TRUE(state.order) << "the palette order does not read";
    }
    if (std::ifstream in{userDefaultsFile(), std::ios::binary}) {
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        Error error;
        const auto settings = propertyListFromData(
            std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), &error);
        EXPECT_TRUE(settings && settings->getDictionary()) << "the settings do not read: " << error.localizedDescription();
        if (settings && settings->getDictionary()) state.settings = *settings->getDictionary();
    }
    setenv("MYVELTORA_HOME", ownHome.c_str(), 1);
    return state;
}

class EndSignal : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty()) GTEST_SKIP() << "no Xvfb";
        screen = std::make_unique<test::VirtualDisplay>();
        ASSERT_FALSE(screen->name().empty());
    }
    QProcessEnvironment environmentFor(const fs::path& home) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromStdString(screen->name()));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("MYVELTORA_HOME", QString::fromStdString(home.string()));
        environment.insert("MYVELTORA_PUSH_URL", "https://127.0.0.1:1");
        // A sanitizer's finding ends the program with a status of its own.
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":exitcode=86");
        return environment;
    }
    void start(QProcess& program, const fs::path& home) {
        program.setProcessEnvironment(environmentFor(home));
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(programPath(), {});
        ASSERT_TRUE(program.waitForStarted(10000));
    }
    static QString programPath() { return QString::fromUtf8(std::getenv("MV_BUILD_DIR")) + "/bin/myveltora"; }
    // The program's own use of a home: launched until its window shows, then closed.
    void use(const fs::path& home) {
        Display x(screen->name());
        ASSERT_TRUE(x.ok());
        QProcess program;
        start(program, home);
        xcb_window_t window = 0;
        ASSERT_TRUE(waitFor(60, [&] { return (window = x.shownWindowOfClass("myveltora")) != 0; }));
        x.requestClose(window);
        ASSERT_TRUE(program.waitForFinished(60000));
        ASSERT_EQ(program.exitCode(), 0);
    }

    std::unique_ptr<test::VirtualDisplay> screen;
};

TEST_F(EndSignal, AtAnyMomentOfTheStartEndsTheProgramWithStatusZeroAndEverythingWhole) {
    // A used home: the program's own files, then a palette named and a setting made by the user.
    const fs::path used = std::getenv("MYVELTORA_HOME");
    use(used);
    if (HasFatalFailure()) return;
    const auto palettes = CLUserLibrary::userLibraries();
    ASSERT_EQ(palettes.size(), 10u);
    palettes[3]->setName("Kept whole");
    palettes[3]->sync();
    CLUserLibrary::syncLibrariesThatNeedIt();
    UserDefaults settings(userDefaultsFile());
    settings.setObject(Value("kept"), "EndSignalTestMark");
    ASSERT_TRUE(settings.synchronize());
    const HomeState before = readHome(used);
    ASSERT_EQ(before.palettes.size(), 10u);
    ASSERT_EQ(before.palettes.at(palettes[3]->uuid()), "Kept whole");

    const int endSignals[] = {SIGTERM, SIGINT, SIGHUP};
    int run = 0;
    for (const bool fresh : {true, false}) {
        for (const int delayMs : {0, 50, 150, 300}) {
            const int signal = endSignals[run++ % 3];
            SCOPED_TRACE(std::string(fresh ? "a fresh home, " : "a used home, ") + strsignal(signal) + " " +
                         std::to_string(delayMs) + " ms after the start of main");
            const fs::path home = fresh ? used / ("fresh-" + std::to_string(run)) : used;
            fs::create_directories(home);
            QProcess program;
            start(program, home);
            // The program's main has begun once it has a second thread (the fonts' preparation,
            // started before the toolkit); the loader and the libraries' start come before it,
            // where no program can catch a signal.
            const pid_t pid = pid_t(program.processId());
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (threadCount(pid) == 1 && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            ASSERT_GT(threadCount(pid), 1) << "the program ended, or its main never began";
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            ::kill(pid, signal);
            ASSERT_TRUE(program.waitForFinished(60000));
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "ended by signal " << program.exitCode();
            EXPECT_EQ(program.exitCode(), 0);

            const HomeState after = readHome(home);
            if (fresh) continue;
            EXPECT_EQ(after.palettes, before.palettes);
            EXPECT_EQ(after.order, before.order);
            for (const auto& [key, value] : before.settings) {
                const auto kept = after.settings.find(key);
                EXPECT_TRUE(kept != after.settings.end() && kept->second == value) << key;
            }
        }
    }
}

}  // namespace
}  // namespace mv

namespace mv {
namespace {

// The environment as the argument and environment lists a started program takes, made before a
// fork (nothing may be made after it).
struct StartLists {
    std::vector<std::string> texts;
    std::vector<char*> arguments, environment;
    StartLists(const QString& program, const QProcessEnvironment& variables) {
        const QStringList list = variables.toStringList();
        texts.push_back(program.toStdString());
        for (const auto& variable : list) texts.push_back(variable.toStdString());
        arguments = {texts[0].data(), nullptr};
        for (size_t i = 1; i < texts.size(); ++i) environment.push_back(texts[i].data());
        environment.push_back(nullptr);
    }
};

// Whether a process is stopped by job control (SIGTTOU, say), from /proc: not a tracing stop,
// which the leak check at a sanitized exit makes too. A process that is ending fails the read
// (ESRCH): it is not stopped.
bool isStopped(pid_t pid) {
    std::string text;
    if (const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        char bytes[1024];
        const ssize_t got = ::read(fd, bytes, sizeof bytes);
        if (got > 0) text.assign(bytes, size_t(got));
        ::close(fd);
    }
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T';
}

// Waits for `pid`, a child of this process, `seconds` at most; its status, or nullopt.
std::optional<int> waitForChild(pid_t pid, double seconds) {
    int status = 0;
    std::optional<int> ended;
    waitFor(seconds, [&] {
        if (::waitpid(pid, &status, WNOHANG) == pid) ended = status;
        return ended.has_value();
    });
    return ended;
}

// `myveltora 2>&1 | head -1` with the toolkit's logging on: the reader gone after one line, every
// later line fails, and the program shows its window and ends as ever when it is closed.
TEST_F(EndSignal, AReaderOfItsOutputGoneDoesNotEndTheProgram) {
    const fs::path home = fs::path(std::getenv("MYVELTORA_HOME")) / "piped";
    fs::create_directories(home);
    QProcessEnvironment environment = environmentFor(home);
    environment.insert("QT_LOGGING_RULES", "*.debug=true");
    StartLists lists(programPath(), environment);
    int output[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    pid_t program = 0;
    ASSERT_EQ(::posix_spawn(&program, lists.arguments[0], &actions, nullptr, lists.arguments.data(),
                            lists.environment.data()),
              0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    // head -1: one line, then gone.
    char byte = 0;
    while (::read(output[0], &byte, 1) == 1 && byte != '\n') {
    }
    ::close(output[0]);

    Display x(screen->name());
    ASSERT_TRUE(x.ok());
    xcb_window_t window = 0;
    std::optional<int> status;
    waitFor(120, [&] {
        if (::waitpid(program, &status.emplace(), WNOHANG) != program) status.reset();
        return status || (window = x.shownWindowOfClass("myveltora")) != 0;
    });
    ASSERT_FALSE(status) << (WIFSIGNALED(*status) ? std::string("ended by ") + strsignal(WTERMSIG(*status))
                                                   : "ended with status " + std::to_string(WEXITSTATUS(*status)));
    ASSERT_NE(window, 0u) << "no window";
    x.requestClose(window);
    status = waitForChild(program, 60);
    ASSERT_TRUE(status) << "not ended";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by " << strsignal(WTERMSIG(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// Started as a background job of a terminal that stops such jobs' writes (`stty tostop`), or with
// that set while it runs: the program does not stop at its first line of log; its window comes,
// and SIGTERM ends it with status 0.
TEST_F(EndSignal, ATerminalThatStopsBackgroundWritesDoesNotStopTheProgram) {
    for (const bool fromTheStart : {true, false}) {
        SCOPED_TRACE(fromTheStart ? "tostop from the start" : "tostop set while it runs");
        const fs::path home = fs::path(std::getenv("MYVELTORA_HOME")) / "background";
        fs::create_directories(home);
        StartLists lists(programPath(), environmentFor(home));
        int terminal = -1, far = -1, told[2];
        ASSERT_EQ(::openpty(&terminal, &far, nullptr, nullptr, nullptr), 0);
        for (int fd : {terminal, far}) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ASSERT_EQ(::pipe2(told, O_CLOEXEC), 0);
        const auto setStopping = [&] {
            termios modes{};
            ASSERT_EQ(::tcgetattr(far, &modes), 0);
            modes.c_lflag |= TOSTOP;
            ASSERT_EQ(::tcsetattr(far, TCSANOW, &modes), 0);
        };
        if (fromTheStart) setStopping();
        // A session of the terminal's own, its leader the foreground job, and the program a job of
        // its own behind it, as a shell's `myveltora &`; the leader ends with the program's status.
        const pid_t leader = ::fork();
        ASSERT_GE(leader, 0);
        if (leader == 0) {
            if (::setsid() < 0 || ::ioctl(far, TIOCSCTTY, 0) != 0) ::_exit(120);
            const pid_t job = ::fork();
            if (job == 0) {
                ::setpgid(0, 0);
                for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(far, fd);
                ::execve(lists.arguments[0], lists.arguments.data(), lists.environment.data());
                ::_exit(127);
            }
            ::setpgid(job, job);
            [[maybe_unused]] const ssize_t written = ::write(told[1], &job, sizeof job);
            int status = 0;
            while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
            }
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
        ::close(told[1]);
        pid_t program = 0;
        ASSERT_EQ(::read(told[0], &program, sizeof program), ssize_t(sizeof program));
        ::close(told[0]);
        ::fcntl(terminal, F_SETFL, O_NONBLOCK);
        const auto readTerminal = [&] {
            char bytes[4096];
            while (::read(terminal, bytes, sizeof bytes) > 0) {
            }
        };

        Display x(screen->name());
        ASSERT_TRUE(x.ok());
        xcb_window_t window = 0;
        waitFor(120, [&] {
            readTerminal();
            return isStopped(program) || (window = x.shownWindowOfClass("myveltora")) != 0;
        });
        EXPECT_FALSE(isStopped(program)) << "stopped by the terminal";
        EXPECT_NE(window, 0u) << "no window";
        if (!fromTheStart) setStopping();
        ::kill(program, SIGTERM);
        std::optional<int> status;
        waitFor(60, [&] {
            readTerminal();
            if (::waitpid(leader, &status.emplace(), WNOHANG) != leader) status.reset();
            return status || isStopped(program);
        });
        EXPECT_FALSE(isStopped(program)) << "stopped by the terminal at its end";
        if (!status) {
            ::kill(program, SIGKILL);
            ::kill(program, SIGCONT);
            status = waitForChild(leader, 60);
        }
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 0);
        ::close(terminal);
        ::close(far);
    }
}

}  // namespace
}  // namespace mv
