// The command engine against the simulator: one command in flight, time-outs, cancellation,
// frames cut from whatever the port delivers, device messages and teardown.
#include "LinkFixture.h"

#include "device/TintoraCodes.h"
#include "device/TintoraErrors.h"
#include "device/TintoraFrame.h"
#include "platform/foundation/RunLoop.h"

#include <QCoreApplication>
#include <QTimer>

namespace mv::test {

namespace {

constexpr uint16_t kBattery = kTintoraCommandCode_GET_BATTERY_STATE;
constexpr uint16_t kMode = kTintoraCommandCode_GET_DEVICE_MODE;

// Takes the left side by value and appends to that copy, so both operands stay as they were. The
// tests use it to put several frames into a single write.
Data operator+(Data a, const Data& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Tells failures raised on the host side from result codes sent by the device. The error string is
// present only when a command is refused because the line is already down. Time-outs, cancellation
// and teardown carry none.
bool isOwnFailure(const std::optional<Error>& error, bool withName) {
    return error && error->domain == MVTintoraDeviceErrorDomain && error->code == 0xFFFF &&
           error->userInfo.contains(MVTintoraDeviceErrorStringKey) == withName;
}

}  // namespace

TEST_F(LinkTest, CommandsGoOneAtATimeAndAnyResponseFinishesTheOneInFlight) {
    auto device = connectDevice();
    ASSERT_TRUE(device);
    // Counting starts here, so whatever was sent while connecting stays out of the comparisons.
    const size_t start = sim().received.size();
    Outcome first, second;
    size_t receivedWhenFirstFinished = 0;
    // The count is taken inside the completion itself. A value of 1 proves that the second command
    // had not gone out while the first was still finishing.
    device->sendCommand(kBattery, std::nullopt, [&](const TintoraCommandPtr& c, const auto& d, const auto& e) {
        receivedWhenFirstFinished = sim().received.size() - start;
        first.completion()(c, d, e);
    });
    device->sendCommand(kMode, second.completion());
    EXPECT_TRUE(device->isInCommand());
    ASSERT_TRUE(waitUntil([&] { return second.done; }));
    EXPECT_EQ(receivedWhenFirstFinished, 1u);
    EXPECT_EQ(receivedCodes(start), (std::vector<uint16_t>{kBattery, kMode}));
    EXPECT_EQ(first.data, (Data{80, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(first.error);

    // A reply carrying another command's code still answers the command in flight.
    sim().faults.replyDelay = 0.05;
    Outcome third;
    device->sendCommand(kMode, third.completion());
    // The simulator's own answer is held back for 50 ms, so this hand-made frame arrives first.
    // Its code is not that of the command in flight, yet its payload {7} is what the caller gets.
    sim().sendRaw(tintoraResponseFrame(kTintoraCommandCode_GET_FW_INFO, kTintoraResultCode_OK, {7}));
    ASSERT_TRUE(waitUntil([&] { return third.done; }));
    EXPECT_EQ(third.data, Data{7});
    settle(0.1);  // the late real answer is dropped: no command in flight
    EXPECT_EQ(third.calls, 1);
    EXPECT_FALSE(device->isInCommand());
}

TEST_F(LinkTest, DeviceErrorsCarryTheResultCodeAndItsName) {
    auto device = connectDevice();
    ASSERT_TRUE(device);
    // The simulator answers with this result code instead of data. The error then carries the
    // device's code, not the 0xFFFF of the host's own failures, and the data stays empty.
    sim().faults.failCommands[kBattery] = kTintoraResultCode_SYSTEM_BUSY;
    Outcome busy;
    device->sendCommand(kBattery, busy.completion());
    ASSERT_TRUE(waitUntil([&] { return busy.done; }));
    ASSERT_TRUE(busy.error);
    EXPECT_EQ(busy.error->code, 0x3323);
    EXPECT_EQ(busy.error->userInfo.at(MVTintoraDeviceErrorStringKey), Value("ERROR_SYSTEM_BUSY (0x3323)"));
    EXPECT_FALSE(busy.data);
}

TEST_F(LinkTest, DroppedReplyTimesOutAndLaterCommandsFailAtOnce) {
    // Time-outs now follow a clock the test moves by hand, so ten seconds pass without waiting. It
    // is set before connecting, so the device works with it from the start.
    useSteppedClock();
    auto device = connectDevice();
    ASSERT_TRUE(device);
    sim().faults.dropReplies = 1;
    Outcome dropped, queued, endless;
    device->sendCommand(kBattery, dropped.completion());
    device->sendCommand(kMode, queued.completion());
    // The command must have reached the simulator before the clock moves, so that the time-out
    // tested is that of a command whose reply is missing.
    ASSERT_TRUE(waitUntil([&] { return sim().received.back().first == kBattery; }));
    // The default time-out is ten seconds: nothing happens at 9.9, and the further 0.2 passes the
    // limit at 10.1.
    clock_->advance(9.9);
    EXPECT_FALSE(dropped.done);
    clock_->advance(0.2);
    ASSERT_TRUE(dropped.done);
    EXPECT_TRUE(isOwnFailure(dropped.error, false));
    // The queued command is not left hanging: it fails with the same error.
    ASSERT_TRUE(queued.done);
    EXPECT_TRUE(isOwnFailure(queued.error, false));
    // One entry for two failed commands: the queued one failed along with the first and did not
    // run into a time-out of its own.
    EXPECT_EQ(logCount("[MVTintoraDevice _cmdTimeout:]"), 1u);

    // The line was dropped: the next command fails at once, and never hangs.
    EXPECT_FALSE(device->isConnected());
    // No command object comes back, but the completion has already run by the time the call
    // returns. A caller must be ready for its completion to run inside sendCommand().
    EXPECT_EQ(device->sendCommand(kMode, endless.completion()), nullptr);
    EXPECT_TRUE(endless.done);
    EXPECT_TRUE(isOwnFailure(endless.error, true));
}

TEST_F(LinkTest, TimeOutsOfZeroMeanEndlessForCommandsAndTenSecondsForSynchronousCalls) {
    useSteppedClock();
    auto device = connectDevice();
    ASSERT_TRUE(device);
    sim().faults.dropReplies = 1;
    Outcome endless;
    device->sendCommand(kBattery, std::nullopt, 0, endless.completion());
    ASSERT_TRUE(waitUntil([&] { return sim().received.back().first == kBattery; }));
    // Endless is in fact a very long time-out: the command still waits after 999999 seconds and
    // has failed after 1000001.
    clock_->advance(999999);
    EXPECT_FALSE(endless.done);
    clock_->advance(2);
    EXPECT_TRUE(endless.done);

    auto second = connectDevice();
    ASSERT_TRUE(second);
    // The fault goes to the simulator of the second connection, whose port is the last in ports_.
    ports_.back()->device().faults.dropReplies = 1;
    std::optional<Error> error;
    const double before = clock_->now().secondsSinceReferenceDate;
    EXPECT_FALSE(second->sendSynchronousCommand(kMode, std::nullopt, 0, &error));
    EXPECT_TRUE(isOwnFailure(error, false));
    // The test does not advance the clock during the call, so the ten seconds measured here are
    // those of the synchronous wait itself.
    EXPECT_NEAR(clock_->now().secondsSinceReferenceDate - before, 10.0, 0.01);
}

TEST_F(LinkTest, SynchronousCommandWaitsForQuietAndReturnsTheReply) {
    auto device = connectDevice();
    ASSERT_TRUE(device);
    sim().faults.replyDelay = 0.02;
    // Queued first and answered after 20 ms, so the synchronous call below finds the line busy and
    // has to let this command finish.
    Outcome queued;
    device->sendCommand(kBattery, queued.completion());
    std::optional<Error> error;
    const auto reply = device->sendSynchronousCommand(kMode, std::nullopt, 5, &error);
    EXPECT_TRUE(queued.done);  // ran first: the synchronous call waited for it
    EXPECT_EQ(reply, Data{0});
    EXPECT_FALSE(error);

    sim().faults.failCommands[kMode] = kTintoraResultCode_UNKNOWN_CMD;
    // A refusal by the device reaches a synchronous caller as no data plus an error holding the
    // device's own result code, just as a completion would receive it.
    EXPECT_EQ(device->sendSynchronousCommand(kMode, std::nullopt, 5, &error), std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, kTintoraResultCode_UNKNOWN_CMD);
}

// A quit while a synchronous command waits, for the command before it to finish or for its own
// reply, ends the wait at once: the call fails as a time-out does, whatever comes seconds later.
TEST_F(LinkTest, AQuitEndsASynchronousCommandWhateverItWaitsFor) {
    for (const bool lineBusy : {true, false}) {
        SCOPED_TRACE(lineBusy ? "waiting for the line" : "waiting for its reply");
        auto device = connectDevice();
        ASSERT_TRUE(device);
        // The reply would take five seconds and the call's own limit is sixty, while the quit
        // comes after 0.05. Only the quit can end the wait that early.
        ports_.back()->device().faults.replyDelay = 5;
        Outcome before;
        if (lineBusy) device->sendCommand(kBattery, before.completion());
        // Starts as an empty but present value, so that finding nullopt later proves the call
        // really returned and failed.
        std::optional<Data> reply = Data{};
        std::optional<Error> error;
        // Runs once the application loop has started, so the synchronous call blocks inside a loop
        // that can be quit. The quit is scheduled before the call, because no later line of this
        // function runs until the wait is over.
        QTimer::singleShot(0, [&] {
            RunLoop::main().performAfterDelay(nullptr, "", [] { QCoreApplication::quit(); }, 0.05);
            reply = device->sendSynchronousCommand(kMode, std::nullopt, 60, &error);
        });
        EXPECT_EQ(RunLoop::main().runApplicationLoop(), 0);
        EXPECT_EQ(reply, std::nullopt);
        EXPECT_TRUE(isOwnFailure(error, false));
        EXPECT_FALSE(before.done) << "waited for the command before it";
        device->forceDisconnection();  // the command before it finishes while its outcome lives
    }
}

TEST_F(LinkTest, CancelledCommandFinishesOnceAndHoldsTheLineUntilItsResponse) {
    auto device = connectDevice();
    ASSERT_TRUE(device);
    sim().faults.replyDelay = 0.05;
    Outcome cancelled, next;
    auto command = device->sendCommand(kBattery, cancelled.completion());
    device->sendCommand(kMode, next.completion());
    // The completion runs within this call, so its error can be checked on the next line. The line
    // stays busy all the same, because the device will still answer the cancelled command, and
    // that answer must not be taken for the next one's.
    device->cancelCommand(command);
    EXPECT_TRUE(isOwnFailure(cancelled.error, false));
    EXPECT_TRUE(device->isInCommand());
    ASSERT_TRUE(waitUntil([&] { return next.done; }));
    // Checked after the late answer has come in: it frees the line without calling the cancelled
    // completion again.
    EXPECT_EQ(cancelled.calls, 1);
    EXPECT_FALSE(next.error);
}

TEST_F(LinkTest, FramesAreCutWhateverThePortDelivers) {
    auto device = connectDevice();
    ASSERT_TRUE(device);
    const Data answer = tintoraResponseFrame(kMode, kTintoraResultCode_OK, {1, 2});
    const Data started = tintoraMessageFrame(kTintoraMessageCode_DELETE_ALL_RECORDS, {});

    // Three stray bytes before a reply: one warning for them, and the reply still counts.
    sim().faults.dropReplies = 1;
    Outcome afterGarbage;
    device->sendCommand(kMode, afterGarbage.completion());
    // The stray bytes include 0x55, the first byte of a preamble, followed by 0x13, which does not
    // complete one. All three have to go, in a single warning.
    sim().sendRaw(Data{0x00, 0x55, 0x13} + answer);
    ASSERT_TRUE(waitUntil([&] { return afterGarbage.done; }));
    EXPECT_EQ(afterGarbage.data, (Data{1, 2}));
    EXPECT_EQ(logCount("WARNING: Preamble is bad, discarding 3 bytes of data."), 1u);

    // A message and a reply in one write; then a reply in one-byte pieces.
    sim().faults.dropReplies = 2;
    Outcome joined, split;
    device->sendCommand(kMode, joined.completion());
    // The message must reach the delegate and the reply must finish the command, though both
    // arrive in one piece. Delete-all is reported even with a command in flight, unlike the
    // deletion of a single record.
    sim().sendRaw(started + answer);
    ASSERT_TRUE(waitUntil([&] { return joined.done; }));
    EXPECT_EQ(delegate_->calls, std::vector<std::string>{"deleteAll"});
    device->sendCommand(kMode, split.completion());
    for (const uint8_t byte : answer) {
        sim().sendRaw({byte});
        // The pause lets each byte arrive by itself, so the preamble, the length and the body are
        // each split across deliveries.
        settle(0.002);
    }
    ASSERT_TRUE(waitUntil([&] { return split.done; }));
    EXPECT_EQ(split.data, (Data{1, 2}));

    // A length no frame may have is taken for garbage, not waited for.
    sim().faults.dropReplies = 1;
    Outcome afterHugeLength;
    device->sendCommand(kMode, afterHugeLength.completion());
    // A proper preamble followed by the length 0x7FFFFFFF. Waiting for some two thousand million
    // bytes would swallow the good answer behind it. Only the two preamble and four length bytes
    // are dropped, and reading goes on from there.
    sim().sendRaw(Data{0x55, 0xAA, 0x7F, 0xFF, 0xFF, 0xFF} + answer);
    ASSERT_TRUE(waitUntil([&] { return afterHugeLength.done; }));
    EXPECT_EQ(logCount("WARNING: Frame length is too large, discarding 6 bytes of data."), 1u);
}

TEST_F(LinkTest, DamagedAndTruncatedRepliesEndInTimeOutsNotHangs) {
    useSteppedClock();
    for (const bool damaged : {true, false}) {
        // A fresh device for each fault, since a time-out drops the line and would leave the
        // second case without a connection.
        auto device = connectDevice();
        ASSERT_TRUE(device);
        auto& faults = ports_.back()->device().faults;
        (damaged ? faults.damageReplies : faults.truncateReplies) = 1;
        Outcome outcome;
        device->sendCommand(kBattery, outcome.completion());
        // Gives the spoiled reply time to arrive. It must not finish the command, which then fails
        // once the default ten seconds are over.
        settle(0.05);
        EXPECT_FALSE(outcome.done);
        clock_->advance(10.1);
        EXPECT_TRUE(isOwnFailure(outcome.error, false));
    }
}

TEST_F(LinkTest, GarbageNeverCrashesOrHangsTheLink) {
    auto device = connectDevice();
    ASSERT_TRUE(device);
    // A fixed seed makes the noise the same on every run, so a failure can be repeated.
    uint32_t seed = 7;
    Data noise;
    for (int i = 0; i < 4096; ++i) {
        seed = seed * 1103515245 + 12345;
        // Takes bits 16 to 23, because the lowest bits of such a generator repeat after very short
        // periods.
        noise.push_back(uint8_t(seed >> 16));
    }
    // Frame-like scraps among the noise: headers, short bodies, messages with odd data.
    noise = noise + Data{0x55, 0xBB, 0, 0, 0, 1, 0x22} + tintoraMessageFrame(kTintoraMessageCode_DELETE_RECORD, {1}) +
            Data{0x55, 0xAA, 0, 0, 0, 3, 1, 2, 3};
    sim().sendRaw(noise);
    settle(0.1);
    // An ordinary command with an ordinary reply. Its success shows that the reader found its way
    // back to a frame boundary after the noise.
    Outcome after;
    device->sendCommand(kMode, after.completion());
    EXPECT_TRUE(waitUntil([&] { return after.done; }));
    EXPECT_FALSE(after.error);
}

TEST_F(LinkTest, MeasuringAndCalibratingHoldTheQueue) {
    auto device = connectDevice();
    ASSERT_TRUE(device);
    const size_t start = sim().received.size();
    sim().sendMessage(kTintoraMessageCode_MEASUREMENT_START);
    ASSERT_TRUE(waitUntil([&] { return device->isMeasuring(); }));
    Outcome held;
    device->sendCommand(kMode, held.completion());
    // Time enough for the command to go out if the queue were not held. The simulator must have
    // received nothing by then.
    settle(0.05);
    EXPECT_TRUE(receivedCodes(start).empty());
    sim().sendMessage(kTintoraMessageCode_MEASUREMENT_COMPLETE);  // without new data: nothing to fetch
    ASSERT_TRUE(waitUntil([&] { return held.done; }));
    EXPECT_EQ(receivedCodes(start), std::vector<uint16_t>{kMode});
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"begin", "take"}));
    // A measurement that ends without new data is still reported to the delegate, with a null
    // measurement and no error.
    EXPECT_EQ(delegate_->measurements.back(), nullptr);
    EXPECT_FALSE(delegate_->errors.back());

    // A message slipped in before a reply does not disturb the command in flight.
    sim().faults.messageBeforeReplyTo = kBattery;
    Outcome answered;
    device->sendCommand(kBattery, answered.completion());
    ASSERT_TRUE(waitUntil([&] { return answered.done; }));
    // The message that came ahead of the reply was not lost: the device now reports data ready,
    // while the command finished normally.
    EXPECT_TRUE(device->measurementDataReady());
}

TEST_F(LinkTest, DeleteRecordMessagesReportTheirIndexOnlyWhenIdle) {
    auto device = connectDevice();
    ASSERT_TRUE(device);
    // The index is two bytes, high byte first, so {0x00, 0x05} is 5. The next message has one
    // byte, too few for an index, and is reported as 0xFFFF.
    sim().sendMessage(kTintoraMessageCode_DELETE_RECORD, {0x00, 0x05});
    sim().sendMessage(kTintoraMessageCode_DELETE_RECORD, {0x01});
    ASSERT_TRUE(waitUntil([&] { return delegate_->deletedIndexes.size() == 2; }));
    EXPECT_EQ(delegate_->deletedIndexes, (std::vector<unsigned>{5, 0xFFFF}));

    // The delayed reply keeps a command in flight while the third deletion message arrives, so
    // that one is not passed to the delegate and the count stays at two.
    sim().faults.replyDelay = 0.02;
    Outcome busy;
    device->sendCommand(kMode, busy.completion());
    sim().sendMessage(kTintoraMessageCode_DELETE_RECORD, {0x00, 0x01});
    ASSERT_TRUE(waitUntil([&] { return busy.done; }));
    EXPECT_EQ(delegate_->deletedIndexes.size(), 2u);
}

TEST_F(LinkTest, TeardownFinishesEveryCommandOnce) {
    auto device = connectDevice();
    ASSERT_TRUE(device);
    sim().faults.dropReplies = 1;
    Outcome inFlight, queued;
    device->sendCommand(kBattery, inFlight.completion());
    device->sendCommand(kMode, queued.completion());
    device->forceDisconnection();
    // The second call must do nothing: each completion has run once and the teardown is logged
    // once.
    device->forceDisconnection();
    EXPECT_EQ(inFlight.calls, 1);
    EXPECT_EQ(queued.calls, 1);
    EXPECT_TRUE(isOwnFailure(inFlight.error, false));
    EXPECT_TRUE(isOwnFailure(queued.error, false));
    EXPECT_EQ(logCount("[MVTintoraDevice _tearDown]"), 1u);
    EXPECT_EQ(logCount("   [MVTintoraDevice _tearDown] - finishing command queue"), 1u);
    EXPECT_EQ(device->serialNumber(), "TNT-42");  // the accessory's own value now
    // What was learned over the link is forgotten along with it: the chip ID, the buffer size and
    // the measurement handler all go back to empty.
    EXPECT_FALSE(device->chipdID());
    EXPECT_EQ(device->communicationBufferSize(), 0u);
    EXPECT_EQ(device->measurementHandler(), nullptr);
}

}  // namespace mv::test
