// Feeds arbitrary bytes to the frame reader in pieces of varying size, as reads of the serial
// port would deliver them, and parses every frame it cuts, and every reply body with each of the
// link's reply parsers.
#include <algorithm>
#include <cstdlib>

#include "device/DCByteBuffer.h"
#include "device/MVTintoraDevice.h"
#include "device/TintoraFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the piece size; empty input is no bytes read at all.
    const size_t piece = size > 0 ? 1 + data[0] % 128 : 1;  // the link reads at most 128 bytes at a time
    mv::DCByteBuffer buffer;
    size_t cut = 0;
    for (size_t at = 1; at < size; at += piece) {
        buffer.append(data + at, std::min(size, at + piece) - at);
        mv::readTintoraFrames(
            buffer,
            [&](const mv::TintoraFrame& frame) {
                if (frame.body.size() > mv::kTintoraMaxFrameLength) std::abort();
                cut += frame.body.size() + mv::kTintoraHeaderSize;
                if (frame.preamble == mv::kTintoraMessagePreamble) {
                    (void)mv::parseTintoraCodedBody(frame);
                } else if (const auto response = mv::parseTintoraResponse(frame)) {
                    (void)mv::MVTintoraDeviceEntry::entryFromData(response->data);
                    (void)mv::MVTintoraDeviceEntry::multiColorResultFromData(response->data);
                    (void)mv::MVTintoraDevice::infoStringsFromGETINFOBuffer(response->data);
                    if (response->data) (void)mv::MVTintoraDeviceFandeck::listFromData(*response->data);
                }
            },
            [&](mv::TintoraCutStep) { ++cut; });
        // Whatever stays behind is less than one whole frame.
        if (buffer.numberOfReadBytesAvailable() >= mv::kTintoraHeaderSize + mv::kTintoraMaxFrameLength) std::abort();
    }
    if (cut + buffer.numberOfReadBytesAvailable() != (size > 0 ? size - 1 : 0)) std::abort();
    return 0;
}
