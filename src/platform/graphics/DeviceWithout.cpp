/*
 * Presents the device with the cuts closed up, translating each position read into one on the
 * device. The constructor builds the tables for this once, which relies on the cuts being sorted
 * and disjoint. Reads then go run by run between cuts, while at_ follows the position in the
 * shortened stream.
 */
#include "platform/graphics/DeviceWithout.h"

#include <algorithm>

namespace mv {

DeviceWithout::DeviceWithout(QIODevice& device, ByteRanges cuts)
    : device_(device), cuts_(std::move(cuts)), kept_(device.pos()) {
    skipped_.push_back(0);
    for (const auto& [from, to] : cuts_) {
        // Cuts [10, 20) and [30, 35) give starts_ 10, 20 and skipped_ 0, 10, 15, so position 10 is
        // read from byte 20 and position 20 from byte 35.
        starts_.push_back(from - skipped_.back());
        skipped_.push_back(skipped_.back() + (to - from));
    }
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

DeviceWithout::~DeviceWithout() { device_.seek(kept_); }

qint64 DeviceWithout::size() const {
    const uint64_t whole = uint64_t(std::max<qint64>(device_.size(), 0));
    uint64_t size = whole;
    // A cut reaching past the device's end counts only for the part inside it.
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
        // Where the device holds this byte (past every cut that starts at or before it), and how
        // many run on from it before the next cut.
        const size_t passed = size_t(std::upper_bound(starts_.begin(), starts_.end(), uint64_t(at_)) - starts_.begin());
        const uint64_t at = uint64_t(at_) + skipped_[passed];
        const uint64_t run = passed < starts_.size() ? starts_[passed] - uint64_t(at_) : UINT64_MAX;
        if (device_.pos() != qint64(at) && !device_.seek(qint64(at))) break;
        got = device_.read(into + read, qint64(std::min<uint64_t>(uint64_t(most - read), run)));
        if (got <= 0) break;
        read += got;
        at_ += got;
    }
    // An error after some bytes were read still returns those bytes.
    return read == 0 && got < 0 ? -1 : read;
}

}  // namespace mv
