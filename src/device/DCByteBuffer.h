#pragma once
// A growable byte buffer taken from the front: the transport's read and write buffers, and any
// buffer the frame reader cuts frames from.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/foundation/Value.h"

namespace mv {

class DCByteBuffer {
public:
    size_t numberOfReadBytesAvailable() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    const Data& bytes() const { return bytes_; }

    void append(const uint8_t* bytes, size_t count) { bytes_.insert(bytes_.end(), bytes, bytes + count); }
    void append(const Data& bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }

    // Copies up to `count` bytes from the front; 0 for a null destination.
    size_t peek(uint8_t* destination, size_t count) const {
        if (destination == nullptr) return 0;
        count = std::min(count, bytes_.size());
        std::copy_n(bytes_.begin(), count, destination);
        return count;
    }
    // As peek, and removes what was copied.
    size_t read(uint8_t* destination, size_t count) {
        count = peek(destination, count);
        consume(count);
        return count;
    }
    void consume(size_t count) { bytes_.erase(bytes_.begin(), bytes_.begin() + long(std::min(count, bytes_.size()))); }
    void clear() { bytes_.clear(); }

private:
    Data bytes_;
};

}  // namespace mv
