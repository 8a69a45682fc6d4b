// The device's small file system, and the generic-command switch.
#include "device/DCData.h"
#include "device/MVTintoraDevice.h"
#include "device/TintoraCodes.h"
#include "device/TintoraCompletions.h"
#include "device/TintoraErrors.h"

namespace mv {

namespace {

constexpr uint8_t kReadMode = 1;
constexpr uint8_t kWriteMode = 2;
// Room a FILE_WRITE frame needs beside the piece: the frame's own fields.
constexpr int64_t kWriteOverhead = 8;
constexpr int16_t kGenericSwitchCode = 0x01CE;

}  // namespace

// The mode byte precedes the name. The read, write and close commands carry neither name nor
// handle, so only the order of calls ties them to this open; two transfers on one device must not
// be interleaved.
void MVTintoraDevice::openFile(const std::string& name, uint8_t mode, ErrorHandler completion) {
    DCData parameters = DCData::mutableWithSwap(true);
    parameters.writeByte(mode);
    parameters.writeASCIIString(name);
    sendCommand(kTintoraCommandCode_FILE_OPEN, parameters.data(), passError(std::move(completion)));
}

void MVTintoraDevice::closeWithCompletion(ErrorHandler completion) {
    sendCommand(kTintoraCommandCode_FILE_CLOSE, passError(std::move(completion)));
}

void MVTintoraDevice::writeData(const Data& data, ErrorHandler completion) { writeMoreData(data, std::move(completion)); }

// Sends one piece, waits for its completion, then calls itself with the rest. The data is held by
// value, so the caller's buffer may go away while the transfer runs. Empty input completes at once
// without sending a command.
void MVTintoraDevice::writeMoreData(Data remaining, ErrorHandler completion) {
    if (remaining.empty()) {
        if (completion) completion(std::nullopt);
        return;
    }
    // With a buffer of 64 a piece holds 56 bytes, so 130 bytes go out as 56, 56 and 18.
    const int64_t pieceSize = int64_t(communicationBufferSize()) - kWriteOverhead;
    // A buffer size of 8 or less, including one not yet known and still 0, leaves no room for a
    // piece, and everything is sent in one command. Without this case a size of exactly 8 would
    // give pieces of length 0 and the transfer would never advance.
    const size_t length = pieceSize <= 0 ? remaining.size() : std::min(remaining.size(), size_t(pieceSize));
    DCData parameters = DCData::mutableWithSwap(true);
    // The length goes ahead of the bytes it counts.
    parameters.writeLong(int32_t(length));
    parameters.writeData(Data(remaining.begin(), remaining.begin() + long(length)));
    sendCommand(kTintoraCommandCode_FILE_WRITE, parameters.data(),
                [self = shared_from_this(), remaining = std::move(remaining), length, completion](
                    const TintoraCommandPtr&, const std::optional<Data>&, const std::optional<Error>& error) mutable {
                    if (error) {
                        if (completion) completion(error);
                        return;
                    }
                    // The piece is dropped only once the device has accepted it. The lambda is
                    // mutable so that it can shorten its own copy and move it on.
                    remaining.erase(remaining.begin(), remaining.begin() + long(length));
                    self->writeMoreData(std::move(remaining), std::move(completion));
                });
}

void MVTintoraDevice::readDataWithCompletion(DataHandler completion) { readDataWithStartData({}, std::move(completion)); }

// Repeats FILE_READ and appends each piece until the device sends one of length zero, which marks
// the end. Replies of 100, 40 and 0 bytes give a result of 140.
void MVTintoraDevice::readDataWithStartData(Data gathered, DataHandler completion) {
    sendCommand(kTintoraCommandCode_FILE_READ,
                [self = shared_from_this(), gathered = std::move(gathered), completion](
                    const TintoraCommandPtr&, const std::optional<Data>& data, const std::optional<Error>& error) mutable {
                    if (error) {
                        if (completion) completion(std::nullopt, error);
                        return;
                    }
                    DCData reply(data.value_or(Data{}), true);
                    // A reply starts with a four-byte length. Reading it as unsigned keeps a large
                    // value from turning negative.
                    const auto announced = reply.canReadSize(4) ? std::optional<uint32_t>(uint32_t(reply.readLong()))
                                                                : std::nullopt;
                    const auto piece = announced ? reply.readDataOfSize(*announced) : std::nullopt;
                    // Reached when the length field is incomplete or the announced bytes cannot be
                    // read. The pieces gathered so far are not delivered, so a caller cannot take
                    // a partial file for a whole one.
                    if (!piece) {
                        if (completion) completion(std::nullopt, tintoraError(kTintoraResultCode_NOT_ALL_READ, false));
                        return;
                    }
                    if (piece->empty()) {
                        if (completion) completion(gathered, std::nullopt);
                        return;
                    }
                    gathered.insert(gathered.end(), piece->begin(), piece->end());
                    self->readDataWithStartData(std::move(gathered), std::move(completion));
                });
}

// Runs open, write and close strictly one after the other, each started from the completion of the
// one before. After a full write the caller gets the result of the close, so success means that
// all three steps worked.
void MVTintoraDevice::writeDataToFilename(const Data& data, const std::string& name, ErrorHandler completion) {
    openFile(name, kWriteMode, [self = shared_from_this(), data, completion](const std::optional<Error>& error) {
        if (error) {
            if (completion) completion(error);
            return;
        }
        self->writeData(data, [self, completion](const std::optional<Error>& error) {
            if (error) {
                if (completion) completion(error);
                return;
            }
            self->closeWithCompletion(completion);
        });
    });
}

void MVTintoraDevice::readFromFilename(const std::string& name, DataHandler completion) {
    openFile(name, kReadMode, [self = shared_from_this(), completion](const std::optional<Error>& error) {
        if (error) {
            if (completion) completion(std::nullopt, error);
            return;
        }
        self->readDataWithCompletion([self, completion](const std::optional<Data>& data, const std::optional<Error>& error) {
            if (error) {
                if (completion) completion(std::nullopt, error);
                return;
            }
            // The data is complete at this point and is handed over even when the close fails, so
            // the caller may receive both data and an error.
            self->closeWithCompletion([data, completion](const std::optional<Error>& closeError) {
                if (completion) completion(data, closeError);
            });
        });
    });
}

// The parameters have a fixed layout: the switch code, four longs of which the first is the on/off
// value, two floats and a string. The ones not needed are still written, as zeros and an empty
// text, to keep that layout.
void MVTintoraDevice::enabledGenericCommands(bool enabled, ErrorHandler completion) {
    DCData parameters = DCData::mutableWithSwap(true);
    parameters.writeShort(kGenericSwitchCode);
    parameters.writeLong(enabled ? 1 : 0);
    for (int i = 0; i < 3; ++i) parameters.writeLong(0);
    parameters.writeFloat(0.0f);
    parameters.writeFloat(0.0f);
    parameters.writeASCIIString("");
    sendCommand(kTintoraCommandCode_GENERIC, parameters.data(), passError(std::move(completion)));
}

}  // namespace mv
