/*
 * Serves small reads and skips from a buffer that fill() reloads, each load beginning where the
 * previous one ended. Skipping past the buffered bytes only moves the position, and the device
 * itself is moved at the next load. Running out sets ended_, after which fill() refuses to load
 * again, though bytes still buffered can be read.
 */
#include "platform/graphics/DeviceBytes.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace mv {

DeviceBytes::DeviceBytes(QIODevice& device)
    : device_(device), kept_(device.pos()), size_(uint64_t(std::max<qint64>(device.size(), 0))) {
    ended_ = !device_.seek(0);
}

DeviceBytes::~DeviceBytes() { device_.seek(kept_); }

bool DeviceBytes::fill() {
    if (ended_) return false;
    start_ += filled_;
    at_ = filled_ = 0;
    // The device is moved only when a skip, or someone else's use of it, left it elsewhere;
    // consecutive loads need no seek.
    if (uint64_t(device_.pos()) != start_ && !device_.seek(qint64(std::min(start_, size_)))) return false;
    const qint64 got = device_.read(reinterpret_cast<char*>(buffer_), sizeof buffer_);
    filled_ = got > 0 ? size_t(got) : 0;
    return filled_ > 0;
}

bool DeviceBytes::read(void* into, size_t count) {
    auto* out = static_cast<uint8_t*>(into);
    while (count > 0) {
        if (at_ == filled_ && !fill()) {
            ended_ = true;
            return false;
        }
        const size_t part = std::min(count, filled_ - at_);
        std::memcpy(out, buffer_ + at_, part);
        out += part;
        at_ += part;
        count -= part;
    }
    return true;
}

bool DeviceBytes::skip(uint64_t count) {
    if (count <= filled_ - at_) {
        at_ += size_t(count);
        return true;
    }
    const uint64_t target = position() + count;
    if (target > size_) {
        ended_ = true;
        return false;
    }
    // With the buffer emptied, the next fill() adds nothing to start_: skipping 20000 bytes from
    // position 100 leaves it at 20100, where that load seeks.
    start_ = target;
    at_ = filled_ = 0;
    return true;
}

bool DeviceBytes::skipTo(uint8_t byte) {
    for (;;) {
        if (at_ == filled_ && !fill()) {
            ended_ = true;
            return false;
        }
        if (const void* found = std::memchr(buffer_ + at_, byte, filled_ - at_)) {
            at_ = size_t(static_cast<const uint8_t*>(found) - buffer_);
            return true;
        }
        at_ = filled_;
    }
}

uint8_t DeviceBytes::byte() {
    uint8_t b = 0;
    return read(&b, 1) ? b : 0;
}

}  // namespace mv
