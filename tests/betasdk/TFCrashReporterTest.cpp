// The crash reporter in forked children that really crash: the parent reads the report the child
// left in the SDK's folder, and a raw TCP listener stands in for the service's crash upload.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hook (its header is not installed with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
#endif

#include <algorithm>
#include <chrono>
#include <csignal>
#include <exception>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "FreshDataRoot.h"
#include "MsgPackTestTree.h"
#include "NetworkTestSupport.h"
#include "ServiceStandIn.h"
#include "betasdk/TFAirTrafficController.h"
#include "betasdk/TFCrashReporter.h"
#include "betasdk/TFCrashUpload.h"
#include "betasdk/TFStateFiles.h"
#include "betasdk/TrialFrameJXArray.h"

using namespace mv::betasdk;
namespace fs = std::filesystem;

namespace {

#define CRASHING extern "C" __attribute__((noinline, no_sanitize_address, no_sanitize_undefined))

CRASHING void crashByNullWrite() {
    *static_cast<volatile int*>(nullptr) = 1;
}

volatile int zero = 0;
CRASHING void crashByDivision() {
    volatile int quotient = 10 / zero;
    (void)quotient;
}

CRASHING void crashByAbort() { abort(); }

CRASHING void crashByTruncatedMapping() {
    const fs::path file = TFAirTrafficController::cachePath() / "mapped";
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (ftruncate(fd, 4096) != 0) _exit(3);
    auto* bytes = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    if (ftruncate(fd, 0) != 0) _exit(3);
    (void)bytes[0];
}

volatile bool boom = true;
extern "C" __attribute__((noinline)) void throwBoom() {
    if (boom) throw std::runtime_error("boom");
}
extern "C" __attribute__((noinline)) int recurseThenThrow(int depth) {
    // A local read after the call keeps every level's frame (no tail recursion).
    volatile char local = char(depth);
    if (depth == 0) {
        throwBoom();
        return local;
    }
    return recurseThenThrow(depth - 1) + local;
}
CRASHING void crashByUncaughtException() { recurseThenThrow(200); }

// A malloc on the signal path ends the child by SIGABRT instead of the expected signal.
#if defined(__SANITIZE_ADDRESS__)
void abortOnMalloc(const volatile void*, size_t) { abort(); }
#endif
void forbidAllocation() {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_install_malloc_and_free_hooks(abortOnMalloc, nullptr);
#endif
}

// The application's own SIGABRT handler: notes the report's size when it is called.
void previousAbortHandler(int) {
    const fs::path folder = TFAirTrafficController::cachePath();
    struct stat info {};
    stat((folder / "backtrace.mpack").c_str(), &info);
    char text[32];
    const int n = snprintf(text, sizeof text, "%ld", long(info.st_size));
    const int fd = open((folder / "chained").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (write(fd, text, size_t(n)) != n) _exit(4);
    close(fd);
}

constexpr uint32_t kSessionStart = 1700000000;

void writeStateFiles() {
    const fs::path folder = TFAirTrafficController::cachePath();
    tf_write_raw_file(folder / "sdk_version.mpack", kTFSDKVersion);
    tf_write_raw_file(folder / "session_id.mpack", "SESSION-1");
    tf_write_uint32_file(folder / "session_start.mpack", kSessionStart);
    tf_write_raw_file(folder / "team_token.mpack", "0123456789abcdef0123456789abcdef01234567");
    const std::string info("\x81\xa5model\xa3pc1", 11);
    std::ofstream(folder / "device_information.mpack", std::ios::binary) << info;
    std::ofstream(folder / "bundle_information.mpack", std::ios::binary) << info;
}

// Runs the body in a forked child and answers the signal that ended it (0 when it exited).
int signalOfChild(const std::function<void()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

std::vector<uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

msgpacktest::Node readReport() {
    const auto bytes = readFile(TFAirTrafficController::cachePath() / "backtrace.mpack");
    msgpacktest::TreeReader reader(bytes.data(), bytes.size());
    msgpacktest::Node report = reader.value();
    EXPECT_TRUE(reader.atEnd());
    return report;
}

// "<index>  <image>   0x<address> <symbol> + <offset>": the address and symbol fields.
struct FrameLine {
    std::string address, symbol;
};
FrameLine parseFrameLine(const std::string& line) {
    std::istringstream words(line);
    std::vector<std::string> tokens;
    for (std::string word; words >> word;) tokens.push_back(word);
    for (size_t i = 0; i + 1 < tokens.size(); ++i)
        if (tokens[i].starts_with("0x") && tokens[i].find_first_not_of("0123456789abcdefx") == std::string::npos)
            return {tokens[i], tokens[i + 1]};
    return {};
}

struct CrashCase {
    const char* name;
    void (*crash)();
    int signal;           // that ends the child
    const char* function; // that must be named in the crashing thread's frames
    const char* crashType;
    const char* reason;
};

class CrashReporterTest : public FreshDataRoot, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(CrashReporterTest, WritesTheReportAndDiesOfTheSignal) {
    const CrashCase& c = GetParam();
    writeStateFiles();
    const bool signalPath = c.signal != SIGTRAP;
    const int signal = signalOfChild([&] {
        // Handlers of the sanitizers stand aside, as in an application without handlers of its own.
        for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL}) std::signal(s, SIG_DFL);
        if (c.signal == SIGABRT) std::signal(SIGABRT, previousAbortHandler);
        tf_install_crash_handlers();
        // Another thread, which walks its own stack when asked.
        std::thread([] {
            pthread_setname_np(pthread_self(), "tf-sleeper");
            for (;;) pause();
        }).detach();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (signalPath) forbidAllocation();
        // No handler above: an uncaught exception reaches terminate before any unwinding.
        std::thread([&] {
            pthread_setname_np(pthread_self(), "tf-crasher");
            c.crash();
        }).join();
    });
    ASSERT_EQ(signal, c.signal) << "the child ended otherwise";

    const msgpacktest::Node report = readReport();
    EXPECT_EQ(report.keys(), (std::vector<std::string>{"sdk_version", "device_info", "bundle_info", "events"}));
    EXPECT_EQ(report.at("sdk_version").text, kTFSDKVersion);
    EXPECT_EQ(report.at("device_info").at("model").text, "pc1");
    const auto& events = report.at("events").items;
    ASSERT_EQ(events.size(), 2u);
    const msgpacktest::Node& crash = events[0];
    EXPECT_EQ(crash.keys(), (std::vector<std::string>{"type", "session_id", "timestamp", "duration", "stacktrace",
                                                      "crashtype", c.crashType, "register_state", "image_list"}));
    EXPECT_EQ(crash.at("session_id").text, "SESSION-1");
    EXPECT_EQ(crash.at("duration").number, crash.at("timestamp").number - kSessionStart);
    EXPECT_EQ(crash.at("crashtype").text, c.crashType);
    EXPECT_EQ(crash.at(c.crashType).text, c.reason);

    const msgpacktest::Node& threads = crash.at("stacktrace");
    EXPECT_EQ(threads.at("primary_thread").text, "tf-crasher");
    const auto& frames = threads.at("tf-crasher").items;
    ASSERT_FALSE(frames.empty());
    bool named = false;
    for (const auto& frame : frames) {
        const FrameLine parsed = parseFrameLine(frame.text);
        ASSERT_EQ(parsed.address.size(), 18u) << frame.text;
        named = named || parsed.symbol.find(c.function) != std::string::npos;
    }
    std::string allFrames;
    for (const auto& frame : frames) allFrames += frame.text + "\n";
    EXPECT_TRUE(named) << c.function << " missing in\n" << allFrames;
    EXPECT_FALSE(threads.at("tf-sleeper").items.empty()) << "the other thread answered with its frames";

    const msgpacktest::Node& registers = crash.at("register_state");
    ASSERT_EQ(registers.pairs.size(), 20u);
    EXPECT_EQ(registers.pairs.front().first.text, "r0");
    EXPECT_EQ(registers.pairs.back().first.text, "far");
    EXPECT_EQ(registers.at("pc").width, 8) << "full 64-bit values";
    if (!signalPath) {
        EXPECT_EQ(frames.size(), 128u) << "the first 128 of the throwing thread's frames";
    } else if (c.signal != SIGABRT) {
        // The first frame is the faulting pc, inside the function that faulted.
        char pc[128];
        snprintf(pc, sizeof pc, "0x%016llx %s", static_cast<unsigned long long>(registers.at("pc").number),
                 c.function);
        EXPECT_NE(frames[0].text.find(pc), std::string::npos) << frames[0].text;
    }

    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    bool executableListed = false;
    for (const auto& image : crash.at("image_list").items) {
        const std::string& text = image.text;
        // The empty architecture name between its single space and the two before "<".
        const size_t uuid = text.find("   <");
        executableListed = executableListed ||
                           (text.starts_with("0x") && text.substr(18, 5) == " - 0x" &&
                            text.substr(40, uuid - 40) == fs::path(exe).filename().string() && uuid != std::string::npos &&
                            text.substr(uuid + 4 + 32) == "> " + exe &&
                            text.substr(uuid + 4, 32).find_first_not_of("0123456789abcdef") == std::string::npos);
    }
    EXPECT_TRUE(executableListed) << crash.at("image_list").items.at(0).text;

    const msgpacktest::Node& end = events[1];
    EXPECT_EQ(end.keys(), (std::vector<std::string>{"type", "duration", "timestamp", "session_id", "log"}));
    EXPECT_EQ(end.at("type").text, "session_end");
    EXPECT_EQ(end.at("timestamp").number, crash.at("timestamp").number);

    if (c.signal == SIGABRT) {
        std::ifstream chained(TFAirTrafficController::cachePath() / "chained");
        long sizeWhenChained = 0;
        chained >> sizeWhenChained;
        EXPECT_EQ(sizeWhenChained, long(fs::file_size(TFAirTrafficController::cachePath() / "backtrace.mpack")))
            << "the previous handler is called once the report is written";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Crashes, CrashReporterTest,
    ::testing::Values(CrashCase{"NullWrite", crashByNullWrite, SIGSEGV, "crashByNullWrite", "signal", "SIGSEGV"},
                      CrashCase{"Abort", crashByAbort, SIGABRT, "crashByAbort", "signal", "SIGABRT"},
                      CrashCase{"Division", crashByDivision, SIGFPE, "crashByDivision", "signal", "SIGFPE"},
                      CrashCase{"TruncatedMapping", crashByTruncatedMapping, SIGBUS, "crashByTruncatedMapping",
                                "signal", "SIGBUS"},
                      CrashCase{"UncaughtException", crashByUncaughtException, SIGTRAP, "recurseThenThrow",
                                "exception", "boom"}),
    [](const auto& info) { return std::string(info.param.name); });

// The service's stand-in for crash uploads: one connection, the request read whole (head, then
// as many bytes as announced), one reply, closed.
class CrashListener {
public:
    explicit CrashListener(std::string reply, bool closeAtOnce = false) {
        listener_ = listenOnLoopback(port_);
        setenv("MYVELTORA_SDK_URL", ("http://127.0.0.1:" + std::to_string(port_)).c_str(), 1);
        thread_ = std::thread([this, reply = std::move(reply), closeAtOnce] { serve(reply, closeAtOnce); });
    }
    ~CrashListener() {
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
        unsetenv("MYVELTORA_SDK_URL");
    }
    std::vector<std::string> requests;

private:
    void serve(const std::string& reply, bool closeAtOnce) {
        for (;;) {
            const int connection = accept(listener_, nullptr, nullptr);
            if (connection == -1) return;
            if (closeAtOnce) {
                close(connection);
                continue;
            }
            std::string request;
            char buffer[4096];
            size_t wanted = std::string::npos;
            while (request.size() < wanted) {
                const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, size_t(n));
                const size_t headEnd = request.find("\n\n");
                const size_t length = request.find("Content-Length: ");
                if (headEnd != std::string::npos && length != std::string::npos)
                    wanted = headEnd + 2 + std::stoul(request.substr(length + 16));
            }
            requests.push_back(request);
            send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(connection);
        }
    }
    int listener_;
    uint16_t port_ = 0;
    std::thread thread_;
};

using CrashUploadTest = FreshDataRoot;

void writeReportOf(size_t size) {
    std::string report = "\xdb";
    const size_t text = size - 5;
    for (int shift = 24; shift >= 0; shift -= 8) report += char((text >> shift) & 0xff);
    report += std::string(text, 'x');
    std::ofstream(TFAirTrafficController::cachePath() / "backtrace.mpack", std::ios::binary) << report;
}

std::vector<std::string> savedReports() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(TFAirTrafficController::cachePath()))
        if (entry.path().filename().string().starts_with("crash")) names.push_back(entry.path().filename());
    return names;
}

TEST_F(CrashUploadTest, PostsThePendingReportWithBareLineFeeds) {
    writeStateFiles();
    writeReportOf(1000);
    {
        CrashListener service("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok\r\n");
        tf_prepare_crash_upload();
        ASSERT_EQ(service.requests.size(), 1u);
        const std::string& request = service.requests[0];
        EXPECT_EQ(request.substr(0, request.find("\n\n") + 2),
                  "POST /framedeck/1.0/sessions.json HTTP/1.1\n"
                  "Host: 0123456789abcdef0123456789abcdef01234567.api.trialframe.net\n"
                  "Content-Length: 1002\n\n");
        const std::string body = request.substr(request.find("\n\n") + 2);
        EXPECT_EQ(body.size(), 1002u);
        EXPECT_EQ(body.substr(0, 5), std::string("\xdb\x00\x00\x03\xe3", 5)) << "the report's own bytes";
        EXPECT_EQ(body.substr(1000), std::string("\n\0", 2));
    }
    EXPECT_FALSE(fs::exists(TFAirTrafficController::cachePath() / "backtrace.mpack")) << "posted reports go";
}

TEST_F(CrashUploadTest, RefusedPostsAreSavedAndSentAtTheNextLaunch) {
    writeStateFiles();
    for (const char* refusal : {"http/1.1 200 ok\r\n\r\n", "HTTP/1.1 201 Created\r\n\r\n"}) {
        writeReportOf(1000);
        {
            CrashListener service(refusal);
            tf_prepare_crash_upload();
        }
        EXPECT_FALSE(fs::exists(TFAirTrafficController::cachePath() / "backtrace.mpack")) << refusal;
        ASSERT_EQ(savedReports().size(), 1u) << refusal;
        {
            CrashListener service("HTTP/1.1 200 OK\r\n\r\n");
            tf_prepare_crash_upload();
            EXPECT_EQ(service.requests.size(), 1u);
        }
        EXPECT_TRUE(savedReports().empty()) << refusal;
    }
}

TEST_F(CrashUploadTest, APeerClosingMidUploadKillsNothing) {
    writeStateFiles();
    writeReportOf(8 << 20);
    {
        CrashListener service("", true);
        tf_prepare_crash_upload();
    }
    EXPECT_EQ(savedReports().size(), 1u) << "the report waits for the next launch";
}

TEST_F(CrashUploadTest, TheHandlerMarksAPostedReportSent) {
    writeStateFiles();
    CrashListener service("HTTP/1.1 200 OK\r\n\r\n");
    const int signal = signalOfChild([] {
        std::signal(SIGSEGV, SIG_DFL);
        tf_install_crash_handlers();
        tf_prepare_crash_upload();
        crashByNullWrite();
    });
    EXPECT_EQ(signal, SIGSEGV);
    const auto bytes = readFile(TFAirTrafficController::cachePath() / "backtrace.mpack");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "\xa4sent");
    // The next launch deletes it without posting.
    tf_prepare_crash_upload();
    EXPECT_FALSE(fs::exists(TFAirTrafficController::cachePath() / "backtrace.mpack"));
}

TEST_F(CrashUploadTest, AReportCutShortIsPostedAndReadsUpToTheCut) {
    writeStateFiles();
    const int signal = signalOfChild([] {
        std::signal(SIGSEGV, SIG_DFL);
        tf_install_crash_handlers();
        crashByNullWrite();
    });
    ASSERT_EQ(signal, SIGSEGV);
    const auto whole = readFile(TFAirTrafficController::cachePath() / "backtrace.mpack");
    ASSERT_GT(whole.size(), 1000u);
    const std::vector<std::string> reportKeys{"sdk_version", "device_info", "bundle_info", "events"};
    // Cuts inside the first head, a text, the frames and the very last byte, as a second signal
    // during the writing leaves them.
    for (size_t size : {size_t(1), size_t(3), size_t(17), whole.size() / 7, whole.size() / 2, whole.size() - 1}) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(size));
        std::ofstream(TFAirTrafficController::cachePath() / "backtrace.mpack", std::ios::binary)
            .write(reinterpret_cast<const char*>(cut.data()), long(size));
        CrashListener service("HTTP/1.1 200 OK\r\n\r\n");
        tf_prepare_crash_upload();
        ASSERT_EQ(service.requests.size(), 1u) << size;
        const std::string& request = service.requests[0];
        const std::string body = request.substr(request.find("\n\n") + 2);
        EXPECT_EQ(body, std::string(cut.begin(), cut.end()) + std::string("\n\0", 2)) << size;

        msgpacktest::TreeReader reader(reinterpret_cast<const uint8_t*>(body.data()), size);
        const msgpacktest::Node report = reader.valueUpToCut();
        EXPECT_TRUE(report.cut) << size;
        const auto keys = report.keys();
        ASSERT_LE(keys.size(), reportKeys.size()) << size;
        EXPECT_TRUE(std::equal(keys.begin(), keys.end(), reportKeys.begin())) << size;
        if (size == whole.size() - 1) {
            EXPECT_EQ(report.at("events").items.at(0).at("session_id").text, "SESSION-1");
        }
    }
}

// The service's stand-in decodes and checks the report by its own means: a signal's report as the
// handler posts it at the crash, an exception's as the next launch posts it.
TEST_F(CrashUploadTest, ReportsReachTheServiceStandIn) {
    struct Case {
        void (*crash)();
        int signal;
        bool postedByTheHandler;
        const char* crashType;
        const char* reason;
    };
    for (const Case& c : {Case{crashByNullWrite, SIGSEGV, true, "signal", "SIGSEGV"},
                          Case{crashByUncaughtException, SIGTRAP, false, "exception", "boom"}}) {
        writeStateFiles();
        ServiceStandIn service(root() / ("standin-" + std::string(c.crashType)));
        setenv("MYVELTORA_SDK_URL", service.httpBase().c_str(), 1);
        const int signal = signalOfChild([&c] {
            for (int handled : {SIGSEGV, SIGTRAP, SIGABRT}) std::signal(handled, SIG_DFL);
            tf_install_crash_handlers();
            if (c.postedByTheHandler) tf_prepare_crash_upload();
            // No handler above: an uncaught exception reaches terminate before any unwinding.
            std::thread(c.crash).join();
        });
        ASSERT_EQ(signal, c.signal) << c.crashType;
        const auto bytes = readFile(TFAirTrafficController::cachePath() / "backtrace.mpack");
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()) == "\xa4sent", c.postedByTheHandler) << c.crashType;
        tf_prepare_crash_upload();
        EXPECT_FALSE(fs::exists(TFAirTrafficController::cachePath() / "backtrace.mpack")) << c.crashType;

        const auto crashes = service.requests("crash");
        ASSERT_EQ(crashes.size(), 1u) << c.crashType;
        EXPECT_EQ(text(member(crashes[0], "checks")), "()") << c.crashType;
        EXPECT_EQ(text(member(crashes[0], "digest")), "0123456789abcdef0123456789abcdef01234567");
        const auto* events = dynamic_cast<const TrialFrameJXArray*>(member(crashes[0], "body.events").get());
        ASSERT_TRUE(events && events->count() == 2) << c.crashType << text(member(crashes[0], "cut"));
        const JXRef crash = events->objectAtIndex(0);
        EXPECT_EQ(text(member(crash, "session_id")), "SESSION-1");
        EXPECT_EQ(text(member(crash, "crashtype")), c.crashType);
        EXPECT_EQ(text(member(crash, c.crashType)), c.reason);
        EXPECT_NE(member(crash, "stacktrace.primary_thread"), nullptr) << c.crashType;
        EXPECT_EQ(text(member(events->objectAtIndex(1), "type")), "session_end");
    }
}

void countingHandler(int) {}
void applicationsTerminate() { std::abort(); }

TEST(CrashHandlers, UninstallingPutsBackWhatWasThereOrTheDefaults) {
    // In a child, whose handlers may be changed freely; it exits with the number of the first
    // check that failed.
    const int failed = [] {
        const pid_t child = fork();
        if (child == 0) {
            auto handlerOf = [](int signal) {
                struct sigaction now {};
                sigaction(signal, nullptr, &now);
                return now;
            };
            ::signal(SIGPIPE, countingHandler);
            std::set_terminate(applicationsTerminate);
            // The sanitizer's in its builds, or the reporter's when an earlier test installed it.
            const struct sigaction segv = handlerOf(SIGSEGV);
            tf_install_crash_handlers();
            if (handlerOf(SIGPIPE).sa_sigaction != tf_signal_handler) _exit(1);
            tf_uninstall_crash_handlers(false);
            if (handlerOf(SIGPIPE).sa_handler != countingHandler) _exit(2);
            const auto back = handlerOf(SIGSEGV).sa_sigaction;
            if (back == tf_signal_handler || (segv.sa_sigaction != tf_signal_handler && back != segv.sa_sigaction)) _exit(3);
            if (std::get_terminate() != applicationsTerminate) _exit(4);
            tf_install_crash_handlers();
            tf_uninstall_crash_handlers(true);
            if (handlerOf(SIGPIPE).sa_handler != SIG_DFL || handlerOf(SIGTRAP).sa_handler != SIG_DFL) _exit(5);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    }();
    EXPECT_EQ(failed, 0);
}

TEST(CrashReportNames, SavedReportRule) {
    EXPECT_TRUE(tf_is_saved_report_name("crash1700000000.mpack"));
    EXPECT_TRUE(tf_is_saved_report_name("x1crash2"));
    EXPECT_FALSE(tf_is_saved_report_name("xxxcrash1.mpack"));
    EXPECT_FALSE(tf_is_saved_report_name("backtrace.mpack"));
}

}  // namespace
