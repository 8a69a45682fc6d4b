// Feeds arbitrary bytes to the frame reader in pieces of varying size, as reads of the serial
// port would deliver them, and parses every frame it cuts.
#include <algorithm>
#include <cstdlib>

#include "device/TintoraFrame.h"

namespace {

struct Buffer {
    mv::Data bytes;
    size_t numberOfReadBytesAvailable() const { return bytes.size(); }
    size_t peek(uint8_t* out, size_t n) const {
        n = std::min(n, bytes.size());
        std::copy_n(bytes.begin(), n, out);
        return n;
    }
    size_t read(uint8_t* out, size_t n) {
        n = peek(out, n);
        bytes.erase(bytes.begin(), bytes.begin() + long(n));
        return n;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = 1 + data[0] % 128;  // the link reads at most 128 bytes at a time
    Buffer buffer;
    size_t cut = 0;
    for (size_t at = 1; at < size; at += piece) {
        buffer.bytes.insert(buffer.bytes.end(), data + at, data + std::min(size, at + piece));
        mv::readTintoraFrames(
            buffer,
            [&](const mv::TintoraFrame& frame) {
                if (frame.body.size() > mv::kTintoraMaxFrameLength) std::abort();
                cut += frame.body.size() + mv::kTintoraHeaderSize;
                if (frame.preamble == mv::kTintoraMessagePreamble) (void)mv::parseTintoraCodedBody(frame);
                else (void)mv::parseTintoraResponse(frame);
            },
            [&](mv::TintoraCutStep) { ++cut; });
        // Whatever stays behind is less than one whole frame.
        if (buffer.bytes.size() >= mv::kTintoraHeaderSize + mv::kTintoraMaxFrameLength) std::abort();
    }
    if (cut + buffer.bytes.size() != size - 1) std::abort();
    return 0;
}
