/*
 * Runs an accessory's session as two buffered streams driven by run loop events. Opening creates
 * the session and starts both streams; once both are open, the open handler and then the delegate
 * are told. Incoming bytes gather in readBuffer_ and are announced to the delegate, while outgoing
 * bytes wait in writeBuffer_ until the output stream takes them. A session ends either through
 * close(), which tells the delegate and empties the buffers, or through killOff(), which does
 * neither.
 */
#include "device/DCDevice.h"

#include <algorithm>
#include <csignal>
#include <sstream>
#include <utility>

#include "device/MVTintoraLogging.h"
#include "device/TintoraFrame.h"
#include "platform/accessory/AccessorySession.h"

namespace mv {

namespace {

// One read of the port: large enough that a flooded port costs few calls.
constexpr size_t kReadPieceSize = 4096;
// The longest legal frame and a little more: the frame reader always leaves less than one frame
// behind, so this is room for the rest of a frame begun, and the most one pass takes from the
// port before the run loop turns again (a flood cannot hold up timers and other sources).
constexpr size_t kReadBufferLimit = kTintoraHeaderSize + kTintoraMaxFrameLength + kReadPieceSize;

// Callers pass the result's c_str() straight to the log; the temporary string lives until that
// whole call has finished.
std::string describe(const std::optional<Error>& error) {
    if (!error) return "(null)";
    std::ostringstream out;
    out << *error;
    return out.str();
}

}  // namespace

// The device must already belong to a shared_ptr when it is set as the accessory's delegate, so
// that wiring is done here and not in the constructor. Ignoring SIGPIPE applies to the whole
// process.
std::shared_ptr<DCDevice> DCDevice::initWithAccessory(std::shared_ptr<Accessory> accessory,
                                                      const std::shared_ptr<DCDeviceManager>& deviceManager) {
    tintoraLog("%s - %d", "-[DCDevice initWithAccessory:deviceManager:]", accessory->connectionID());
    std::shared_ptr<DCDevice> device(new DCDevice(std::move(accessory)));
    device->accessory_->setDelegate(device);
    device->deviceManager_ = deviceManager;
    // A write to a port whose far end is gone must fail, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    return device;
}

// Calls closeStreams() and not close(), because close() needs shared_from_this(), which throws
// once the last owner is gone. The delegate gets no closing notices on this path.
DCDevice::~DCDevice() {
    tintoraLog("[DCDevice dealloc] - %d", connectionID());
    closeStreams();
}

// A session alone is not enough: while the streams are still opening this is false.
bool DCDevice::isOpen() const {
    return session_ && session_->inputStream()->streamStatus() == StreamStatus::Open &&
           session_->outputStream()->streamStatus() == StreamStatus::Open;
}

std::shared_ptr<SerialInputStream> DCDevice::inputStream() const { return session_ ? session_->inputStream() : nullptr; }
std::shared_ptr<SerialOutputStream> DCDevice::outputStream() const { return session_ ? session_->outputStream() : nullptr; }

// A true result means that a session exists or was started, not that the streams are open yet. A
// call during an opening returns false without running its handler; a missing protocol or session
// runs the handler with false.
bool DCDevice::openWithHandler(OpenHandler handler) {
    tintoraLog("%s - %d", "-[DCDevice openWithHandler:]", connectionID());
    if (isOpening_) {
        tintoraLog("%s - device is currently opening", "-[DCDevice openWithHandler:]");
        return false;
    }
    if (session_) {
        if (handler) handler(true);
        return true;
    }
    const auto& protocols = supportedProtocols();
    session_ = protocols.empty() ? nullptr : AccessorySession::create(accessory_, protocols.front());
    if (!session_) {
        if (handler) handler(false);
        return false;
    }
    // Both are set before any stream is opened, so an open event finds them in place however early
    // it comes.
    isOpening_ = true;
    openHandler_ = std::move(handler);
    const std::shared_ptr<SerialStream> streams[] = {session_->inputStream(), session_->outputStream()};
    for (const auto& stream : streams) {
        // Delegate and run loop come before open(), so that the open event has a receiver.
        stream->setDelegate(weak_from_this());
        stream->scheduleInRunLoop();
        stream->open();
    }
    return true;
}

void DCDevice::streamHandleEvent(SerialStream&, StreamEvent event) {
    tintoraLog("%s - %d", "-[DCDevice stream:handleEvent:]", int(event));
    // A handler or delegate called below may release the last outside reference to this device;
    // this one holds it until the event is done.
    auto keepAlive = shared_from_this();
    switch (event) {
    case StreamEvent::OpenCompleted:
        // Each stream reports its own opening. After the first report the other may still be
        // opening, so isOpen() holds back openPerform() until both are ready.
        if (isOpen()) openPerform();
        break;
    case StreamEvent::HasBytesAvailable:
        readData();
        break;
    case StreamEvent::HasSpaceAvailable:
        writeData();
        break;
    case StreamEvent::ErrorOccurred: {
        const auto input = inputStream();
        const auto output = outputStream();
        // The input stream's error wins over the output stream's. With neither, the delegate
        // receives a default Error.
        const std::optional<Error> error =
            input && input->streamError() ? input->streamError() : output ? output->streamError() : std::nullopt;
        tintoraLog("DCDevice NSStreamEventErrorOccurred %s", describe(error).c_str());
        deviceDidReceiveError(error.value_or(Error()));
        break;
    }
    case StreamEvent::EndEncountered:
        tintoraLog("DCDevice NSStreamEventEndEncountered");
        break;
    case StreamEvent::None:
        tintoraLog("DCDevice NSStreamEventNone");
        break;
    }
}

void DCDevice::openPerform() {
    // Runs once in the life of the device, however often it is opened.
    if (calledOpen_) return;
    calledOpen_ = true;
    tintoraLog("[DCDevice _openPerform:] - %d", connectionID());
    deviceDidOpen();
}

void DCDevice::write(const Data& data) { write(data.data(), data.size()); }

// The bytes are queued behind those already waiting and sent as far as the port allows; the rest
// goes out on later HasSpaceAvailable events.
void DCDevice::write(const uint8_t* bytes, size_t length) {
    writeBuffer_.append(bytes, length);
    writeData();
}

// All or nothing: with fewer bytes than asked for, the buffer is left untouched.
std::optional<Data> DCDevice::read(size_t length) {
    if (readBuffer_.numberOfReadBytesAvailable() < length) return std::nullopt;
    Data out(length);
    readBuffer_.read(out.data(), length);
    return out;
}

// Sends until the buffer is empty or the stream takes no more. The local shared_ptr keeps the
// stream alive even when forceDisconnection() drops the session inside the loop.
void DCDevice::writeData() {
    const auto output = outputStream();
    tintoraLog("[DCDevice _writeData] output status: %d, err: %s", output ? int(output->streamStatus()) : 0,
               describe(output ? output->streamError() : std::nullopt).c_str());
    while (output && output->hasSpaceAvailable()) {
        if (writeBuffer_.empty()) break;
        if (output->streamStatus() != StreamStatus::Open) {
            tintoraLog("Stream is not open");
            break;
        }
        const long written = output->write(writeBuffer_.data(), writeBuffer_.numberOfReadBytesAvailable());
        if (written == 0) break;
        if (written < 0) {
            tintoraLog("_writeData error: %s", describe(output->streamError()).c_str());
            forceDisconnection();
            break;
        }
        // Only what the stream accepted is removed: if it takes 60 of 100 bytes, the other 40 stay
        // first in line.
        writeBuffer_.consume(size_t(written));
    }
}

// When the buffer stands exactly at the limit on entry, the oldest 4096 bytes are dropped, which
// leaves room for one full piece. The loop then caps each read at the space left, so the buffer
// never passes the limit here.
void DCDevice::readData() {
    const auto input = inputStream();
    tintoraLog("[DCDevice _readData] - input status: %d, err: %s", input ? int(input->streamStatus()) : 0,
               describe(input ? input->streamError() : std::nullopt).c_str());
    // A reader that leaves what it is given (none cuts frames) loses the oldest bytes, not memory.
    if (readBuffer_.numberOfReadBytesAvailable() >= kReadBufferLimit)
        readBuffer_.consume(readBuffer_.numberOfReadBytesAvailable() - kReadBufferLimit + kReadPieceSize);
    bool appended = false;
    while (input && readBuffer_.numberOfReadBytesAvailable() < kReadBufferLimit && input->hasBytesAvailable()) {
        uint8_t piece[kReadPieceSize];
        const long count =
            input->read(piece, std::min(sizeof piece, kReadBufferLimit - readBuffer_.numberOfReadBytesAvailable()));
        if (count < 0) {
            tintoraLog("_readData error: %s", describe(input->streamError()).c_str());
            forceDisconnection();
            break;
        }
        if (count == 0) break;
        readBuffer_.append(piece, size_t(count));
        appended = true;
    }
    // One notice covers all pieces of the pass. It is also sent when a later read failed, so bytes
    // received before the failure still reach the delegate.
    if (appended) deviceHasDataAvailable();
}

// The delegate hears of the closing while the session is still there, and of the close once the
// session and both buffers are gone. Without a session nothing happens, so a repeated close sends
// no second pair of notices.
void DCDevice::close() {
    if (!session_) return;
    tintoraLog("[DCDevice close] - %d", connectionID());
    auto keepAlive = shared_from_this();
    deviceWillClose();
    closeStreams();
    session_ = nullptr;
    readBuffer_.clear();
    writeBuffer_.clear();
    deviceDidClose();
}

void DCDevice::closeStreams() {
    if (!session_) return;
    const std::shared_ptr<SerialStream> streams[] = {session_->inputStream(), session_->outputStream()};
    for (const auto& stream : streams) {
        // Detached first, so that closing the stream sends no event back into this device.
        stream->setDelegate({});
        stream->close();
        stream->removeFromRunLoop();
    }
}

void DCDevice::forceDisconnection() {
    tintoraLog("[DCDevice forceDisconnection] - %d", connectionID());
    killOff();
}

void DCDevice::accessoryDidDisconnect(Accessory&) {
    tintoraLog("[DCDevice accessoryDidDisconnect:] - %d", connectionID());
    killOff();
}

// Unlike close(), this sends the delegate nothing and leaves the buffers as they are, so bytes
// already received can still be read. The link to the manager goes as well, and deviceManager()
// returns null afterwards.
void DCDevice::killOff() {
    tintoraLog("%s", "-[DCDevice _killOff]");
    closeStreams();
    session_ = nullptr;
    deviceManager_.reset();
}

void DCDevice::deviceDidOpen() {
    tintoraLog("[DCDevice deviceDidOpen] - %d", connectionID());
    isOpening_ = false;
    // The handler is moved out before it runs, so it is called at most once, and a new one set
    // from inside it is not overwritten. isOpening_ is already false by then.
    if (OpenHandler handler = std::exchange(openHandler_, nullptr)) handler(isOpen());
    if (auto d = delegate()) d->deviceDidOpen(*this);
}

void DCDevice::deviceWillClose() {
    tintoraLog("[DCDevice deviceWillClose] - %d", connectionID());
    if (auto d = delegate()) d->deviceWillClose(*this);
}

void DCDevice::deviceDidClose() {
    tintoraLog("[DCDevice deviceDidClose] - %d", connectionID());
    if (auto d = delegate()) d->deviceDidClose(*this);
}

void DCDevice::deviceHasDataAvailable() {
    tintoraLog("%s", "-[DCDevice deviceHasDataAvailable]");
    if (auto d = delegate()) d->deviceHasDataAvailable(*this);
}

void DCDevice::deviceDidReceiveError(const Error& error) {
    tintoraLog("[DCDevice deviceDidReceiveError:] - %d", connectionID());
    if (auto d = delegate()) d->deviceDidEncounterError(*this, error);
}

void DCDevice::deviceDidDisconnect() {
    tintoraLog("[DCDevice deviceDidDisconnect] - %d", connectionID());
    if (auto d = delegate()) d->deviceDidDisconnect(*this);
}

}  // namespace mv
