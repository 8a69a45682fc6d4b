// The SDK's HTTP client against the service's stand-in on loopback: the real network thread,
// queue and access manager.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <QCoreApplication>
#include <QThread>

#include "FreshDataRoot.h"
#include "NetworkTestSupport.h"
#include "ServiceStandIn.h"
#include "betasdk/TFAirTrafficController.h"
#include "betasdk/TFHTTPOperation.h"
#include "betasdk/TFLookAndFeel.h"
#include "betasdk/TFNetworkManager.h"
#include "betasdk/TFStoredBodies.h"
#include "betasdk/TFThreadHandoff.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/OutputStream.h"

using namespace mv::betasdk;
namespace fs = std::filesystem;

namespace {

class TFNetworkManagerTest : public FreshDataRoot {
protected:
    void SetUp() override {
        FreshDataRoot::SetUp();
        service_.emplace(root() / "standin");
        TFAirTrafficController::setPerformNetworkCompletionsOnMainThread(true);
        TFAirTrafficController::setTeamTokenSHA1("0123456789abcdef0123456789abcdef01234567");
    }
    void TearDown() override {
        runUntil([] { return !TFNetworkManager::sharedNetworkManager().hasQueuedItems(); });
        service_.reset();
        FreshDataRoot::TearDown();
    }
    ServiceStandIn& service() { return *service_; }

    // Sends the operation through the shared manager and waits for its completion.
    std::shared_ptr<TFHTTPOperation> run(std::shared_ptr<TFHTTPOperation> operation) {
        bool done = false;
        TFNetworkManager::sharedNetworkManager().addEventOperation(operation, [&](const auto&) { done = true; });
        EXPECT_TRUE(runUntil([&] { return done; })) << operation->URL();
        return operation;
    }

    std::vector<fs::path> storedBodies() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(TFAirTrafficController::cachePath()))
            if (entry.path().extension() == ".mpack" || entry.path().extension() == ".json") found.push_back(entry.path());
        return found;
    }

private:
    std::optional<ServiceStandIn> service_;
};

mv::Data bytes(const std::string& text) { return mv::Data(text.begin(), text.end()); }

}  // namespace

TEST_F(TFNetworkManagerTest, ReplySizesStatusesRedirectsAndBrokenConnections) {
    struct Case {
        std::string path;
        std::optional<int64_t> code;  // in the operation's domain; nothing for success
        std::optional<size_t> kept;   // bytes of the response body
    };
    const Case cases[] = {
        {"/test/announce/1048576", std::nullopt, 1048576},
        {"/test/announce/1048577", -1, std::nullopt},  // refused before a byte is kept
        {"/test/stream/1048576", std::nullopt, 1048576},
        {"/test/stream/1048577", -1, std::nullopt},
        {"/test/status/500", 500, 10},
        {"/test/status/404", 404, 10},
        {"/test/redirect", 302, 5},
        {"/test/status/204", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        auto operation = run(TFHTTPOperation::initWithURL(service().httpBase() + c.path));
        const auto error = operation->error();
        if (c.code) {
            ASSERT_TRUE(error) << c.path;
            EXPECT_EQ(error->domain, kTFHTTPOperationErrorDomain) << c.path;
            EXPECT_EQ(error->code, *c.code) << c.path;
        } else {
            EXPECT_FALSE(error) << c.path << ": " << *error;
        }
        const auto body = operation->responseBody();
        EXPECT_EQ(body ? std::optional<size_t>(body->size()) : std::nullopt, c.kept) << c.path;
    }
    // The redirect was not followed.
    for (const auto& request : service().requests()) EXPECT_NE(text(member(request, "path")), "/test/status/200");

    // A peer that hangs up mid-reply is a connection failure, not a signal that ends the process.
    auto broken = run(TFHTTPOperation::initWithURL(service().httpBase() + "/test/close"));
    ASSERT_TRUE(broken->error());
    EXPECT_EQ(broken->error()->domain, kTFURLErrorDomain);

    // Acceptable statuses and content types can be narrowed before the start.
    auto narrowed = TFHTTPOperation::initWithURL(service().httpBase() + "/test/status/200");
    narrowed->setAcceptableContentTypes(std::set<std::string>{"application/json"});
    EXPECT_EQ(run(narrowed)->error()->code, -3);
    EXPECT_FALSE(TFHTTPOperation::initWithURL(""));
}

TEST_F(TFNetworkManagerTest, PostsTimeOutAndAConnectionTimeOutIsReported) {
    auto post = TFHTTPOperation::initForMsgPackPostWithURL(service().httpBase() + "/test/delay/2", bytes("x"));
    EXPECT_EQ(post->request().timeoutInterval, 30.0);
    TFURLRequest request;
    request.url = service().httpBase() + "/test/delay/3";
    request.timeoutInterval = 0.5;
    auto late = run(TFHTTPOperation::initWithRequest(request));
    ASSERT_TRUE(late->error());
    EXPECT_EQ(late->error()->domain, kTFURLErrorDomain);
    EXPECT_EQ(late->error()->code, -1001);
}

TEST_F(TFNetworkManagerTest, StoredCopiesLiveUntilTheServiceAcceptsTheBody) {
    service().becomeTheService();
    // The handshake keeps no copy; its request carries the JSON content type.
    auto handshake = TFHTTPOperation::initForJSONPostWithURL(TFAirTrafficController::tokenURL(), bytes("{}"));
    EXPECT_FALSE(handshake->serializedPath());
    EXPECT_TRUE(storedBodies().empty());
    EXPECT_EQ(handshake->request().header("Content-Type"), "application/json");
    EXPECT_EQ(handshake->request().header("Content-Length"), "2");

    // Every other POST keeps exactly one copy, under a name of its own, holding the body.
    service().setKnobs(R"({"sessions_status": 500, "answers_status": 500})");
    auto batch = TFHTTPOperation::initForMsgPackPostWithURL(TFAirTrafficController::postURL(), bytes("\x80"));
    auto other = TFHTTPOperation::initForMsgPackPostWithURL(TFAirTrafficController::postURL(), bytes("\x80"));
    auto json = TFHTTPOperation::initForJSONPostWithURL(TFAirTrafficController::answersURL(), bytes("{}"));
    EXPECT_FALSE(batch->request().header("Content-Type"));
    ASSERT_TRUE(batch->serializedPath() && other->serializedPath() && json->serializedPath());
    EXPECT_NE(*batch->serializedPath(), *other->serializedPath());
    EXPECT_EQ(batch->serializedPath()->filename(), "sessions.json-" + std::to_string(batch->hash()) + ".mpack");
    EXPECT_EQ(json->serializedPath()->filename(), "answers.json-" + std::to_string(json->hash()) + ".json");
    EXPECT_EQ(storedBodies().size(), 3u);

    run(batch);
    run(json);
    EXPECT_EQ(batch->error()->code, 500);  // the completion came, the copy stays
    EXPECT_EQ(*batch->responseBody(), bytes("refused"));
    EXPECT_TRUE(fs::exists(*batch->serializedPath()));
    EXPECT_TRUE(fs::exists(*json->serializedPath()));

    service().setKnobs("{}");
    run(other);
    EXPECT_FALSE(other->error());
    EXPECT_FALSE(fs::exists(*other->serializedPath()));
    EXPECT_EQ(storedBodies().size(), 2u);
    run(handshake);
    EXPECT_EQ(storedBodies().size(), 2u);
    // The access manager adds no content type of its own to the msgpack POSTs.
    const auto batches = service().requests("sessions");
    ASSERT_EQ(batches.size(), 2u);
    for (const auto& request : batches) EXPECT_FALSE(member(request, "headers.content-type"));
    EXPECT_EQ(text(member(service().requests("tokens").at(0), "headers.content-type")), "application/json");
}

TEST_F(TFNetworkManagerTest, StoredCopiesAreHeldUnderTheCapOldestFirst) {
    service().becomeTheService();
    const mv::Data quarter(kTFStoredBodiesCap / 4 - 10, 'q');
    std::vector<std::shared_ptr<TFHTTPOperation>> operations;
    for (int i = 0; i < 5; ++i) {
        operations.push_back(TFHTTPOperation::initForMsgPackPostWithURL(TFAirTrafficController::postURL(), quarter));
        // Distinct modification times, so that "oldest" is well defined.
        fs::last_write_time(*operations.back()->serializedPath(), fs::file_time_type::clock::now() - std::chrono::minutes(10 - i));
    }
    // Past the cap, the oldest go until three quarters of it are left.
    ASSERT_TRUE(runUntil([&] { return storedBodies().size() == 3; })) << storedBodies().size();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(fs::exists(*operations[i]->serializedPath()), i >= 2) << i;
}

TEST_F(TFNetworkManagerTest, ACancelledOperationThatNeverStartedGetsNoCompletion) {
    TFNetworkManager& manager = TFNetworkManager::sharedNetworkManager();
    // Through the manager, which forgets its completion, or by the operation itself, which the
    // manager only learns of when it finishes.
    for (bool throughManager : {true, false}) {
        SCOPED_TRACE(throughManager ? "cancelled through the manager" : "cancelled by itself");
        int completions = 0;
        std::vector<std::shared_ptr<TFHTTPOperation>> busy;
        for (int i = 0; i < 4; ++i) {
            busy.push_back(TFHTTPOperation::initWithURL(service().httpBase() + "/test/delay/1"));
            manager.addEventOperation(busy.back(), [&](const auto&) { ++completions; });
        }
        auto waiting = TFHTTPOperation::initWithURL(service().httpBase() + "/test/status/200");
        manager.addEventOperation(waiting, [&](const auto&) { ++completions; });
        EXPECT_TRUE(manager.hashInUse(waiting->hash()));
        if (throughManager) manager.cancelOperation(waiting);
        else waiting->cancel();
        ASSERT_TRUE(runUntil([&] { return !manager.hasQueuedItems(); }));
        // The transfer count falls after each completion is handed over: the last fall comes after them all.
        ASSERT_TRUE(runUntil([&] { return !manager.networkInUse(); })) << "waited for the transfers to end";
        EXPECT_EQ(completions, 4);
        ASSERT_TRUE(waiting->error());
        EXPECT_EQ(waiting->error()->domain, kTFCocoaErrorDomain);
        EXPECT_EQ(waiting->error()->code, kTFUserCancelledError);
        EXPECT_FALSE(manager.hashInUse(waiting->hash()));
    }
}

TEST_F(TFNetworkManagerTest, AnOperationCancelledWhileItRunsGetsNoCompletion) {
    TFNetworkManager& manager = TFNetworkManager::sharedNetworkManager();
    bool completed = false;
    auto running = TFHTTPOperation::initWithURL(service().httpBase() + "/test/delay/5");
    manager.addEventOperation(running, [&](const auto&) { completed = true; });
    ASSERT_TRUE(runUntil([&] { return running->isExecuting(); })) << "waited for the operation to start";
    running->cancel();
    ASSERT_TRUE(runUntil([&] { return running->isFinished() && !manager.networkInUse(); }))
        << "waited for the cancelled operation to finish and its transfer to end";
    EXPECT_FALSE(completed);
    ASSERT_TRUE(running->error());
    EXPECT_EQ(running->error()->code, kTFUserCancelledError);
}

TEST_F(TFNetworkManagerTest, TheRequestAsSentCredentialsAskedOfTheDelegateAndBodiesToAStream) {
    // The request as it went out is kept, and only once it went out.
    auto plain = TFHTTPOperation::initWithURL(service().httpBase() + "/test/status/200");
    EXPECT_FALSE(plain->lastRequest());
    run(plain);
    ASSERT_TRUE(plain->lastRequest());
    EXPECT_EQ(plain->lastRequest()->url, plain->URL());

    // Without a delegate the server's refusal completes the request.
    const std::string guarded = service().httpBase() + "/test/auth";
    EXPECT_EQ(run(TFHTTPOperation::initWithURL(guarded))->error()->code, 401);

    // A delegate is asked about the space, then answers the challenge; a wrong answer is asked
    // again with the failure counted, and a cancelled challenge ends the request.
    struct Delegate : TFHTTPOperationAuthenticationDelegate {
        std::string password;
        std::vector<std::pair<TFProtectionSpace, int>> asked;
        bool httpOperationCanAuthenticateAgainstProtectionSpace(TFHTTPOperation&, const TFProtectionSpace&) override {
            return true;
        }
        void httpOperationDidReceiveAuthenticationChallenge(TFHTTPOperation&, TFAuthenticationChallenge& challenge) override {
            asked.emplace_back(challenge.protectionSpace(), challenge.previousFailureCount());
            if (challenge.previousFailureCount() > 0) challenge.cancel();
            else challenge.useCredential("tester", password);
        }
    };
    Delegate right, wrong;
    right.password = "secret";
    wrong.password = "guess";
    auto refused = TFHTTPOperation::initWithURL(guarded);
    refused->setAuthenticationDelegate(&wrong);
    run(refused);
    ASSERT_TRUE(refused->error());
    EXPECT_EQ(refused->error()->code, -1012);
    ASSERT_EQ(wrong.asked.size(), 2u);
    EXPECT_EQ(wrong.asked[1].second, 1);
    EXPECT_EQ(wrong.asked[0].first.realm, "framedeck");
    EXPECT_EQ(wrong.asked[0].first.host, "127.0.0.1");
    auto welcomed = TFHTTPOperation::initWithURL(guarded);
    welcomed->setAuthenticationDelegate(&right);
    run(welcomed);
    EXPECT_FALSE(welcomed->error());
    EXPECT_EQ(welcomed->responseBody(), bytes("welcome"));
    EXPECT_EQ(right.asked.size(), 1u);

    // An accepted body goes to the output stream, a refused one stays in memory.
    const fs::path file = root() / "body";
    auto streamed = TFHTTPOperation::initWithURL(service().httpBase() + "/test/announce/70000");
    streamed->setResponseOutputStream(mv::OutputStream::toFileAtPath(file, false));
    run(streamed);
    EXPECT_FALSE(streamed->error());
    EXPECT_EQ(fs::file_size(file), 70000u);
    EXPECT_EQ(streamed->responseBody(), mv::Data{});
    auto notFound = TFHTTPOperation::initWithURL(service().httpBase() + "/test/status/404");
    notFound->setResponseOutputStream(mv::OutputStream::toFileAtPath(root() / "unused", false));
    run(notFound);
    EXPECT_EQ(notFound->responseBody(), bytes("status 404"));
    EXPECT_FALSE(fs::exists(root() / "unused"));

    // A stream that takes nothing ends the request with its own error, or -2 when it has none.
    auto unwritable = TFHTTPOperation::initWithURL(service().httpBase() + "/test/status/200");
    unwritable->setResponseOutputStream(mv::OutputStream::toFileAtPath(root() / "missing" / "body", false));
    run(unwritable);
    ASSERT_TRUE(unwritable->error());
    EXPECT_EQ(unwritable->error()->code, ENOENT);
    struct Full : mv::OutputStream {
        void open() override {}
        long write(const uint8_t*, size_t) override { return 0; }
        void close() override {}
        std::optional<mv::Error> streamError() const override { return std::nullopt; }
    };
    auto full = TFHTTPOperation::initWithURL(service().httpBase() + "/test/status/200");
    full->setResponseOutputStream(std::make_shared<Full>());
    EXPECT_EQ(run(full)->error()->code, -2);
}

namespace {

// Notes, on the thread it runs on, the network thread's priority as its manager keeps it and as
// the thread has it, and ends there.
class PriorityProbe : public TFRunLoopOperation {
public:
    static std::shared_ptr<PriorityProbe> make(TFNetworkManager& manager) {
        return std::shared_ptr<PriorityProbe>(new PriorityProbe(manager));
    }
    std::atomic<double> seenPriority{-1};
    std::atomic<QThread::Priority> seenThreadPriority{QThread::InheritPriority};

protected:
    explicit PriorityProbe(TFNetworkManager& manager) : manager_(manager) {}
    void operationDidStart() override {
        seenPriority = manager_.networkThreadPriority();
        seenThreadPriority = QThread::currentThread()->priority();
        finishWithError(std::nullopt);
    }

private:
    TFNetworkManager& manager_;
};

}  // namespace

TEST_F(TFNetworkManagerTest, WaitingCallersRaiseTheNetworkThreadAndTheLogQueueRunsApart) {
    TFNetworkManager manager;  // its own, so that the observer goes with it
    EXPECT_DOUBLE_EQ(manager.networkThreadPriority(), 0.3);
    manager.increasePriority();
    manager.increasePriority();  // keeps the first one's priority
    EXPECT_DOUBLE_EQ(manager.networkThreadPriority(), 1.0);
    manager.returnPriority();
    EXPECT_DOUBLE_EQ(manager.networkThreadPriority(), 0.3);
    manager.returnPriority();
    EXPECT_DOUBLE_EQ(manager.networkThreadPriority(), 0.3);

    // flush returns once both queues are empty.
    auto slow = TFHTTPOperation::initWithURL(service().httpBase() + "/test/delay/0.3");
    auto logged = TFHTTPOperation::initWithURL(service().httpBase() + "/test/delay/0.3");
    logged->setRunLoopThread(manager.networkRunLoopThread());
    manager.addEventOperation(slow, nullptr);
    manager.addOperation(logged, manager.logQueue(), nullptr);
    manager.flush();
    EXPECT_TRUE(slow->isFinished());
    EXPECT_TRUE(logged->isFinished());
    EXPECT_DOUBLE_EQ(manager.networkThreadPriority(), 0.3);


    // flushLogs returns once the log queue is empty, with the network queue running again; the
    // log queue's work is no network transfer.
    std::vector<bool> inUse;
    manager.addNetworkInUseObserver([&](bool did) { if (did) inUse.push_back(manager.networkInUse()); });
    ASSERT_TRUE(runUntil([&] { return inUse == std::vector<bool>{true, false}; }));
    inUse.clear();
    auto onlyLog = TFHTTPOperation::initWithURL(service().httpBase() + "/test/delay/0.3");
    onlyLog->setRunLoopThread(manager.networkRunLoopThread());
    manager.addOperation(onlyLog, manager.logQueue(), nullptr);
    manager.flushLogs();
    EXPECT_TRUE(onlyLog->isFinished());
    EXPECT_FALSE(manager.networkQueue()->isSuspended());
    int turns = 0;
    runUntil([&] { return ++turns > 3; });  // the main loop takes what was handed to it
    EXPECT_TRUE(inUse.empty());
    EXPECT_FALSE(manager.logQueue()->writeToFile(root() / "queue", true));
    EXPECT_FALSE(fs::exists(root() / "queue"));

    // The network thread runs raised while flush waits: a probe held back until flush lets the
    // queue go finds it so on its own thread.
    const QThread::Priority resting = manager.networkRunLoopThread()->priority();
    manager.networkQueue()->setSuspended(true);
    auto probe = PriorityProbe::make(manager);
    manager.addEventOperation(probe, nullptr);
    manager.flush();
    ASSERT_TRUE(probe->isFinished());
    EXPECT_DOUBLE_EQ(probe->seenPriority, 1.0);
    EXPECT_GT(probe->seenThreadPriority, resting);
    EXPECT_DOUBLE_EQ(manager.networkThreadPriority(), 0.3);
    EXPECT_EQ(manager.networkRunLoopThread()->priority(), resting);
}

TEST_F(TFNetworkManagerTest, TheLookAndFeelManifestIsFetchedIntoTheFolderAndTheImagesWrittenAgain) {
    service().becomeTheService();
    const fs::path manifest = TFAirTrafficController::localManifestPath();
    const fs::path image = TFAirTrafficController::cachePath() / kTFLookAndFeelImages[0].name;
    TFLookAndFeel::getLatest();
    ASSERT_TRUE(runUntil([&] { return fs::exists(manifest); }));
    EXPECT_TRUE(fs::exists(image));
    bool asked = false;
    for (const auto& request : service().requests())
        asked |= text(member(request, "method")) == "GET" &&
                 text(member(request, "path")).ends_with("/framedeck/1.0/manifest/");
    EXPECT_TRUE(asked);

    // The body of whatever came back is kept, replacing the last one.
    auto fetched = run(TFHTTPOperation::initWithURL(service().httpBase() + "/test/status/200"));
    TFLookAndFeel::doneReceivingLatest(fetched);
    std::ifstream in(manifest);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "status 200");
}

TEST_F(TFNetworkManagerTest, CompletionsComeOnTheMainThreadAndNetworkInUseTogglesOnceEachWay) {
    TFNetworkManager manager;  // its own, so that the observer goes with it
    std::vector<std::pair<bool, bool>> announced;  // (did change, in use)
    manager.addNetworkInUseObserver([&](bool did) { announced.emplace_back(did, manager.networkInUse()); });
    std::atomic<int> onMain{0};
    int done = 0;
    for (int i = 0; i < 6; ++i)
        manager.addEventOperation(TFHTTPOperation::initWithURL(service().httpBase() + "/test/status/200"), [&](const auto&) {
            if (QThread::currentThread() == tf_main_thread()) ++onMain;
            ++done;
        });
    ASSERT_TRUE(runUntil([&] { return done == 6 && !manager.networkInUse(); }));
    EXPECT_EQ(onMain, 6);
    const std::vector<std::pair<bool, bool>> once = {{false, false}, {true, true}, {false, true}, {true, false}};
    EXPECT_EQ(announced, once);

    // With the setting off a completion comes on the thread that queued the operation: here the
    // main thread again, not the network thread that finished it.
    TFAirTrafficController::setPerformNetworkCompletionsOnMainThread(false);
    bool queuedDone = false, queuedOnMain = false;
    manager.addEventOperation(TFHTTPOperation::initWithURL(service().httpBase() + "/test/status/200"), [&](const auto&) {
        queuedOnMain = QThread::currentThread() == tf_main_thread();
        queuedDone = true;
    });
    ASSERT_TRUE(runUntil([&] { return queuedDone; })) << "waited for the completion";
    EXPECT_TRUE(queuedOnMain);
    TFAirTrafficController::setPerformNetworkCompletionsOnMainThread(true);
}

TEST_F(TFNetworkManagerTest, TheTimerResendsUnownedBodiesEvery30SecondsOnTheNetworkThread) {
    service().becomeTheService();
    auto clock = std::make_shared<mv::SteppedClock>(mv::Date{1000});
    mv::Clock::setCurrent(clock);
    TFAirTrafficController::setPerformNetworkCompletionsOnMainThread(false);
    {
        TFNetworkManager manager;  // made now: its timer is due at 1030
        std::atomic<int> resent{0};
        std::atomic<bool> onNetworkThread{true};
        manager.setUnsentDataCompletion([&](const auto& operation) {
            if (QThread::currentThread() != manager.networkRunLoopThread()) onNetworkThread = false;
            if (QThread::currentThread()->objectName() != "trialFrameNetworkRunLoopThread") onNetworkThread = false;
            EXPECT_FALSE(operation->error());
            ++resent;
        });
        // A body left by an earlier run, and one whose request is still queued (the service is slow).
        std::ofstream(TFAirTrafficController::cachePath() / "sessions.json-77.mpack", std::ios::binary) << "\x81\xa1" "a\x05";
        service().setKnobs(R"({"sessions_delay": 3})");
        bool queuedDone = false;
        auto queued = TFHTTPOperation::initForMsgPackPostWithURL(TFAirTrafficController::postURL(), bytes("\x80"));
        manager.addEventOperation(queued, [&](const auto&) { queuedDone = true; });
        // And one whose copy is made but whose operation is not queued yet (a batch on its way
        // from another thread): no pass takes it while its operation lives.
        auto unqueued = TFHTTPOperation::initForMsgPackPostWithURL(TFAirTrafficController::postURL(), bytes("\x81\xa1" "b\x06"));

        clock->advance(29.9);
        QThread::msleep(100);
        EXPECT_EQ(resent, 0);
        clock->advance(0.1);
        ASSERT_TRUE(runUntil([&] { return resent == 1; }));
        EXPECT_TRUE(onNetworkThread);
        ASSERT_TRUE(runUntil([&] { return queuedDone && !manager.hasQueuedItems(); }));
        EXPECT_EQ(resent, 1);  // the queued body and the one on its way were skipped
        EXPECT_FALSE(fs::exists(TFAirTrafficController::cachePath() / "sessions.json-77.mpack"));
        EXPECT_TRUE(fs::exists(*unqueued->serializedPath()));
        EXPECT_EQ(service().requests("sessions").size(), 2u);

        // Its operation gone unsent, thirty seconds later the next pass sends it, and nothing else.
        const fs::path left = *unqueued->serializedPath();
        unqueued.reset();
        clock->advance(30);
        ASSERT_TRUE(runUntil([&] { return resent == 2 && !fs::exists(left); }));
        runUntil([&] { return !manager.hasQueuedItems() && !manager.networkInUse(); });
        EXPECT_EQ(resent, 2);
        EXPECT_EQ(service().requests("sessions").size(), 3u);
    }
    TFAirTrafficController::setPerformNetworkCompletionsOnMainThread(true);
    mv::Clock::setCurrent(nullptr);
}

// Cases that share a process (`make tsan`) meet the process's shared manager, made under the
// system's clock: its timer, due every 30 s of real time, must not take the bodies of a case that
// steps its own clock, or that case sees a body resent twice on a slow machine.
TEST_F(TFNetworkManagerTest, AManagerOfTheSystemsClockMakesNoPassWhileASteppedClockStandsIn) {
    service().becomeTheService();
    TFAirTrafficController::setPerformNetworkCompletionsOnMainThread(false);
    {
        TFNetworkManager systems;  // its timer is due 30 s of real time from now
        std::atomic<int> resent{0};
        systems.setUnsentDataCompletion([&](const auto&) { ++resent; });
        const fs::path body = TFAirTrafficController::cachePath() / "sessions.json-78.mpack";
        std::ofstream(body, std::ios::binary) << "\x81\xa1" "a\x05";
        mv::Clock::setCurrent(std::make_shared<mv::SteppedClock>(mv::Date{1000}));
        // Past the system timer's due time, with room for a late firing.
        runUntil([] { return false; }, TFNetworkManager::kUnsentDataInterval + 5);
        EXPECT_EQ(resent, 0);
        EXPECT_TRUE(fs::exists(body));
        EXPECT_TRUE(service().requests("sessions").empty());
        mv::Clock::setCurrent(nullptr);
    }
    TFAirTrafficController::setPerformNetworkCompletionsOnMainThread(true);
}

namespace {

// A peer that takes one request and never answers it: the request stays in flight.
class SilentPeer {
public:
    SilentPeer() {
        uint16_t port;
        listener_ = listenOnLoopback(port);
        url_ = "http://127.0.0.1:" + std::to_string(port) + "/held";
        // Left running at the end: the process ends under it.
        std::thread([this] {
            const int connection = accept(listener_, nullptr, nullptr);
            std::string head;
            char buffer[1024];
            for (ssize_t n; head.find("\r\n\r\n") == std::string::npos && (n = recv(connection, buffer, sizeof buffer, 0)) > 0;)
                head.append(buffer, size_t(n));
            heard_ = true;
            pause();
        }).detach();
    }
    const std::string& url() const { return url_; }
    bool heard() const { return heard_; }

private:
    int listener_;
    std::string url_;
    std::atomic<bool> heard_{false};
};

// Made after the manager, so destroyed before any process-wide object the network thread may
// use: by then the thread must have ended.
struct FirstStaticToGo {
    ~FirstStaticToGo() {
        if (!TFNetworkManager::sharedNetworkManager().networkRunLoopThread()->isFinished()) {
            std::fputs("the network thread outlives the process's teardown\n", stderr);
            std::_Exit(9);
        }
    }
};

// The end of a program while the shared manager's request waits for its reply: exit() as such,
// or the application object destroyed first, as the program's main does.
[[noreturn]] void endWithARequestInFlight(bool destroyApplication) {
    static SilentPeer peer;
    mv::RunLoop::ensureApplication();
    TFNetworkManager::sharedNetworkManager().addEventOperation(TFHTTPOperation::initWithURL(peer.url()), [](const auto&) {});
    static FirstStaticToGo witness;
    if (!runUntil([] { return peer.heard(); }, 10)) std::_Exit(3);
    if (destroyApplication) delete QCoreApplication::instance();
    std::exit(0);
}

}  // namespace

TEST(TFNetworkManagerExit, AProcessEndingWithARequestInFlightExitsCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool destroyApplication : {false, true})
        EXPECT_EXIT(endWithARequestInFlight(destroyApplication), testing::ExitedWithCode(0),
                    testing::Not(testing::HasSubstr("pure virtual")))
            << (destroyApplication ? "application destroyed first" : "exit()");
}
