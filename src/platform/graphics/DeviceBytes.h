#pragma once
// A picture's bytes read forwards from the start of its device, through a buffer, for the headers
// read before any decoder runs; the device is put back where it was when the reading ends.
#include <cstdint>
#include <cstddef>

class QIODevice;

namespace mv {

class DeviceBytes {
public:
    explicit DeviceBytes(QIODevice& device);
    ~DeviceBytes();
    DeviceBytes(const DeviceBytes&) = delete;
    DeviceBytes& operator=(const DeviceBytes&) = delete;

    // False, with nothing more read, where the bytes end first.
    bool read(void* into, size_t count);
    bool skip(uint64_t count);
    // Passes over the bytes before the next `byte`, which is read next; false, at the end, when
    // there is none. A run of any length costs one pass over it.
    bool skipTo(uint8_t byte);
    // 0 past the end; `ended` tells.
    uint8_t byte();
    bool ended() const { return ended_; }
    // The device's whole size, and where the reading is.
    uint64_t size() const { return size_; }
    uint64_t position() const { return start_ + at_; }

private:
    bool fill();

    QIODevice& device_;
    int64_t kept_;
    uint64_t size_;
    uint8_t buffer_[16384];
    // The buffer holds the bytes from `start_` on, `filled_` of them; `at_` is within it.
    uint64_t start_ = 0;
    size_t filled_ = 0, at_ = 0;
    bool ended_ = false;
};

inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t le24(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }
inline uint32_t le32(const uint8_t* p) { return le24(p) | uint32_t(p[3]) << 24; }
inline uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace mv
