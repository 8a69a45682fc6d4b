// Opening a device: the transport's session, then the identity sequence, then the interrupt
// pipe; and the identity values it gathers.
#include <cstdio>

#include "device/DCData.h"
#include "device/MVTintoraDevice.h"
#include "device/MVTintoraLogging.h"
#include "device/TintoraCodes.h"

namespace mv {

namespace {

// All bytes but the last (the device's terminator) as ASCII.
std::string textWithoutLastByte(const Data& data) { return asciiText(data.data(), data.size() - 1); }

// One step of the identity sequence. The store function is given a text and a number as targets
// and writes the one that its reply holds.
struct GatherStep {
    uint16_t code;
    size_t minimumSize;  // 1: data present
    const char* failure;
    void (*store)(const Data& data, std::optional<std::string>& text, uint32_t& number);
};

// The order of the rows matters: gatherStep pairs the first four with the text members by index. A
// new text row needs a matching place in that array.
const GatherStep kGatherSteps[] = {
    {kTintoraCommandCode_GET_CHIP_ID, 8, "Failed to get chipID",
     [](const Data& d, std::optional<std::string>& text, uint32_t&) {
         // Six bytes make twelve hex digits, and the thirteenth place is for the terminator. The
         // minimum size of 8 covers the highest index used, 6.
         char hex[13];
         std::snprintf(hex, sizeof hex, "%.2X%.2X%.2X%.2X%.2X%.2X", d[1], d[2], d[3], d[4], d[5], d[6]);
         text = hex;
     }},
    {kTintoraCommandCode_GET_INFO, 4, "Failed to get info",
     [](const Data& d, std::optional<std::string>& text, uint32_t&) {
         // The first text is kept as the serial number. A reply without any text leaves the member
         // as it was and does not fail the step.
         const auto texts = MVTintoraDevice::infoStringsFromGETINFOBuffer(d);
         if (!texts.empty()) text = texts.front();
     }},
    {kTintoraCommandCode_GET_FW_INFO, 1, "Failed to get firmware info",
     [](const Data& d, std::optional<std::string>& text, uint32_t&) { text = textWithoutLastByte(d); }},
    {kTintoraCommandCode_GET_BL_INFO, 1, "Failed to get bootloader info",
     [](const Data& d, std::optional<std::string>& text, uint32_t&) { text = textWithoutLastByte(d); }},
    {kTintoraCommandCode_GET_COM_BUF_SIZE, 4, "Failed to get communication buffer size",
     [](const Data& d, std::optional<std::string>&, uint32_t& number) {
         // The high byte comes first: 00 00 02 00 is 512. writeMoreData derives its piece size
         // from this value.
         number = uint32_t(d[0]) << 24 | uint32_t(d[1]) << 16 | uint32_t(d[2]) << 8 | d[3];
     }},
};

}  // namespace

bool MVTintoraDevice::openWithHandler(OpenHandler handler) {
    tintoraLog("%s", "-[MVTintoraDevice openWithHandler:]");
    // The weak pointer keeps a pending open from prolonging the device's life. If the device is
    // gone when the transport answers, the handler is not called.
    return device_->openWithHandler([transport = device_, weak = weak_from_this(), handler](bool opened) {
        auto self = weak.lock();
        if (!self) return;
        if (opened) self->gatherInitialInfo(handler);
        else if (handler) handler(false);
    });
}

void MVTintoraDevice::gatherInitialInfo(OpenHandler handler) {
    tintoraLog("%s", "-[MVTintoraDevice _gatherInitialInfo:]");
    gatherStep(0, std::move(handler));
}

// Sends the command of one row and, from its completion, goes on to the next. Past the last row it
// activates the interrupt pipe, and only that result decides whether the open succeeded.
void MVTintoraDevice::gatherStep(size_t index, OpenHandler handler) {
    if (index == std::size(kGatherSteps)) {
        setInterruptPipeActive(true, [weak = weak_from_this(), handler](bool active) {
            // The handler hears the result before the delegate does. Since the device is locked
            // only afterwards, a handler that releases the last reference also prevents the
            // delegate call.
            if (handler) handler(active);
            auto device = weak.lock();
            if (active && device)
                if (auto d = device->delegate()) d->tintoraDeviceDidOpen(*device);
        });
        return;
    }
    // Each step is sent from the previous one's completion, which holds the device until its
    // command finishes.
    sendCommand(kGatherSteps[index].code, [self = shared_from_this(), handler, index](const TintoraCommandPtr&,
                                                                                     const std::optional<Data>& data,
                                                                                     const std::optional<Error>& error) {
        const GatherStep& step = kGatherSteps[index];
        // The size test protects the store functions, which index the data unchecked;
        // textWithoutLastByte would underflow on empty data. A failure ends the sequence, but
        // values stored by earlier steps stay.
        if (error || !data || data->size() < step.minimumSize) {
            tintoraLog("%s", step.failure);
            if (handler) handler(false);
            return;
        }
        // Must list the members in the row order of kGatherSteps.
        std::optional<std::string>* texts[] = {&self->chipID_, &self->serialNumber_, &self->firmwareRevision_,
                                               &self->bootloaderRevision_};
        // The buffer size row, index 4, has no text member, so it gets this throwaway target.
        std::optional<std::string> unused;
        step.store(*data, index < std::size(texts) ? *texts[index] : unused, self->communicationSize_);
        self->gatherStep(index + 1, handler);
    });
}

void MVTintoraDevice::setInterruptPipeActive(bool active, std::function<void(bool)> completion) {
    sendCommand(kTintoraCommandCode_ACTIVATE_INTERRUPT_PIPE, Data{uint8_t(active ? 1 : 0)},
                [weak = weak_from_this(), active, completion](const TintoraCommandPtr&, const std::optional<Data>&,
                                                              const std::optional<Error>& error) {
                    // The flag changes only when the device has accepted the command. The
                    // completion runs in either case, even if the device object no longer exists.
                    if (auto self = weak.lock(); self && !error) self->interruptPipeActive_ = active;
                    if (completion) completion(!error);
                });
}

void MVTintoraDevice::close() {
    if (!isOpen()) return;
    tintoraLog("[MVTintoraDevice close]");
    device_->close();
}

bool MVTintoraDevice::isOpen() const { return device_ && device_->isOpen(); }

std::string MVTintoraDevice::name() const { return device_->name(); }
std::string MVTintoraDevice::manufacturer() const { return device_->manufacturer(); }
std::string MVTintoraDevice::modelNumber() const { return device_->modelNumber(); }
std::string MVTintoraDevice::hardwareRevision() const { return device_->hardwareRevision(); }

// While connected this is the value gathered during opening, which is empty until that step has
// run. Otherwise the transport's own value is used.
std::optional<std::string> MVTintoraDevice::serialNumber() const {
    return isConnected() ? serialNumber_ : std::optional<std::string>(device_->serialNumber());
}

std::optional<std::string> MVTintoraDevice::firmwareRevision() const {
    return isConnected() ? firmwareRevision_ : std::optional<std::string>(device_->firmwareRevision());
}

// Skips four leading bytes, then splits the rest at zero bytes. Four bytes followed by "AB", 0,
// "C", 0 give "AB" and "C". A last text without its zero is dropped.
std::vector<std::string> MVTintoraDevice::infoStringsFromGETINFOBuffer(const std::optional<Data>& data) {
    std::vector<std::string> texts;
    if (!data || data->size() <= 4) return texts;
    size_t start = 4;
    for (size_t i = 4; i < data->size(); ++i) {
        if ((*data)[i] != 0) continue;
        texts.push_back(asciiText(data->data() + start, i - start));
        // Two zeros in a row yield an empty text, so later texts keep their positions, on which
        // syncInfoStrings' callers rely.
        start = i + 1;
    }
    return texts;
}

}  // namespace mv
