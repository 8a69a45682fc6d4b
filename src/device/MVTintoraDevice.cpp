// The command engine: queue, one command in flight, time-outs, frames in, device messages,
// synchronous commands and teardown.
#include "device/MVTintoraDevice.h"

#include <algorithm>
#include <utility>

#include "device/MVDeviceManager.h"
#include "device/MVTintoraLogging.h"
#include "device/TintoraCodes.h"
#include "device/TintoraErrors.h"
#include "device/TintoraFrame.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace mv {

namespace {

// Seconds. Used when sendCommand is given no time-out, and by sendSynchronousCommand when its
// time-out is zero or less; an explicit zero passed to sendCommand means kEndlessTimeout instead.
constexpr double kDefaultTimeout = 10.0;
// What "no time-out" means for a command: long enough never to matter.
constexpr double kEndlessTimeout = 1000000.0;
constexpr double kBTOffStep = 0.1;
// Together with the command's address this names a pending time-out, so scheduling and cancelling
// must use the same string.
constexpr const char* kTimeoutSelector = "_cmdTimeout:";

// The one error for commands that end without an answer from the device: time-out, cancel,
// teardown or a program that is ending. The completion cannot tell these cases apart by the error.
Error ownFailure() { return tintoraError(kTintoraResultCode_TIMEOUT, false); }

}  // namespace

std::string MVTintoraDevice::stringFromCommandCode(uint16_t code) { return tintoraCommandCodeString(code); }
std::string MVTintoraDevice::stringFromResultCode(uint16_t code) { return tintoraResultCodeString(code); }
std::string MVTintoraDevice::stringFromMessageCode(uint16_t code) { return tintoraMessageCodeString(code); }
std::vector<uint16_t> MVTintoraDevice::commandCodes() { return tintoraCommandCodes(); }

// The delegate is set after construction because no shared_ptr owns the object while its
// constructor runs, so it could not yet hand out a pointer to itself.
std::shared_ptr<MVTintoraDevice> MVTintoraDevice::initWithDevice(std::shared_ptr<DCDevice> device) {
    tintoraLog("%s", "-[MVTintoraDevice initWithDevice:]");
    std::shared_ptr<MVTintoraDevice> self(new MVTintoraDevice(std::move(device)));
    if (self->device_) self->device_->setDelegate(self);
    return self;
}

// The delayed BT_OFF steps are filed under this pointer and are dropped here. Command time-outs
// are filed under their command and hold the device, so they need no cancelling at this point.
MVTintoraDevice::~MVTintoraDevice() {
    tintoraLog("[MVTintoraDevice dealloc]");
    RunLoop::main().cancelPreviousPerformRequests(this);
    if (device_) device_->setDelegate({});
}

// A device that is attached but not open counts as not connected, so sendCommand refuses it.
bool MVTintoraDevice::isConnected() const { return device_ && device_->isConnected() && device_->isOpen(); }

TintoraCommandPtr MVTintoraDevice::sendCommand(uint16_t code, TintoraCommandCompletion completion) {
    tintoraLog("%s", "-[MVTintoraDevice sendCommand:completion:]");
    return sendCommand(code, std::nullopt, std::move(completion));
}

TintoraCommandPtr MVTintoraDevice::sendCommand(uint16_t code, std::optional<Data> parameters,
                                               TintoraCommandCompletion completion) {
    tintoraLog("%s", "-[MVTintoraDevice sendCommand:parameters:completion:]");
    return sendCommand(code, std::move(parameters), kDefaultTimeout, std::move(completion));
}

// Queues the command and sends it at once if the engine is idle. A refused command (code 0, torn
// down or not connected) runs its completion before this returns, with a null command and an
// error, and the result is null; callers must be ready for that early call.
TintoraCommandPtr MVTintoraDevice::sendCommand(uint16_t code, std::optional<Data> parameters, double timeout,
                                               TintoraCommandCompletion completion) {
    tintoraLog("%s", "-[MVTintoraDevice sendCommand:parameters:timeout:completion:]");
    if (code == 0 || tornDown_ || !isConnected()) {
        if (completion) completion(nullptr, std::nullopt, tintoraError(kTintoraResultCode_TIMEOUT, true));
        return nullptr;
    }
    auto command = std::make_shared<TintoraDeviceCommandInternal>();
    command->commandCode = code;
    // The frame is built before the next line moves the parameters away.
    command->tintoraCommand = tintoraCommandFrame(code, parameters.value_or(Data{}));
    command->parameters = std::move(parameters);
    command->timeoutLength = timeout > 0 ? timeout : kEndlessTimeout;
    command->completion = std::move(completion);
    commandQueue_.push_back(command);
    sendNextCommandInQueue();
    return command;
}

// The single gate to the line: nothing goes out while a command is unanswered, a measurement runs
// or a calibration runs. Code that clears one of these flags to go on working must call this
// afterwards, or waiting commands stay in the queue.
void MVTintoraDevice::sendNextCommandInQueue() {
    if (isInCommand_ || isCalibrating_ || isMeasuring_ || commandQueue_.empty()) return;
    tintoraLog("%s", "-[MVTintoraDevice _sendNextCommandInQueue]");
    // Set before the write, so a call that comes back in here while sending cannot put a second
    // command on the line.
    isInCommand_ = true;
    const TintoraCommandPtr command = commandQueue_.front();
    commandQueue_.erase(commandQueue_.begin());
    actualSendCommand(command);
}

// The time-out starts here and not when the command was queued, so time spent waiting behind
// others does not count against it. commandHandlers_ owns the command, since the pending time-out
// holds it only weakly.
void MVTintoraDevice::actualSendCommand(const TintoraCommandPtr& command) {
    commandHandlers_.push_back(command);
    RunLoop::main().performAfterDelay(
        command.get(), kTimeoutSelector,
        // The pending time-out keeps the device alive, so the command hears back even when
        // everyone else let go of the device.
        [self = shared_from_this(), weakCommand = std::weak_ptr(command)] {
            if (auto command = weakCommand.lock()) self->cmdTimeout(command);
        },
        command->timeoutLength);
    // Set before the write, because parseResponse drops an answer that finds no current command.
    currentCommand_ = command;
    device_->write(command->tintoraCommand);
}

void MVTintoraDevice::cancelTimeout(const TintoraCommandPtr& command) {
    RunLoop::main().cancelPreviousPerformRequests(command.get(), kTimeoutSelector);
}

// One command that times out ends the whole conversation: it fails, then everything queued behind
// it fails, then the line is dropped. isInCommand_ stays set, so a command sent from one of these
// completions is queued and not written.
void MVTintoraDevice::cmdTimeout(const TintoraCommandPtr& command) {
    tintoraLog("[MVTintoraDevice _cmdTimeout:]");
    if (command->timedOut) return;
    auto keepAlive = shared_from_this();
    // Marked before the completion runs, so a cancel or teardown started from there passes over
    // this command.
    command->timedOut = true;
    commandHandlers_.clear();
    // Taken out of the member first, because a completion may queue new commands and so change the
    // vector while it is being walked.
    const auto queued = std::exchange(commandQueue_, {});
    finishWith(command, std::nullopt, ownFailure());
    // Queued commands fail with the same error rather than never hearing back.
    for (const auto& waiting : queued) finishUnfinished(waiting);
    // The device no longer follows the conversation: drop the line, so every later command
    // fails at once instead of waiting its own time-out.
    device_->forceDisconnection();
}

// Fails the command at once with the local error; the mark keeps a later time-out or answer from
// finishing it again. For a command already on the line isInCommand_ stays set, and the answer
// still due for it is what lets the next command go.
void MVTintoraDevice::cancelCommand(const TintoraCommandPtr& command) {
    tintoraLog("[MVTintoraDevice cancelCommand:]");
    if (!command || command->timedOut) return;
    command->timedOut = true;
    finishWith(command, std::nullopt, ownFailure());
}

// The completion is moved out before it is called, so one that re-enters and finishes the same
// command finds nothing left to run. A command without a completion passes silently.
void MVTintoraDevice::finishWith(const TintoraCommandPtr& command, const std::optional<Data>& data,
                                 const std::optional<Error>& error) {
    // Called once: dropping the block also frees whatever it holds.
    if (auto completion = std::exchange(command->completion, nullptr)) completion(command, data, error);
}

// Splits the incoming bytes into frames and handles each in turn. The device holds itself
// meanwhile, since a completion run from parseResponse may release the last outside reference.
void MVTintoraDevice::deviceHasDataAvailable(DCDevice&) {
    tintoraLog("%s", "-[MVTintoraDevice deviceHasDataAvailable:]");
    auto keepAlive = shared_from_this();
    // Noise is reported once a pass, however many runs of it went: a flood costs no log line a run.
    size_t badPreamble = 0, tooLarge = 0;
    // Every cut other than LengthTooLarge is counted as a bad preamble. Two such runs of 3 and 5
    // bytes add up to one warning about 8 bytes.
    readTintoraFrames(
        *device_, [this](const TintoraFrame& frame) { parseResponse(frame); },
        [&](TintoraCutStep step, size_t count) { (step == TintoraCutStep::LengthTooLarge ? tooLarge : badPreamble) += count; });
    const auto warn = [](const char* what, size_t count) {
        if (count > 0) tintoraLog("WARNING: %s, discarding %zu byte%s of data.", what, count, count == 1 ? "" : "s");
    };
    warn("Frame length is too large", tooLarge);
    warn("Preamble is bad", badPreamble);
}

// The preamble decides the route: the command preamble marks an answer, and a frame with another
// preamble is tried as a device message. An answer that cannot be parsed, or that comes with no
// command in flight, is dropped.
void MVTintoraDevice::parseResponse(const TintoraFrame& frame) {
    tintoraLog("%s", "-[MVTintoraDevice _parseResponse:]");
    if (frame.preamble == kTintoraCommandPreamble) {
        const auto response = parseTintoraResponse(frame);
        if (!response || !currentCommand_) return;
        std::optional<Error> error;
        // A result code other than OK becomes the error, but the data is still passed on, so a
        // completion can receive both.
        if (response->resultCode != kTintoraResultCode_OK) error = tintoraError(response->resultCode, true);
        handleResponseData(response->data, error);
    } else if (const auto message = parseTintoraCodedBody(frame)) {
        handleMessageData(message->rest, message->code);
    }
}

// Closes the command in flight and starts the next one. An answer after teardown is ignored, as
// tearDown has already finished the commands.
void MVTintoraDevice::handleResponseData(const std::optional<Data>& data, const std::optional<Error>& error) {
    if (tornDown_) return;
    // The response finishes the command in flight, whatever code it carries.
    const TintoraCommandPtr command = std::exchange(currentCommand_, nullptr);
    if (command && !command->timedOut) cancelTimeout(command);
    // Cleared before the completion runs, so a command sent from it can start the queue again.
    // With B waiting, a completion that sends C puts C behind B and B goes out at once; the call
    // at the end then finds the engine busy and does nothing.
    isInCommand_ = false;
    if (command && !command->timedOut) {
        std::erase(commandHandlers_, command);
        finishWith(command, data, error);
    }
    sendNextCommandInQueue();
}

// Turns device messages into state changes and delegate calls. The delegate may be null; flags and
// fetches are handled all the same.
void MVTintoraDevice::handleMessageData(const std::optional<Data>& data, uint16_t message) {
    const auto delegate = this->delegate();
    switch (message) {
    case kTintoraMessageCode_MEASUREMENT_START:
        // Holds back the queue until MEASUREMENT_COMPLETE arrives.
        isMeasuring_ = true;
        if (delegate) delegate->tintoraDeviceDidBeginMeasurement(*this);
        break;
    case kTintoraMessageCode_NEW_MEASUREMENT_DATA:
        // Only noted here: a fetch could not go out while isMeasuring_ is set, so the result is
        // read on MEASUREMENT_COMPLETE.
        measurementDataReady_ = true;
        break;
    case kTintoraMessageCode_MEASUREMENT_COMPLETE:
        // Must be cleared before the fetch, or its command would stay in the queue. With no data
        // announced, the delegate gets a null entry and no error.
        isMeasuring_ = false;
        if (measurementDataReady_) fetchMultiColorResult();
        else if (delegate) delegate->tintoraDeviceDidTakeMeasurement(*this, nullptr, std::nullopt);
        sendNextCommandInQueue();
        break;
    case kTintoraMessageCode_NEW_COLOR_FROM_PICKER:
    case kTintoraMessageCode_NEW_COLOR_FROM_NAVIGATOR:
        // These colours are announced as a begun measurement so that the delegate sees a begin
        // before the result. isMeasuring_ stays untouched, which lets the command that reads the
        // entry go out.
        if (delegate) delegate->tintoraDeviceDidBeginMeasurement(*this);
        fetchNewestEntry([](MVTintoraDevice& self, const TintoraEntryPtr& entry) { self.deliverNewMeasurement(entry); });
        break;
    case kTintoraMessageCode_COLOR_FROM_HISTORY:
        fetchNewestEntry([](MVTintoraDevice& self, const TintoraEntryPtr& entry) {
            Notification notification;
            notification.name = MVTintoraDeviceActiveMeasurementChangedNotification;
            notification.object = self.shared_from_this();
            notification.userObjects.emplace(MVTintoraDeviceMeasurementKey, entry);
            NotificationCenter::defaultCenter().postNotification(notification);
            if (auto d = self.delegate()) d->tintoraDeviceDidChangeActiveMeasurement(self, entry);
        });
        break;
    case kTintoraMessageCode_CALIBRATION_START:
        isCalibrating_ = true;
        if (delegate) delegate->tintoraDeviceDidBeginCalibration(*this);
        break;
    case kTintoraMessageCode_CALIBRATION_DONE:
    case kTintoraMessageCode_CALIBRATION_FAILED: {
        // Cleared before the delegate is told, so commands it sends from the callback are not held
        // back.
        isCalibrating_ = false;
        std::optional<Error> error;
        if (message == kTintoraMessageCode_CALIBRATION_FAILED)
            error = tintoraError(kTintoraResultCode_SHUTTER_PROBABLY_NOT_CLOSED, true);
        if (delegate) delegate->tintoraDeviceDidFinishCalibrationWithError(*this, error);
        sendNextCommandInQueue();
        break;
    }
    case kTintoraMessageCode_BT_OFF:
        // Held weakly, unlike a command time-out: a pending step does not keep the device alive.
        RunLoop::main().performAfterDelay(
            this, "_finishBTOffClose:", [weak = weak_from_this()] { if (auto self = weak.lock()) self->finishBTOffClose(); },
            kBTOffStep);
        break;
    case kTintoraMessageCode_DELETE_RECORD: {
        // The index is two bytes, high byte first: 01 2C gives 1 * 256 + 44 = 300. Missing or
        // shorter data gives 0xFFFF.
        const unsigned index = data && data->size() >= 2 ? unsigned((*data)[0] << 8 | (*data)[1]) : 0xFFFF;
        // Passed on only when no command is in flight; a deletion message that arrives during a
        // command is not reported.
        if (!isInCommand_ && delegate) delegate->tintoraDeviceDidDeleteEntryAtIndex(*this, index);
        break;
    }
    case kTintoraMessageCode_DELETE_ALL_RECORDS:
        if (delegate) delegate->tintoraDeviceDidDeleteAllEntries(*this);
        break;
    default:
        break;
    }
}

void MVTintoraDevice::finishBTOffClose() {
    RunLoop::main().performAfterDelay(
        this, "_notifyDisconnectionComingFromDevice:",
        [weak = weak_from_this()] {
            if (auto self = weak.lock()) MVDeviceManager::sharedDeviceManager()->notifyDisconnectionComingFromDevice(self);
        },
        kBTOffStep);
}

// Announces a result in a fixed order: the handler, then the notification, then the delegate.
void MVTintoraDevice::deliverNewMeasurement(const TintoraEntryPtr& entry) {
    auto keepAlive = shared_from_this();
    if (measurementHandler_) {
        // Called through a copy, because the handler may replace itself or cause a teardown that
        // clears the member while it is still running.
        const EntryHandler handler = measurementHandler_;
        handler(entry);
    }
    Notification notification;
    notification.name = MVTintoraDeviceDidTakeMeasurementNotification;
    notification.object = keepAlive;
    notification.userObjects.emplace(MVTintoraDeviceMeasurementKey, entry);
    NotificationCenter::defaultCenter().postNotification(notification);
    if (auto d = delegate()) d->tintoraDeviceDidTakeMeasurement(*this, entry, std::nullopt);
}

// Reads the result after a completed measurement. The ready flag falls on any outcome, including
// an error, so a failed fetch is not repeated at the next completion. Data that yields no entry
// reaches the delegate as a null entry without an error.
void MVTintoraDevice::fetchMultiColorResult() {
    sendCommand(kTintoraCommandCode_GET_MULTI_COLOR, std::nullopt,
                [weak = weak_from_this()](const TintoraCommandPtr&, const std::optional<Data>& data,
                                          const std::optional<Error>& error) {
                    auto self = weak.lock();
                    if (!self) return;
                    self->measurementDataReady_ = false;
                    auto entry = error ? nullptr : MVTintoraDeviceEntry::multiColorResultFromData(data);
                    if (entry) {
                        self->deliverNewMeasurement(entry);
                    } else if (auto d = self->delegate()) {
                        d->tintoraDeviceDidTakeMeasurement(*self, nullptr, error);
                    }
                });
}

// Reads entry 0 and passes it to the given function; if no entry comes back, that function is
// never called.
void MVTintoraDevice::fetchNewestEntry(std::function<void(MVTintoraDevice&, const TintoraEntryPtr&)> then) {
    entryAtIndex(0, [weak = weak_from_this(), then = std::move(then)](const TintoraEntryPtr& entry) {
        auto self = weak.lock();
        if (self && entry) then(*self, entry);
    });
}

// Waits for an answer by running the main run loop from inside this call, so completions,
// time-outs and device messages can run before it returns. Callers must expect the device's state
// to have changed.
std::optional<Data> MVTintoraDevice::sendSynchronousCommand(uint16_t code, std::optional<Data> parameters,
                                                            double timeout, std::optional<Error>* error) {
    tintoraLog("%s", "-[MVTintoraDevice sendSynchronousCommand:params:timeout:error:]");
    auto keepAlive = shared_from_this();
    auto& loop = RunLoop::main();
    const auto lineUp = [this] { return device_ && device_->isOpen() && device_->isConnected(); };
    // A program that is ending sends nothing more and waits for no answer.
    while ((isInCommand_ || !commandQueue_.empty() || !commandHandlers_.empty()) && lineUp() && !loop.isEnding())
        loop.runOnceBeforeDate(Date{Clock::current().now().secondsSinceReferenceDate + 1.0});
    if (loop.isEnding()) {
        if (error) *error = ownFailure();
        return std::nullopt;
    }

    struct Outcome {
        bool done = false;
        std::optional<Data> data;
        std::optional<Error> error;
    };
    // Shared with the completion, which may run after this function has returned if the line drops
    // first; a reference to a local would then dangle.
    auto outcome = std::make_shared<Outcome>();
    // Goes out with kDefaultTimeout as its own time-out; the timeout argument limits only the wait
    // below. A refused command has already filled in the outcome, so that wait is skipped.
    const std::weak_ptr<TintoraDeviceCommandInternal> command = sendCommand(
        code, std::move(parameters),
        [outcome](const TintoraCommandPtr&, const std::optional<Data>& data, const std::optional<Error>& failure) {
            outcome->data = data;
            outcome->error = failure;
            outcome->done = true;
        });

    const double start = Clock::current().now().secondsSinceReferenceDate;
    const double limit = timeout > 0 ? timeout : kDefaultTimeout;
    bool timedOut = false;
    while (!outcome->done && lineUp()) {
        // A pass can end early on unrelated work, so the total is checked against the start time
        // after each one.
        loop.runOnceBeforeDate(Date{Clock::current().now().secondsSinceReferenceDate + limit});
        // Checked before the clock, so an answer that arrives in the last pass still counts.
        if (outcome->done && lineUp()) break;
        if (Clock::current().now().secondsSinceReferenceDate - start > limit || loop.isEnding()) {
            tintoraLog("MVTintoraDevice sendSynchronousCommand - command timeout");
            // Runs the completion right away if the command still exists; the error is also set
            // below for the case where it does not.
            cancelCommand(command.lock());
            outcome->error = ownFailure();
            timedOut = true;
            break;
        }
    }
    // Written only on failure and otherwise left alone, so callers should pass in an empty error.
    if (outcome->error && error) *error = outcome->error;
    if (timedOut || !lineUp()) return std::nullopt;
    return outcome->data;
}

void MVTintoraDevice::forceDisconnection() { tearDown(); }

// May meet the same command twice without harm: the timedOut mark makes the second call return
// early.
void MVTintoraDevice::finishUnfinished(const TintoraCommandPtr& command) {
    cancelTimeout(command);
    if (command->timedOut) return;
    command->timedOut = true;
    finishWith(command, std::nullopt, ownFailure());
}

// The common end for a forced disconnection, a close and a lost line. Outstanding commands fail in
// order: the one in flight, those already written, then those still queued.
void MVTintoraDevice::tearDown() {
    if (tornDown_) return;
    // Set first, so transport callbacks caused by the disconnection return at once and commands
    // sent from completions are refused.
    tornDown_ = true;
    tintoraLog("[MVTintoraDevice _tearDown]");
    auto keepAlive = shared_from_this();
    device_->forceDisconnection();
    // This command is normally in commandHandlers_ as well; the next loop meets it again and
    // passes over it.
    if (const TintoraCommandPtr command = std::exchange(currentCommand_, nullptr)) {
        tintoraLog("   [MVTintoraDevice _tearDown] - finishing last command");
        finishUnfinished(command);
    }
    for (const auto& command : std::exchange(commandHandlers_, {})) {
        tintoraLog("   [MVTintoraDevice _tearDown] - finishing command handler");
        finishUnfinished(command);
    }
    for (const auto& command : std::exchange(commandQueue_, {})) {
        tintoraLog("   [MVTintoraDevice _tearDown] - finishing command queue");
        finishUnfinished(command);
    }
    isInCommand_ = false;
    measurementDataReady_ = false;
    interruptPipeActive_ = false;
    serialNumber_.reset();
    bootloaderRevision_.reset();
    chipID_.reset();
    communicationSize_ = 0;
    // Dropping the handler also frees whatever it captured.
    measurementHandler_ = nullptr;
}

void MVTintoraDevice::deviceWillClose(DCDevice&) {
    tintoraLog("[MVTintoraDevice deviceWillClose:]");
    tearDown();
}

// Commands are finished before the delegate hears of the close. If deviceWillClose came first, the
// teardown here does nothing and only the delegate call remains.
void MVTintoraDevice::deviceDidClose(DCDevice&) {
    tintoraLog("[MVTintoraDevice deviceDidClose:]");
    tearDown();
    if (auto d = delegate()) d->tintoraDeviceDidClose(*this);
}

void MVTintoraDevice::deviceDidDisconnect(DCDevice&) {
    tintoraLog("[MVTintoraDevice deviceDidDisconnect:]");
    tearDown();
    if (auto d = delegate()) d->tintoraDeviceDidDisconnect(*this);
}

}  // namespace mv
