// The push channel: its framing and payload decoding, and the channel against the stand-in
// (`pushsim`) on loopback: the token hand-out, payloads delivered in order on the main loop, bad
// messages logged and dropped while the channel keeps working.
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Digest.h"
#include "platform/push/PushChannel.h"
#include "platform/push/PushFrames.h"
#include "PushStandIn.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace mv {
namespace {


TEST(PushFrames, SplitsAStreamIntoFramesAndSkipsOversizedOnesWhole) {
    Data stream = encodePushFrame(R"({"a":1})");
    Data big = encodePushFrame(std::string(kMaxPushFrameLength + 1, 'x'));
    stream.insert(stream.end(), big.begin(), big.end());
    const Data last = encodePushFrame(R"({"b":2})");
    stream.insert(stream.end(), last.begin(), last.end());
    const Data empty = encodePushFrame("");
    stream.insert(stream.end(), empty.begin(), empty.end());

    // Byte by byte, and in one piece, give the same frames.
    for (size_t piece : {size_t(1), size_t(7), stream.size()}) {
        SCOPED_TRACE(piece);
        PushFrameReader reader;
        std::vector<std::string> bodies;
        int skipped = 0;
        for (size_t at = 0; at < stream.size(); at += piece) {
            reader.append(std::span(stream).subspan(at, std::min(piece, stream.size() - at)));
            while (auto frame = reader.next()) {
                if (frame->error) {
                    EXPECT_EQ(frame->error->code, kPushFrameTooLarge);
                    ++skipped;
                } else {
                    bodies.push_back(frame->body);
                }
            }
        }
        EXPECT_EQ(skipped, 1);
        EXPECT_EQ(bodies, (std::vector<std::string>{R"({"a":1})", R"({"b":2})", ""}));
        EXPECT_EQ(reader.bufferedByteCount(), 0u);
    }
}

TEST(PushFrames, PayloadsDecodeIntoTheDictionaryOrAreRefused) {
    const auto payload = decodePushPayload(
        R"({"aps":{"alert":"Hello","badge":3,"sound":"default"},"type":"Images","colors":["19-1664","12"],)"
        R"("uuid":"A1","ratio":1.5,"big":12345678901234,"gone":null,"flag":true})");
    ASSERT_TRUE(payload);
    const Value value(*payload);
    EXPECT_EQ(value["aps"]["alert"], Value("Hello"));
    EXPECT_TRUE(value["aps"]["badge"].isInteger());
    EXPECT_EQ(value["aps"]["badge"], Value(3));
    EXPECT_EQ(value["colors"], Value(Value::Array{Value("19-1664"), Value("12")}));
    EXPECT_TRUE(value["ratio"].isReal());
    EXPECT_EQ(value["big"], Value(12345678901234LL));
    EXPECT_TRUE(value.contains("gone"));
    EXPECT_TRUE(value["gone"].isNull());
    EXPECT_EQ(value["flag"], Value(true));
    EXPECT_EQ(decodePushPayload(encodePushPayload(*payload)), payload);

    for (const char* bad : {"", "not json", "[1,2]", "\"text\"", "{\"a\":", "{\"a\":1}}", "{'a':1}"}) {
        SCOPED_TRACE(bad);
        Error error;
        EXPECT_FALSE(decodePushPayload(bad, &error));
        EXPECT_EQ(error.domain, kPushChannelErrorDomain);
        EXPECT_EQ(error.code, kPushPayloadNotJSON);
    }
}

// Records what the channel hands the application.
struct RecordingApplicationDelegate : UIApplicationDelegate {
    std::vector<Data> tokens;
    std::vector<Error> failures;
    std::vector<Value::Dictionary> payloads;
    bool applicationDidFinishLaunchingWithOptions(UIApplication&, const Value::Dictionary&) override { return true; }
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication&, const Data& token) override {
        tokens.push_back(token);
    }
    void applicationDidFailToRegisterForRemoteNotificationsWithError(UIApplication&, const Error& error) override {
        failures.push_back(error);
    }
    void applicationDidReceiveRemoteNotification(UIApplication&, const Value::Dictionary& payload) override {
        payloads.push_back(payload);
    }
};

class PushChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        UIApplication::sharedApplication().setDelegate(recorder);
        UIApplication::sharedApplication().setRemoteNotificationService(channel);
    }
    void TearDown() override {
        UIApplication::sharedApplication().setRemoteNotificationService(nullptr);
        UIApplication::sharedApplication().setDelegate(nullptr);
    }
    // A new channel and delegate, for the next row of a table.
    void renew() {
        TearDown();
        recorder = std::make_shared<RecordingApplicationDelegate>();
        channel = std::make_shared<PushChannel>();
        SetUp();
    }
    std::shared_ptr<RecordingApplicationDelegate> recorder = std::make_shared<RecordingApplicationDelegate>();
    std::shared_ptr<PushChannel> channel = std::make_shared<PushChannel>();
};

TEST_F(PushChannelTest, RegistersForATokenAndDeliversPayloadsInOrderDroppingBadOnes) {
    PushStandIn standIn(std::filesystem::temp_directory_path());
    UIApplication& application = UIApplication::sharedApplication();
    application.registerForRemoteNotificationTypes(7);
    ASSERT_TRUE(spinUntil([&] { return recorder->tokens.size() == 1; }));
    EXPECT_EQ(recorder->tokens[0].size(), 32u);
    EXPECT_EQ(channel->deviceToken(), recorder->tokens[0]);

    EXPECT_EQ(standIn.send(R"({"aps":{"alert":"one"},"type":"Messages"})"), "delivered to 1\n");
    EXPECT_EQ(standIn.send("{not json at all"), "delivered to 1\n");
    EXPECT_EQ(standIn.send(R"(["an","array"])"), "delivered to 1\n");
    EXPECT_EQ(standIn.send(std::string(R"({"pad":")") + std::string(kMaxPushFrameLength, 'x') + "\"}"), "delivered to 1\n");
    EXPECT_EQ(standIn.send(R"({"aps":{"alert":"two"},"type":"Messages","url":null})"), "delivered to 1\n");
    ASSERT_TRUE(spinUntil([&] { return recorder->payloads.size() == 2; }));
    EXPECT_EQ(Value(recorder->payloads[0])["aps"]["alert"], Value("one"));
    EXPECT_EQ(Value(recorder->payloads[1])["aps"]["alert"], Value("two"));
    EXPECT_TRUE(Value(recorder->payloads[1])["url"].isNull());
    EXPECT_EQ(channel->droppedCount(), 3u);
    EXPECT_TRUE(channel->isConnected());

    // Every registration (each activation) hands the same token out again.
    application.registerForRemoteNotificationTypes(7);
    ASSERT_TRUE(spinUntil([&] { return recorder->tokens.size() == 2; }));
    EXPECT_EQ(recorder->tokens[1], recorder->tokens[0]);
    EXPECT_TRUE(recorder->failures.empty());
}

// The types each registration the stand-in saw asked for, up to the line of the message it
// forwarded next.
std::vector<std::string> registrationsUpToTheNextMessage(PushStandIn& standIn) {
    std::vector<std::string> asked;
    for (std::string line = standIn.nextLine(); !line.empty() && line.rfind("sent ", 0) != 0; line = standIn.nextLine())
        asked.push_back(line);
    return asked;
}

// The launch registers and the activation right after it registers again, before the first token
// came back: both get a token, neither answer is taken for a message. The second asks the service
// itself only when it wants other types, once the first is answered.
TEST_F(PushChannelTest, ARegistrationMadeBeforeTheAnswerSharesItOrFollowsItWithOtherTypes) {
    for (const unsigned second : {7u, 3u}) {
        SCOPED_TRACE(second);
        renew();
        PushStandIn standIn(std::filesystem::temp_directory_path());
        UIApplication& application = UIApplication::sharedApplication();
        application.registerForRemoteNotificationTypes(7);
        application.registerForRemoteNotificationTypes(second);
        ASSERT_TRUE(spinUntil([&] { return recorder->tokens.size() == 2; }));
        EXPECT_EQ(standIn.send(R"({"aps":{"alert":"one"},"type":"Messages"})"), "delivered to 1\n");
        ASSERT_TRUE(spinUntil([&] { return recorder->payloads.size() == 1; }));
        EXPECT_EQ(Value(recorder->payloads[0])["aps"]["alert"], Value("one"));
        EXPECT_EQ(recorder->tokens[1], recorder->tokens[0]);
        const std::string token = "token " + hexString(recorder->tokens[0]);
        std::vector<std::string> asked{token + " for 7"};
        if (second != 7) asked.push_back(token + " for 3");
        EXPECT_EQ(registrationsUpToTheNextMessage(standIn), asked);
    }
}

// A registration the service leaves without a token (no answer, an answer that holds none) fails
// after the time-out, and its connection is closed so that a late answer cannot be taken for a
// message; one that the service goes away from fails at once. What was asked meanwhile, with
// other types, is then sent on a new connection, the latest types for every registration made.
TEST_F(PushChannelTest, ARegistrationLeftWithoutATokenFailsAndWhatWasAskedMeanwhileIsSentAnew) {
    auto clock = std::make_shared<SteppedClock>(Date{1000});
    Clock::setCurrent(clock);
    const struct {
        const char* what;
        const char* option;
        const char* seen;  // the stand-in's line for the first registration
        bool serviceRestarts;  // else the time-out ends the wait
    } rows[] = {
        {"no answer", "--unanswered", "registration for 7 left unanswered", false},
        {"an answer without a token", "--tokenless", "registration for 7 answered without a token", false},
        {"the service goes away", "--unanswered", "registration for 7 left unanswered", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        renew();
        std::optional<PushStandIn> standIn(std::in_place, std::filesystem::temp_directory_path(),
                                           std::vector<std::string>{row.option, "1"});
        UIApplication& application = UIApplication::sharedApplication();
        application.registerForRemoteNotificationTypes(7);
        application.registerForRemoteNotificationTypes(3);
        application.registerForRemoteNotificationTypes(5);
        EXPECT_EQ(standIn->nextLine(), row.seen);
        if (row.serviceRestarts) {
            standIn.reset();
            standIn.emplace(std::filesystem::temp_directory_path());
        } else {
            clock->advance(PushChannel::kRegistrationTimeout - 1);
            spinFor(0.05);
            EXPECT_TRUE(recorder->failures.empty());
            clock->advance(1);
        }
        ASSERT_TRUE(spinUntil([&] { return recorder->failures.size() == 1 && recorder->tokens.size() == 2; }));
        EXPECT_EQ(recorder->failures[0].domain, kPushChannelErrorDomain);
        EXPECT_EQ(recorder->failures[0].code, kPushRegistrationUnanswered);
        EXPECT_EQ(recorder->tokens[1], recorder->tokens[0]);
        EXPECT_EQ(channel->deviceToken(), recorder->tokens[0]);

        // The stand-in was asked once more, for the latest types, and the channel it reaches now
        // is the one connection left.
        EXPECT_EQ(standIn->send(R"({"aps":{"alert":"after"},"type":"Messages"})"), "delivered to 1\n");
        EXPECT_EQ(registrationsUpToTheNextMessage(*standIn),
                  std::vector<std::string>{"token " + hexString(recorder->tokens[0]) + " for 5"});
        ASSERT_TRUE(spinUntil([&] {
            return !recorder->payloads.empty() && Value(recorder->payloads.back())["aps"]["alert"] == Value("after");
        }));
    }
    Clock::setCurrent(nullptr);
}

TEST_F(PushChannelTest, WithoutTheServiceRegistrationFailsInALaterTurn) {
    setenv("XDG_RUNTIME_DIR", (std::filesystem::temp_directory_path() / "no-push-here").c_str(), 1);
    UIApplication::sharedApplication().registerForRemoteNotificationTypes(7);
    EXPECT_TRUE(recorder->failures.empty());
    ASSERT_TRUE(spinUntil([&] { return recorder->failures.size() == 1; }));
    EXPECT_EQ(recorder->failures[0].domain, kPushChannelErrorDomain);
    EXPECT_EQ(recorder->failures[0].code, kPushChannelUnavailable);
    EXPECT_TRUE(recorder->tokens.empty());
}

TEST_F(PushChannelTest, AStandInThatGoesAwayIsFoundAgainAtTheNextRegistration) {
    std::optional<PushStandIn> standIn(std::in_place, std::filesystem::temp_directory_path());
    UIApplication::sharedApplication().registerForRemoteNotificationTypes(7);
    ASSERT_TRUE(spinUntil([&] { return recorder->tokens.size() == 1; }));
    standIn.reset();
    ASSERT_TRUE(spinUntil([&] { return !channel->isConnected(); }));
    standIn.emplace(std::filesystem::temp_directory_path());
    UIApplication::sharedApplication().registerForRemoteNotificationTypes(7);
    ASSERT_TRUE(spinUntil([&] { return recorder->tokens.size() == 2; }));
    // The stand-in keeps a token the application already holds.
    EXPECT_EQ(recorder->tokens[1], recorder->tokens[0]);
    EXPECT_EQ(standIn->send(R"({"type":"Messages"})"), "delivered to 1\n");
    ASSERT_TRUE(spinUntil([&] { return recorder->payloads.size() == 1; }));
}

// The rendezvous is read only where nobody but the user could have written it.
TEST(PushRendezvous, IsTrustedOnlyAsTheUsersOwnPrivateFile) {
    namespace fs = std::filesystem;
    using fs::perms;
    const fs::path root = fs::path(std::getenv("MYVELTORA_HOME")) / "rendezvous";
    struct Case {
        const char* what;
        perms folder;
        perms file;
        bool trusted;
    } cases[] = {
        {"private folder and file", perms::owner_all, perms::owner_read | perms::owner_write, true},
        {"folder others may write", perms::all, perms::owner_read | perms::owner_write, false},
        {"folder the group may write", perms::owner_all | perms::group_all, perms::owner_read | perms::owner_write, false},
        {"file others may write", perms::owner_all, perms::owner_read | perms::owner_write | perms::others_write, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = root / std::to_string(++n);
        fs::create_directories(folder);
        std::ofstream(folder / "push") << "port=4242\n";
        fs::permissions(folder / "push", c.file);
        fs::permissions(folder, c.folder);
        EXPECT_EQ(readPushRendezvous(folder / "push"), c.trusted ? std::optional<uint16_t>(4242) : std::nullopt);
    }

    // A link to a good file, a FIFO (which must not block the read), a folder that is a link.
    const fs::path good = root / "1" / "push";
    const fs::path folder = root / "special";
    fs::create_directories(folder);
    fs::permissions(folder, perms::owner_all);
    fs::create_symlink(good, folder / "link");
    EXPECT_EQ(readPushRendezvous(folder / "link"), std::nullopt);
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(readPushRendezvous(folder / "fifo"), std::nullopt);
    fs::create_directory_symlink(root / "1", root / "linked");
    EXPECT_EQ(readPushRendezvous(root / "linked" / "push"), std::nullopt);

    // Another user's file and folder (only root can make them here).
    const fs::path foreign = root / "foreign";
    fs::create_directories(foreign);
    fs::permissions(foreign, perms::owner_all);
    std::ofstream(foreign / "push") << "port=4242\n";
    fs::permissions(foreign / "push", perms::owner_read | perms::owner_write);
    if (chown((foreign / "push").c_str(), 65534, 65534) == 0) {
        EXPECT_EQ(readPushRendezvous(foreign / "push"), std::nullopt);
        ASSERT_EQ(chown((foreign / "push").c_str(), getuid(), getgid()), 0);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_EQ(readPushRendezvous(foreign / "push"), std::nullopt);
    }
}

// A payload file given at launch is read up to 1 MiB and refused past it, whatever it is.
TEST(PushPayloadFile, IsReadUpToOneMebibyteAndRefusedPastIt) {
    const auto folder = std::filesystem::path(std::getenv("MYVELTORA_HOME"));
    const std::string json = R"({"aps":{"alert":"Hi"},"pad":")";
    const auto write = [&](const char* name, size_t size) {
        std::ofstream(folder / name) << json << std::string(size - json.size() - 2, 'x') << "\"}";
        return folder / name;
    };
    Error error;
    EXPECT_TRUE(readPushPayloadFile(write("limit.json", kMaxPushPayloadFileSize), &error));
    EXPECT_FALSE(readPushPayloadFile(write("over.json", kMaxPushPayloadFileSize + 1), &error));
    EXPECT_EQ(error.code, kPushPayloadFileTooLarge);
    EXPECT_NE(error.localizedDescription().find("larger than 1 MiB"), std::string::npos) << error.localizedDescription();
    EXPECT_FALSE(readPushPayloadFile("/dev/zero", &error));  // endless: stops at the limit
    EXPECT_EQ(error.code, kPushPayloadFileTooLarge);
    EXPECT_FALSE(readPushPayloadFile(folder / "missing.json", &error));
    EXPECT_EQ(error.domain, kPOSIXErrorDomain);
}

// A socket to the stand-in on loopback, and an HTTP request for an image over it.
int connectTo(unsigned port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

int requestImage(unsigned port, const std::string& name) {
    const int fd = connectTo(port);
    const std::string request = "GET /myVELTORA.images/" + name + ".png HTTP/1.1\r\nHost: localhost\r\n\r\n";
    EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    return fd;
}

// The answer's status line, or "" when none came within 20 seconds (a stand-in held up answers none).
std::string statusLine(int fd) {
    std::string answer;
    char chunk[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0) break;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        answer.append(chunk, size_t(n));
        if (answer.find("\r\n") != std::string::npos) break;
    }
    ::close(fd);
    return answer.substr(0, answer.find("\r\n"));
}

TEST(PushStandInImages, AClientThatDoesNotReadHoldsUpNobodyAndNamesStayInTheFolder) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(std::getenv("MYVELTORA_HOME")) / "served";
    const fs::path images = root / "images";
    fs::create_directories(images);
    std::ofstream(images / "small.png") << "small";
    std::ofstream(images / "large.png") << std::string(32 * 1024 * 1024, 'x');
    std::ofstream(root / "secret.png") << "secret";
    ASSERT_EQ(mkfifo((root / "outside.png").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((images / "fifo.png").c_str(), 0600), 0);
    PushStandIn standIn(images);

    // One client asks for the large image and reads nothing.
    const int stalled = requestImage(standIn.port, "large");
    spinFor(0.2);
    EXPECT_EQ(statusLine(requestImage(standIn.port, "small")), "HTTP/1.1 200 OK");
    EXPECT_EQ(standIn.send(R"({"type":"Messages"})"), "delivered to 0\n");
    for (const char* name : {"../secret", "../outside", "fifo", "sub/../small", "missing"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(statusLine(requestImage(standIn.port, name)), "HTTP/1.1 404 Not Found");
    }
    ::close(stalled);
    EXPECT_EQ(statusLine(requestImage(standIn.port, "small")), "HTTP/1.1 200 OK");
    EXPECT_TRUE(standIn.finish());
}

}  // namespace
}  // namespace mv
