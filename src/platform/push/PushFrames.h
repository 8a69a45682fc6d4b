#pragma once
// The push channel's wire, both ways: each message is a 4-byte big-endian length followed by
// that many bytes of one JSON object. A payload is decoded into the platform's dictionary.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace mv {

inline constexpr const char* kPushChannelErrorDomain = "MVPushChannelErrorDomain";
enum PushChannelError : int64_t {
    kPushFrameTooLarge = 1,     // a frame over kMaxPushFrameLength (skipped whole)
    kPushPayloadNotJSON = 2,    // not JSON, or JSON whose top level is no object
    kPushChannelUnavailable = 3,  // no push service to register with
    kPushPayloadFileTooLarge = 4,  // a payload file over kMaxPushPayloadFileSize
    kPushRegistrationUnanswered = 5,  // no token in time, or the connection closed before one came
};
// Far above any payload the service sends (a few KiB), small enough to hold in memory.
inline constexpr size_t kMaxPushFrameLength = 64 * 1024;

Data encodePushFrame(std::string_view body);

// Splits a byte stream into frame bodies. A frame over the limit is skipped as its bytes arrive,
// never held, and reported once; the frames after it are read as usual.
class PushFrameReader {
public:
    struct Frame {
        std::string body;
        std::optional<Error> error;  // set for a skipped frame; body is then empty
    };
    void append(std::span<const uint8_t> bytes);
    // The next whole frame, or nothing until more bytes arrive.
    std::optional<Frame> next();
    size_t bufferedByteCount() const { return buffer_.size(); }

private:
    std::vector<uint8_t> buffer_;
    size_t skipping_ = 0;
    bool reportSkip_ = false;
};

// A JSON object as a dictionary: null stays null, whole numbers in the 64-bit range become
// integers, others reals. Anything else (not JSON, a top level that is no object) is an error.
std::optional<Value::Dictionary> decodePushPayload(std::string_view json, Error* error = nullptr);
// A payload given in a file (at launch): read only up to this size, refused past it.
inline constexpr size_t kMaxPushPayloadFileSize = 1024 * 1024;
std::optional<Value::Dictionary> readPushPayloadFile(const std::filesystem::path& file, Error* error = nullptr);
// The dictionary as compact JSON; data and dates, which JSON lacks, as base64 and text.
std::string encodePushPayload(const Value::Dictionary& payload);

}  // namespace mv
