// Feeds arbitrary byte streams to the frame reader in pieces of varying size, as reads of the
// serial port would deliver them, and parses every frame it cuts, and every reply body with each
// of the link's reply parsers. Streams run up to 1 MB, as a flood on the port would: an input
// may ask for its bytes to be repeated.
#include <algorithm>
#include <cstdlib>

#include "device/DCByteBuffer.h"
#include "device/MVTintoraDevice.h"
#include "device/TintoraFrame.h"

namespace {

constexpr size_t kLongestStream = size_t(1) << 20;

// The first byte picks the piece size: up to 128 bytes (one read of the port), or large pieces
// of up to 64 KiB (what one pass of the link takes from a flooded port).
size_t pieceSize(uint8_t selector) { return selector < 0x80 ? 1 + size_t(selector) : size_t(selector - 0x7F) * 512; }

// The second byte picks how often the rest is repeated: once, or 16 times and more, doubling.
size_t repeats(uint8_t selector, size_t length) {
    if (selector < 0xF0 || length == 0) return 1;
    return std::max<size_t>(1, std::min(size_t(1) << (selector - 0xEC), kLongestStream / length));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The stream is the input after the two selectors, repeated; it is fed without being built.
    const uint8_t* body = data + 2;
    const size_t bodySize = size - 2;
    const size_t streamSize = bodySize * repeats(data[1], bodySize);
    // A long stream comes in no more than 4096 pieces, which keeps each run short.
    const size_t piece = std::max(pieceSize(data[0]), streamSize / 4096);
    mv::Data scratch(piece);

    mv::DCByteBuffer buffer;
    size_t cut = 0;
    for (size_t at = 0; at < streamSize; at += piece) {
        const size_t count = std::min(streamSize, at + piece) - at;
        for (size_t i = 0; i < count;) {
            const size_t from = (at + i) % bodySize, n = std::min(count - i, bodySize - from);
            std::copy_n(body + from, n, scratch.data() + i);
            i += n;
        }
        buffer.append(scratch.data(), count);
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
            [&](mv::TintoraCutStep, size_t count) {
                if (count == 0) std::abort();  // a skip that drops nothing would never end
                cut += count;
            });
        // Whatever stays behind is less than one whole frame: a part of a header, or a frame's
        // beginning.
        const size_t left = buffer.numberOfReadBytesAvailable();
        if (left >= mv::kTintoraHeaderSize + mv::kTintoraMaxFrameLength) std::abort();
        if (left >= mv::kTintoraHeaderSize && buffer.data()[0] != mv::kTintoraPreambleFirstByte) std::abort();
    }
    if (cut + buffer.numberOfReadBytesAvailable() != streamSize) std::abort();
    return 0;
}
