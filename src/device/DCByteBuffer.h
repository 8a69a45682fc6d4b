#pragma once
// A growable byte buffer taken from the front: the transport's read and write buffers, and any
// buffer the frame reader cuts frames from. Taking from the front only moves a start index; the
// taken bytes are given back when an append finds them to be at least half of the storage, so
// any mix of appends and takes costs time in proportion to the bytes appended.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/foundation/Value.h"

namespace mv {

class DCByteBuffer {
public:
    size_t numberOfReadBytesAvailable() const { return bytes_.size() - start_; }
    bool empty() const { return numberOfReadBytesAvailable() == 0; }
    // The buffered bytes, valid until the next change.
    const uint8_t* data() const { return bytes_.data() + start_; }
    Data bytes() const { return Data(bytes_.begin() + long(start_), bytes_.end()); }

    void append(const uint8_t* bytes, size_t count) {
        compact();
        bytes_.insert(bytes_.end(), bytes, bytes + count);
    }
    void append(const Data& bytes) { append(bytes.data(), bytes.size()); }

    // Copies up to `count` bytes from the front; 0 for a null destination.
    size_t peek(uint8_t* destination, size_t count) const {
        if (destination == nullptr) return 0;
        count = std::min(count, numberOfReadBytesAvailable());
        std::copy_n(data(), count, destination);
        return count;
    }
    // As peek, and removes what was copied.
    size_t read(uint8_t* destination, size_t count) {
        count = peek(destination, count);
        consume(count);
        return count;
    }
    void consume(size_t count) {
        start_ += std::min(count, numberOfReadBytesAvailable());
        if (start_ == bytes_.size()) clear();
    }
    // Drops the bytes before the first `byte` at or after index `from`, or all of them when no
    // such byte follows; returns how many went.
    size_t discardUntil(uint8_t byte, size_t from) {
        const size_t available = numberOfReadBytesAvailable();
        if (from >= available) {
            consume(available);
            return available;
        }
        const void* found = std::memchr(data() + from, byte, available - from);
        const size_t count = found ? size_t(static_cast<const uint8_t*>(found) - data()) : available;
        consume(count);
        return count;
    }
    void clear() {
        bytes_.clear();
        start_ = 0;
    }

private:
    void compact() {
        if (start_ == 0 || start_ < bytes_.size() - start_) return;
        bytes_.erase(bytes_.begin(), bytes_.begin() + long(start_));
        start_ = 0;
    }

    Data bytes_;
    size_t start_ = 0;
};

}  // namespace mv
