/*
 * Ties an accessory, its session and two byte buffers together behind one object that reports to a
 * delegate. Objects are made through initWithAccessory() and must live in a shared_ptr, since the
 * streams and the accessory are given references to the device itself. Stream events come in
 * through streamHandleEvent(), and the deviceDid and deviceWill methods pass the outcome on to the
 * delegate.
 */
#pragma once
// One connected accessory as a byte pipe: one session on the accessory's first protocol, its
// streams on the main run loop, a write buffer pumped into the output stream and a read buffer
// that the command engine takes frames from.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/DCByteBuffer.h"
#include "platform/accessory/Accessory.h"
#include "platform/accessory/SerialStream.h"
#include "platform/foundation/Error.h"

namespace mv {

class AccessorySession;
class DCDevice;
class DCDeviceManager;

// The empty bodies let an implementer override only the notices it needs. Each passes the device
// by reference, so a receiver that wants to keep it must hold its own shared_ptr.
class DCDeviceDelegate {
public:
    virtual ~DCDeviceDelegate() = default;
    virtual void deviceDidOpen(DCDevice&) {}
    virtual void deviceWillClose(DCDevice&) {}
    virtual void deviceDidClose(DCDevice&) {}
    virtual void deviceHasDataAvailable(DCDevice&) {}
    virtual void deviceDidEncounterError(DCDevice&, const Error&) {}
    virtual void deviceDidDisconnect(DCDevice&) {}
};

class DCDevice final : public AccessoryDelegate,
                       public StreamDelegate,
                       public std::enable_shared_from_this<DCDevice> {
public:
    using OpenHandler = std::function<void(bool)>;

    static std::shared_ptr<DCDevice> initWithAccessory(std::shared_ptr<Accessory> accessory,
                                                       const std::shared_ptr<DCDeviceManager>& deviceManager);
    ~DCDevice() override;

    // This and the accessors below ask the accessory, not the session, so they also work before
    // opening and after closing.
    const std::string& name() const { return accessory_->name(); }
    const std::string& serialNumber() const { return accessory_->serialNumber(); }
    unsigned connectionID() const { return accessory_->connectionID(); }
    const std::string& manufacturer() const { return accessory_->manufacturer(); }
    const std::string& modelNumber() const { return accessory_->modelNumber(); }
    const std::string& firmwareRevision() const { return accessory_->firmwareRevision(); }
    const std::string& hardwareRevision() const { return accessory_->hardwareRevision(); }
    const std::vector<std::string>& supportedProtocols() const { return accessory_->protocolStrings(); }
    bool isConnected() const { return accessory_->isConnected(); }
    bool isOpen() const;
    // Counts bytes already taken from the port into the read buffer, not those still waiting in
    // the stream.
    size_t numberOfReadBytesAvailable() const { return readBuffer_.numberOfReadBytesAvailable(); }

    bool openWithHandler(OpenHandler handler);
    void close();
    void forceDisconnection();

    void write(const Data& data);
    void write(const uint8_t* bytes, size_t length);
    size_t peek(uint8_t* destination, size_t length) const { return readBuffer_.peek(destination, length); }
    size_t read(uint8_t* destination, size_t length) { return readBuffer_.read(destination, length); }
    std::optional<Data> read(size_t length);
    size_t discardUntil(uint8_t byte, size_t from) { return readBuffer_.discardUntil(byte, from); }
    // Returns the buffered bytes without removing them, as the method is const; a later read()
    // still finds them.
    Data readAll() const { return readBuffer_.bytes(); }

    const std::shared_ptr<Accessory>& accessory() const { return accessory_; }
    // Both stream getters return null while there is no session.
    std::shared_ptr<SerialInputStream> inputStream() const;
    std::shared_ptr<SerialOutputStream> outputStream() const;
    // Null once the manager has been destroyed or the connection has been killed off.
    std::shared_ptr<DCDeviceManager> deviceManager() const { return deviceManager_.lock(); }
    std::shared_ptr<DCDeviceDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<DCDeviceDelegate> delegate) { delegate_ = std::move(delegate); }
    const OpenHandler& openHandler() const { return openHandler_; }
    // Replaces the pending handler without calling the old one.
    void setOpenHandler(OpenHandler handler) { openHandler_ = std::move(handler); }

    // The accessory's own disconnect callback.
    void accessoryDidDisconnect(Accessory&) override;
    void streamHandleEvent(SerialStream& stream, StreamEvent event) override;

    // Notices to the delegate.
    void deviceDidOpen();
    void deviceWillClose();
    void deviceDidClose();
    void deviceHasDataAvailable();
    void deviceDidReceiveError(const Error& error);
    void deviceDidDisconnect();

private:
    // Private, so that a device cannot exist without the delegate wiring done by
    // initWithAccessory().
    explicit DCDevice(std::shared_ptr<Accessory> accessory) : accessory_(std::move(accessory)) {}
    void openPerform();
    void writeData();
    void readData();
    void killOff();
    // Clears the streams' delegates, closes them and takes them off the run loop.
    void closeStreams();

    std::shared_ptr<Accessory> accessory_;
    // Set as soon as opening starts and null after closing, so a non-null session does not yet
    // mean open streams.
    std::shared_ptr<AccessorySession> session_;
    DCByteBuffer readBuffer_;
    DCByteBuffer writeBuffer_;
    // Set the first time both streams are open and never cleared, not even by close().
    bool calledOpen_ = false;
    // True from the start of opening until deviceDidOpen(); meanwhile further calls to
    // openWithHandler() are refused.
    bool isOpening_ = false;
    // Weak because the manager owns its devices; a strong pointer back would keep both alive for
    // good.
    std::weak_ptr<DCDeviceManager> deviceManager_;
    std::weak_ptr<DCDeviceDelegate> delegate_;
    OpenHandler openHandler_;
};

}  // namespace mv
