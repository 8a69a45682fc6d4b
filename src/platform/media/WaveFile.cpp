#include "platform/media/WaveFile.h"

#include <array>

namespace mv {

namespace {

void put16(std::array<char, 44>& h, size_t at, uint16_t v) {
    h[at] = char(v & 0xFF);
    h[at + 1] = char(v >> 8);
}

void put32(std::array<char, 44>& h, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = char((v >> (8 * i)) & 0xFF);
}

}  // namespace

bool WaveFileWriter::open(const std::filesystem::path& path, int sampleRate, int channels) {
    file_.close();
    file_.open(path, std::ios::binary | std::ios::trunc);
    sampleRate_ = sampleRate;
    channels_ = channels;
    dataBytes_ = 0;
    return file_.is_open() && writeHeader();
}

bool WaveFileWriter::writeHeader() {
    std::array<char, 44> h{};
    const uint16_t blockAlign = uint16_t(channels_ * 2);
    auto data = uint32_t(dataBytes_);
    h[0] = 'R', h[1] = 'I', h[2] = 'F', h[3] = 'F';
    put32(h, 4, 36 + data);
    h[8] = 'W', h[9] = 'A', h[10] = 'V', h[11] = 'E';
    h[12] = 'f', h[13] = 'm', h[14] = 't', h[15] = ' ';
    put32(h, 16, 16);
    put16(h, 20, 1);  // linear PCM
    put16(h, 22, uint16_t(channels_));
    put32(h, 24, uint32_t(sampleRate_));
    put32(h, 28, uint32_t(sampleRate_) * blockAlign);
    put16(h, 32, blockAlign);
    put16(h, 34, 16);
    h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
    put32(h, 40, data);
    file_.seekp(0);
    file_.write(h.data(), h.size());
    file_.seekp(0, std::ios::end);
    return bool(file_);
}

bool WaveFileWriter::append(const char* bytes, int64_t count) {
    file_.write(bytes, count);
    dataBytes_ += count;
    return bool(file_);
}

bool WaveFileWriter::finish() {
    if (!file_.is_open()) return false;
    bool ok = writeHeader();
    file_.close();
    return ok && !file_.fail();
}

}  // namespace mv
