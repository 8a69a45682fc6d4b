#include "platform/graphics/DeviceWithout.h"

#include <algorithm>

namespace mv {

DeviceWithout::DeviceWithout(QIODevice& device, ByteRanges cuts)
    : device_(device), cuts_(std::move(cuts)), kept_(device.pos()) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

DeviceWithout::~DeviceWithout() { device_.seek(kept_); }

qint64 DeviceWithout::size() const {
    const uint64_t whole = uint64_t(std::max<qint64>(device_.size(), 0));
    uint64_t size = whole;
    for (const auto& [from, to] : cuts_)
        if (from < whole) size -= std::min(whole, to) - from;
    return qint64(size);
}

bool DeviceWithout::seek(qint64 to) {
    if (!QIODevice::seek(to)) return false;
    at_ = to;
    return true;
}

qint64 DeviceWithout::readData(char* into, qint64 most) {
    qint64 read = 0, got = 0;
    while (read < most) {
        // Where the device holds this byte, and how many run on from it before the next cut.
        uint64_t at = uint64_t(at_);
        uint64_t run = UINT64_MAX;
        for (const auto& [from, to] : cuts_) {
            if (from > at) {
                run = from - at;
                break;
            }
            at += to - from;
        }
        if (device_.pos() != qint64(at) && !device_.seek(qint64(at))) break;
        got = device_.read(into + read, qint64(std::min<uint64_t>(uint64_t(most - read), run)));
        if (got <= 0) break;
        read += got;
        at_ += got;
    }
    return read == 0 && got < 0 ? -1 : read;
}

}  // namespace mv
