#pragma once
// The device protocol's frames: a 6-byte header (preamble, big-endian body length) and a body.
// Commands and responses carry the preamble 55 AA, device messages 55 BB.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/foundation/Value.h"

namespace mv {

inline constexpr uint16_t kTintoraCommandPreamble = 0x55AA;
inline constexpr uint16_t kTintoraMessagePreamble = 0x55BB;
// Where a frame may begin: both preambles start with this byte.
inline constexpr uint8_t kTintoraPreambleFirstByte = 0x55;
static_assert(kTintoraCommandPreamble >> 8 == kTintoraPreambleFirstByte &&
              kTintoraMessagePreamble >> 8 == kTintoraPreambleFirstByte);
inline constexpr size_t kTintoraHeaderSize = 6;
// No reply of the device comes near this; a larger length is corruption, and waiting for it
// would stall the link and let the read buffer grow without end.
inline constexpr uint32_t kTintoraMaxFrameLength = 0x10000;

struct TintoraFrame {
    uint16_t preamble = 0;
    Data body;  // the bytes after the header
};

// A frame's code and what follows it: a command's parameters, a message's data.
struct TintoraCodedBody {
    uint16_t code = 0;
    std::optional<Data> rest;  // absent when nothing follows the code
};

struct TintoraResponse {
    uint16_t commandCode = 0;
    uint16_t resultCode = 0;
    std::optional<Data> data;  // absent when the length is 4
};

// What the bytes at the start of a receive buffer hold.
enum class TintoraCutStep { NeedMoreBytes, BadPreamble, LengthTooLarge, Frame };
struct TintoraCut {
    TintoraCutStep step = TintoraCutStep::NeedMoreBytes;
    size_t frameSize = 0;  // header and body, for a whole frame
};

// `head` holds the first min(available, 6) bytes of the buffer.
TintoraCut cutTintoraFrame(const uint8_t* head, size_t available);
TintoraFrame decodeTintoraFrame(const Data& bytes);

// Nothing when the body is shorter than its kind needs (2 for code-led bodies, 4 for responses).
std::optional<TintoraCodedBody> parseTintoraCodedBody(const TintoraFrame& frame);
std::optional<TintoraResponse> parseTintoraResponse(const TintoraFrame& frame);

Data tintoraCommandFrame(uint16_t code, const Data& parameters);
Data tintoraResponseFrame(uint16_t commandCode, uint16_t resultCode, const Data& data);
Data tintoraMessageFrame(uint16_t messageCode, const Data& data);

// Cuts whole frames off the front of `source` (anything with numberOfReadBytesAvailable, peek,
// read and discardUntil) and hands each to `onFrame`. Bytes that cannot begin a frame are
// dropped in one step up to the next byte that can (the preamble's first), and `onSkip` hears
// why and how many went. Each frame leaves the buffer before `onFrame` runs, so a handler that
// reads frames itself (a nested run loop) sees a consistent buffer.
template <typename Source, typename OnFrame, typename OnSkip>
void readTintoraFrames(Source& source, OnFrame&& onFrame, OnSkip&& onSkip) {
    while (source.numberOfReadBytesAvailable() > 0) {
        uint8_t head[kTintoraHeaderSize];
        const size_t available = source.numberOfReadBytesAvailable();
        source.peek(head, kTintoraHeaderSize);
        const TintoraCut cut = cutTintoraFrame(head, available);
        if (cut.step == TintoraCutStep::NeedMoreBytes) return;
        if (cut.step != TintoraCutStep::Frame) {
            onSkip(cut.step, source.discardUntil(kTintoraPreambleFirstByte, 1));
            continue;
        }
        Data bytes(cut.frameSize);
        source.read(bytes.data(), bytes.size());
        onFrame(decodeTintoraFrame(bytes));
    }
}

}  // namespace mv
