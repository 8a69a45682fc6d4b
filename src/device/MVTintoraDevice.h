/*
 * Wraps a transport device, registers as its delegate and turns its byte stream into answers and
 * events. Commands wait in a queue and leave one at a time; an answer finishes the command in
 * flight, while device messages go to the delegate, the measurement handler and notifications.
 * Measurement and calibration messages also set flags that hold the queue back until the device is
 * done. A close, a lost line or a forced disconnection ends in one teardown that fails the
 * outstanding commands, so their completions are still called.
 */
#pragma once
// One opened measuring device: its command engine (one command in flight, per-command
// time-outs, device messages), its identity, and the operations built on commands.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/DCDevice.h"
#include "device/MVTintoraDeviceEntry.h"
#include "device/MVTintoraDeviceFandeck.h"
#include "device/TintoraDeviceCommandInternal.h"
#include "platform/foundation/Error.h"

namespace mv {

class MVTintoraDevice;
struct TintoraFrame;

// Posted with the device as its object and the entry stored under MVTintoraDeviceMeasurementKey,
// before the delegate is told.
inline constexpr const char* MVTintoraDeviceDidTakeMeasurementNotification = "MVTintoraDeviceDidTakeMeasurementNotification";
inline constexpr const char* MVTintoraDeviceActiveMeasurementChangedNotification =
    "MVTintoraDeviceActiveMeasurementChangedNotification";
inline constexpr const char* MVTintoraDeviceMeasurementKey = "MVTintoraDeviceMeasurementKey";

using TintoraEntryPtr = std::shared_ptr<MVTintoraDeviceEntry>;
using TintoraEntryList = std::vector<TintoraEntryPtr>;

// The bodies are empty, so an implementer overrides only what it needs. The device holds its
// delegate weakly; someone else must keep it alive.
class MVTintoraDeviceDelegate {
public:
    virtual ~MVTintoraDeviceDelegate() = default;
    virtual void tintoraDeviceDidOpen(MVTintoraDevice&) {}
    virtual void tintoraDeviceDidClose(MVTintoraDevice&) {}
    virtual void tintoraDeviceDidDisconnect(MVTintoraDevice&) {}
    virtual void tintoraDeviceDidBeginMeasurement(MVTintoraDevice&) {}
    // An entry without an error is a new result. A null entry with an error means that fetching
    // the result failed; a null entry without one means that the device announced no data or that
    // no entry could be made from it.
    virtual void tintoraDeviceDidTakeMeasurement(MVTintoraDevice&, const TintoraEntryPtr&, const std::optional<Error>&) {}
    virtual void tintoraDeviceDidBeginCalibration(MVTintoraDevice&) {}
    // An empty error means that the calibration succeeded.
    virtual void tintoraDeviceDidFinishCalibrationWithError(MVTintoraDevice&, const std::optional<Error>&) {}
    virtual void tintoraDeviceDidChangeActiveMeasurement(MVTintoraDevice&, const TintoraEntryPtr&) {}
    virtual void tintoraDeviceDidDeleteAllEntries(MVTintoraDevice&) {}
    // The index is 0xFFFF when the device's message carried no complete index.
    virtual void tintoraDeviceDidDeleteEntryAtIndex(MVTintoraDevice&, unsigned) {}
};

// Must be owned by a shared_ptr, since sending, time-outs and teardown call shared_from_this();
// the private constructor leaves initWithDevice as the way to make one.
class MVTintoraDevice final : public DCDeviceDelegate, public std::enable_shared_from_this<MVTintoraDevice> {
public:
    using OpenHandler = std::function<void(bool)>;
    using ErrorHandler = std::function<void(const std::optional<Error>&)>;
    using DataHandler = std::function<void(const std::optional<Data>&, const std::optional<Error>&)>;
    using EntryHandler = std::function<void(const TintoraEntryPtr&)>;
    using EntriesHandler = std::function<void(const std::optional<TintoraEntryList>&)>;
    using FandecksHandler =
        std::function<void(const std::optional<std::vector<TintoraFandeckPtr>>&, const std::optional<Error>&)>;

    static std::shared_ptr<MVTintoraDevice> initWithDevice(std::shared_ptr<DCDevice> device);
    ~MVTintoraDevice() override;

    // Code tables.
    static std::string stringFromCommandCode(uint16_t code);
    static std::string stringFromResultCode(uint16_t code);
    static std::string stringFromMessageCode(uint16_t code);
    static std::vector<uint16_t> commandCodes();

    // Command engine.
    TintoraCommandPtr sendCommand(uint16_t code, TintoraCommandCompletion completion);
    TintoraCommandPtr sendCommand(uint16_t code, std::optional<Data> parameters, TintoraCommandCompletion completion);
    // The time-out is in seconds, and zero or less means practically none. Returns null when the
    // command is refused, in which case the completion has already run.
    TintoraCommandPtr sendCommand(uint16_t code, std::optional<Data> parameters, double timeout,
                                  TintoraCommandCompletion completion);
    // Runs the completion before it returns. Null and commands already cancelled or timed out are
    // ignored.
    void cancelCommand(const TintoraCommandPtr& command);
    // Here a time-out of zero or less means the default of 10 seconds. error may be null. An empty
    // result is no proof of failure, because an OK answer may carry no data.
    std::optional<Data> sendSynchronousCommand(uint16_t code, std::optional<Data> parameters, double timeout,
                                               std::optional<Error>* error);
    bool isConnected() const;
    // Outstanding completions run with an error before this returns.
    void forceDisconnection();
    // True from just before a command is written until its answer is handled or the device is torn
    // down, even if the command was cancelled in between.
    bool isInCommand() const { return isInCommand_; }
    bool isMeasuring() const { return isMeasuring_; }
    bool isCalibrating() const { return isCalibrating_; }
    // True from the device's announcement of new data until the fetch of that data has ended, well
    // or badly, or until teardown.
    bool measurementDataReady() const { return measurementDataReady_; }
    const EntryHandler& measurementHandler() const { return measurementHandler_; }
    // There is one handler, and a new one replaces it. It stays in place for later measurements
    // and is dropped at teardown.
    void setMeasurementHandler(EntryHandler handler) { measurementHandler_ = std::move(handler); }
    // Null once the delegate is gone; the returned pointer keeps it alive for the length of a
    // call.
    std::shared_ptr<MVTintoraDeviceDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<MVTintoraDeviceDelegate> delegate) { delegate_ = std::move(delegate); }
    // A reference to the member, valid only as long as this object; copy the pointer to keep the
    // transport device longer.
    const std::shared_ptr<DCDevice>& device() const { return device_; }

    // Opening and identity.
    bool openWithHandler(OpenHandler handler);
    void close();
    bool isOpen() const;
    std::string name() const;
    std::string manufacturer() const;
    std::string modelNumber() const;
    std::string hardwareRevision() const;
    std::optional<std::string> serialNumber() const;
    std::optional<std::string> firmwareRevision() const;
    const std::optional<std::string>& bootloaderRevision() const { return bootloaderRevision_; }
    // Zero until a size has been stored, and zero again after teardown.
    uint32_t communicationBufferSize() const { return communicationSize_; }
    const std::optional<std::string>& chipdID() const { return chipID_; }
    static std::vector<std::string> infoStringsFromGETINFOBuffer(const std::optional<Data>& data);
    bool interruptPipeActive() const { return interruptPipeActive_; }
    void setInterruptPipeActive(bool active, std::function<void(bool)> completion);

    // Measurements and stored entries.
    void entryAtIndex(unsigned index, EntryHandler handler);
    void entryAtIndex(unsigned index, unsigned untilIndex, std::optional<TintoraEntryList> currentEntries,
                      EntriesHandler handler);
    void enumerateEntriesWithHandler(EntriesHandler handler);
    void deleteEntryAtIndex(unsigned index, ErrorHandler handler);
    void deleteAllEntriesWithHandler(ErrorHandler handler);

    // Settings, calibration, battery and stored guides.
    int32_t syncLongForCommand(uint16_t code);
    uint8_t syncByteForCommand(uint16_t code);
    std::optional<Error> setSyncByte(uint8_t value, uint16_t code);
    bool isCalibrated();
    Date calibrationExpirationDate();
    std::optional<Date> calibrationDate();
    std::optional<std::string> instrumentType();
    int64_t diskSpaceTotal();
    int64_t diskSpaceUsed();
    int64_t diskSpaceFree();
    uint8_t deviceMode();
    uint8_t aperture();
    void setAperture(uint8_t aperture);
    std::optional<Date> deviceTime();
    void setDeviceTime(Date date);
    float batteryLevel();
    uint8_t batteryState();
    void measureWithAperture(uint8_t aperture);
    void calibrate();
    void enumerateFandecksWithHandler(FandecksHandler handler);
    void setFandeckStatus(uint8_t status, const std::optional<std::string>& fandeckName, ErrorHandler handler);

    // File transfer and the generic switch.
    void openFile(const std::string& name, uint8_t mode, ErrorHandler completion);
    void closeWithCompletion(ErrorHandler completion);
    void writeData(const Data& data, ErrorHandler completion);
    void readDataWithCompletion(DataHandler completion);
    void writeDataToFilename(const Data& data, const std::string& name, ErrorHandler completion);
    void readFromFilename(const std::string& name, DataHandler completion);
    void enabledGenericCommands(bool enabled, ErrorHandler completion);

    // Registry, guide names.
    static void load();
    static std::vector<std::shared_ptr<MVTintoraDevice>> devices();
    static std::optional<std::string> tintoraFandeckNameFromVeltoraFandeckName(const std::string& name);
    static std::optional<std::string> veltoraFandeckNameFromTintoraFandeckName(const std::string& name);

    // From the transport.
    void deviceHasDataAvailable(DCDevice&) override;
    // This and the two callbacks below all lead to the same teardown, which takes effect once
    // however many of them arrive.
    void deviceWillClose(DCDevice&) override;
    void deviceDidClose(DCDevice&) override;
    void deviceDidDisconnect(DCDevice&) override;

private:
    explicit MVTintoraDevice(std::shared_ptr<DCDevice> device) : device_(std::move(device)) {}

    void sendNextCommandInQueue();
    void actualSendCommand(const TintoraCommandPtr& command);
    void cmdTimeout(const TintoraCommandPtr& command);
    void parseResponse(const TintoraFrame& frame);
    void handleResponseData(const std::optional<Data>& data, const std::optional<Error>& error);
    void handleMessageData(const std::optional<Data>& data, uint16_t message);
    void tearDown();
    // For commands that will get no answer: cancels the time-out and fails the command unless it
    // has already ended.
    void finishUnfinished(const TintoraCommandPtr& command);
    void finishWith(const TintoraCommandPtr& command, const std::optional<Data>& data, const std::optional<Error>& error);
    void cancelTimeout(const TintoraCommandPtr& command);

    void deliverNewMeasurement(const TintoraEntryPtr& entry);
    void fetchMultiColorResult();
    void fetchNewestEntry(std::function<void(MVTintoraDevice&, const TintoraEntryPtr&)> then);
    void finishBTOffClose();

    void gatherInitialInfo(OpenHandler handler);
    void gatherStep(size_t index, OpenHandler handler);
    std::vector<std::string> syncInfoStrings();
    void writeMoreData(Data remaining, ErrorHandler completion);
    void readDataWithStartData(Data gathered, DataHandler completion);

    std::shared_ptr<DCDevice> device_;
    // Commands not yet written, oldest first; new ones join at the back.
    std::vector<TintoraCommandPtr> commandQueue_;
    // Commands that were written and not yet answered. These references keep a command alive until
    // its time-out, which holds it only weakly, can fire.
    std::vector<TintoraCommandPtr> commandHandlers_;
    // The command that the next answer will finish, whatever code that answer carries. Set just
    // before the write; null when no answer is expected.
    TintoraCommandPtr currentCommand_;
    bool isInCommand_ = false;
    bool isMeasuring_ = false;
    bool isCalibrating_ = false;
    bool measurementDataReady_ = false;
    // Set at the start of teardown; from then on new commands are refused and late answers
    // ignored.
    bool tornDown_ = false;
    EntryHandler measurementHandler_;
    // Weak, so a delegate that owns the device does not form a cycle with it.
    std::weak_ptr<MVTintoraDeviceDelegate> delegate_;

    std::optional<std::string> chipID_, serialNumber_, firmwareRevision_, bootloaderRevision_;
    uint32_t communicationSize_ = 0;
    bool interruptPipeActive_ = false;
};

}  // namespace mv
