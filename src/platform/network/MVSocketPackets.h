#pragma once
// The queued work of an MVSocket: reads (to a length, to a terminator, or whatever is available)
// and writes, each with a caller's tag and time-out.

#include <cstddef>
#include <optional>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Value.h"

namespace mv {

struct AsyncReadPacket {
    Data buffer;
    size_t bytesDone = 0;
    TimeInterval timeout = -1;  // negative: none
    long maxLength = -1;        // negative: none
    long tag = 0;
    std::optional<Data> term;   // set for a read to a terminator
    bool readAllAvailableData = false;
};

struct AsyncWritePacket {
    Data buffer;
    size_t bytesDone = 0;
    long tag = 0;
    TimeInterval timeout = -1;
};

}  // namespace mv
