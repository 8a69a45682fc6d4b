#pragma once
// A device that reads another with some of its byte ranges left out. The reader takes a JPEG's
// colour profile from its APP2 segments itself (PictureProfile.h); Qt's decoder, which would
// gather every one of them again (megabytes for a large profile) for a colour space nothing here
// uses, reads the picture without them: whole segments out of the run of markers, which leaves a
// JPEG as sound as it was.
#include <QIODevice>

#include <cstdint>
#include <utility>
#include <vector>

namespace mv {

// Byte ranges [from, to) of a device, in order and apart.
using ByteRanges = std::vector<std::pair<uint64_t, uint64_t>>;

class DeviceWithout : public QIODevice {
public:
    // `device` is read from where this reads; its position is put back at the end.
    DeviceWithout(QIODevice& device, ByteRanges cuts);
    ~DeviceWithout() override;
    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 to) override;

protected:
    qint64 readData(char* into, qint64 most) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& device_;
    const ByteRanges cuts_;
    // Where each cut falls in what this reads, and the bytes left out before each (and in all):
    // a byte is found by a search, however many cuts a hostile file makes.
    std::vector<uint64_t> starts_, skipped_;
    const qint64 kept_;
    qint64 at_ = 0;
};

}  // namespace mv
