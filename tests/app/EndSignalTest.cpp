// The real program asked to end by a signal while it starts. SIGTERM, SIGINT and SIGHUP are caught
// from the start of its main: wherever in the start one lands, the program ends by itself with
// status 0, and the palettes and settings of a used home, and whatever a fresh one got, are whole.
// Only where a signal lands depends on the machine's speed; the outcome must not.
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
    void start(QProcess& program, const fs::path& home) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromStdString(screen->name()));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("MYVELTORA_HOME", QString::fromStdString(home.string()));
        environment.insert("MYVELTORA_PUSH_URL", "https://127.0.0.1:1");
        // A sanitizer's finding ends the program with a status of its own.
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":exitcode=86");
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QString::fromUtf8(std::getenv("MV_BUILD_DIR")) + "/bin/myveltora", {});
        ASSERT_TRUE(program.waitForStarted(10000));
    }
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
