// Settings, calibration, battery and the guides stored on the device.
#include <cstdlib>

#include "device/DCData.h"
#include "device/MVTintoraDevice.h"
#include "device/TintoraCodes.h"
#include "device/TintoraCompletions.h"
#include "device/TintoraDates.h"
#include "platform/foundation/Clock.h"

namespace mv {

namespace {

constexpr double kSyncTimeout = 10.0;
constexpr size_t kInfoTextCount = 6;
constexpr size_t kCalibrationDateLength = 14;
constexpr size_t kBatteryReplySize = 6;

// The leading number of a text, as a number reader of the platform takes it ("12ab" is 12).
int64_t leadingNumber(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// Reads the number in the last word, so "Total 1024" gives 1024. A last word that does not start
// with a number gives 0.
int64_t lastNumber(const std::string& text) {
    const size_t space = text.find_last_of(" \t\n\r");
    return leadingNumber(space == std::string::npos ? text : text.substr(space + 1));
}

}  // namespace

// Waits for the reply and joins four bytes, high byte first: 00 00 0E 10 is 3600. A failed or
// short read returns 0, which callers cannot tell from a real 0.
int32_t MVTintoraDevice::syncLongForCommand(uint16_t code) {
    const auto data = sendSynchronousCommand(code, std::nullopt, kSyncTimeout, nullptr);
    if (!data || data->size() < 4) return 0;
    // The bytes are widened to unsigned before shifting, so a set top bit does not overflow a
    // signed int; the final cast then restores the sign.
    return int32_t(uint32_t((*data)[0]) << 24 | uint32_t((*data)[1]) << 16 | uint32_t((*data)[2]) << 8 | (*data)[3]);
}

uint8_t MVTintoraDevice::syncByteForCommand(uint16_t code) {
    const auto data = sendSynchronousCommand(code, std::nullopt, kSyncTimeout, nullptr);
    return data && !data->empty() ? (*data)[0] : 0;
}

std::optional<Error> MVTintoraDevice::setSyncByte(uint8_t value, uint16_t code) {
    std::optional<Error> error;
    sendSynchronousCommand(code, Data{value}, kSyncTimeout, &error);
    return error;
}

// A failed read gives 0 and therefore counts as not calibrated.
bool MVTintoraDevice::isCalibrated() { return syncByteForCommand(kTintoraCommandCode_GET_CALIBRATION_STATE) == 1; }

Date MVTintoraDevice::calibrationExpirationDate() {
    const int32_t seconds = syncLongForCommand(kTintoraCommandCode_GET_TIME_TO_CALIB_EXPIRED);
    // The device reports the time left, not a date: 3600 means one hour from now, and a negative
    // value lies in the past. A failed read gives 0, so the result is the current time.
    return Date{Clock::current().now().secondsSinceReferenceDate + seconds};
}

// Returns exactly six texts or none. That is why callers may index up to 5 after checking only for
// empty. Each call asks the device again.
std::vector<std::string> MVTintoraDevice::syncInfoStrings() {
    auto texts = infoStringsFromGETINFOBuffer(
        sendSynchronousCommand(kTintoraCommandCode_GET_INFO, std::nullopt, kSyncTimeout, nullptr));
    if (texts.size() != kInfoTextCount) texts.clear();
    return texts;
}

std::optional<Date> MVTintoraDevice::calibrationDate() {
    const auto texts = syncInfoStrings();
    if (texts.empty() || texts[1].size() != kCalibrationDateLength) return std::nullopt;
    const std::string& t = texts[1];
    // The fourteen characters hold the year at 0, month at 4, day at 6, hour at 9 and minute at
    // 12. Characters 8 and 11 are separators and are not checked. Seconds are not in the text and
    // are set to 0.
    const auto field = [&](size_t at, size_t length) { return int(leadingNumber(t.substr(at, length))); };
    return utcDate(field(0, 4), field(4, 2), field(6, 2), field(9, 2), field(12, 2), 0);
}

std::optional<std::string> MVTintoraDevice::instrumentType() {
    const auto texts = syncInfoStrings();
    if (texts.empty()) return std::nullopt;
    return texts[2];
}

int64_t MVTintoraDevice::diskSpaceTotal() {
    const auto texts = syncInfoStrings();
    // A result of 0 also stands for a failed read, here and in the two methods below.
    return texts.empty() ? 0 : lastNumber(texts[3]);
}

int64_t MVTintoraDevice::diskSpaceUsed() {
    const auto texts = syncInfoStrings();
    return texts.empty() ? 0 : lastNumber(texts[4]);
}

int64_t MVTintoraDevice::diskSpaceFree() {
    const auto texts = syncInfoStrings();
    return texts.empty() ? 0 : lastNumber(texts[5]);
}

uint8_t MVTintoraDevice::deviceMode() { return syncByteForCommand(kTintoraCommandCode_GET_DEVICE_MODE); }
uint8_t MVTintoraDevice::aperture() { return syncByteForCommand(kTintoraCommandCode_GET_APERTURE); }
void MVTintoraDevice::setAperture(uint8_t aperture) { setSyncByte(aperture, kTintoraCommandCode_SET_APERTURE); }

std::optional<Date> MVTintoraDevice::deviceTime() {
    const auto data = sendSynchronousCommand(kTintoraCommandCode_GET_TIME, std::nullopt, kSyncTimeout, nullptr);
    // At least seven clock bytes are needed.
    if (!data || data->size() <= 6) return std::nullopt;
    return utcDateFromClockBytes(*data);
}

void MVTintoraDevice::setDeviceTime(Date date) {
    sendSynchronousCommand(kTintoraCommandCode_SET_TIME, localClockBytes(date), kSyncTimeout, nullptr);
}

float MVTintoraDevice::batteryLevel() {
    const auto data = sendSynchronousCommand(kTintoraCommandCode_GET_BATTERY_STATE, std::nullopt, kSyncTimeout, nullptr);
    if (!data || data->size() < kBatteryReplySize) return 0.0f;
    // The first byte is a percentage: 85 becomes 0.85.
    return float((*data)[0] / 100.0);
}

uint8_t MVTintoraDevice::batteryState() {
    const auto data = sendSynchronousCommand(kTintoraCommandCode_GET_BATTERY_STATE, std::nullopt, kSyncTimeout, nullptr);
    if (!data || data->size() < kBatteryReplySize) return 0;
    const uint8_t bits = (*data)[5];
    // When bit 0x02 is clear, bit 0x08 is set in the result: 0x01 becomes 0x09, while 0x03 stays
    // as it is. A valid reply therefore never yields 0, which is left to mean a failed read.
    return (bits & 0x02) ? bits : uint8_t(bits | 0x08);
}

// Sends the trigger without a completion, so neither success nor failure is reported to the
// caller.
void MVTintoraDevice::measureWithAperture(uint8_t aperture) {
    sendCommand(kTintoraCommandCode_TRIGGER_MEASUREMENT, Data{aperture}, nullptr);
}

void MVTintoraDevice::calibrate() {
    // A full calibration takes as long as it takes; its progress arrives as device messages.
    sendCommand(kTintoraCommandCode_FULL_INIT, std::nullopt, 0, nullptr);
}

void MVTintoraDevice::enumerateFandecksWithHandler(FandecksHandler handler) {
    sendCommand(kTintoraCommandCode_GET_FANDECKS,
                [handler](const TintoraCommandPtr&, const std::optional<Data>& data, const std::optional<Error>& error) {
                    if (!handler) return;
                    // A reply this short cannot hold a list. The handler gets nullopt together
                    // with the error, which may be empty when the command itself succeeded.
                    if (!data || data->size() <= 4) {
                        handler(std::nullopt, error);
                        return;
                    }
                    handler(MVTintoraDeviceFandeck::listFromData(*data), error);
                });
}

// The name is written before the status byte. An absent name is sent as an empty text, so the
// status byte still follows a string.
void MVTintoraDevice::setFandeckStatus(uint8_t status, const std::optional<std::string>& fandeckName,
                                       ErrorHandler handler) {
    DCData parameters = DCData::mutableWithSwap(true);
    parameters.writeUTF16LEString(fandeckName.value_or(""));
    parameters.writeByte(status);
    sendCommand(kTintoraCommandCode_SET_FANDECKS, parameters.data(), passError(std::move(handler)));
}

}  // namespace mv
