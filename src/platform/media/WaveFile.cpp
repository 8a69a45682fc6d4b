/*
 * Writes a WAVE file piece by piece while its length is still unknown. open() puts down a header
 * with sizes of zero, append() cuts the incoming bytes into whole frames and writes them as PCM or
 * as full ADPCM blocks, and finish() writes the same header again with the final sizes. Both
 * headers go through writeHeader(), which reads the running counts of frames and data bytes.
 */
#include "platform/media/WaveFile.h"

#include <cstring>
#include <string>

namespace mv {

namespace {

class Header {
public:
    void tag(const char* fourCC) { bytes_.append(fourCC, 4); }
    void u16(uint16_t v) {
        bytes_.push_back(char(v & 0xFF));
        bytes_.push_back(char(v >> 8));
    }
    // Low byte first, as RIFF wants: 44100 (0xAC44) becomes 44 AC 00 00.
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_.push_back(char((v >> (8 * i)) & 0xFF));
    }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

constexpr uint16_t kFormatPCM = 1, kFormatImaAdpcm = 0x11;

}  // namespace

bool WaveFileWriter::open(const std::filesystem::path& path, int sampleRate, int channels, WaveEncoding encoding) {
    // A writer can be used again: an ofstream still open would refuse the next open(), and the
    // counts and leftovers below must not reach the new file.
    file_.close();
    file_.open(path, std::ios::binary | std::ios::trunc);
    sampleRate_ = sampleRate;
    channels_ = channels;
    encoding_ = encoding;
    frames_ = dataBytes_ = 0;
    partial_.clear();
    pending_.clear();
    encoder_.reset();
    if (encoding_ == WaveEncoding::ImaAdpcm) {
        blockAlign_ = imaAdpcmBlockAlign(sampleRate, channels);
        framesPerBlock_ = imaAdpcmFramesPerBlock(blockAlign_, channels);
        encoder_ = std::make_unique<ImaAdpcmEncoder>(channels);
    } else {
        blockAlign_ = channels * 2;
        framesPerBlock_ = 1;
    }
    return file_.is_open() && writeHeader();
}

bool WaveFileWriter::writeHeader() {
    const bool adpcm = encoding_ == WaveEncoding::ImaAdpcm;
    const uint32_t fmtSize = adpcm ? 20 : 16;
    const uint32_t factSize = adpcm ? 12 : 0;
    const auto data = uint32_t(dataBytes_);
    Header h;
    h.tag("RIFF");
    // All that follows this field: 36 + data for PCM, 52 + data for ADPCM.
    h.u32(4 + (8 + fmtSize) + factSize + 8 + data);
    h.tag("WAVE");
    h.tag("fmt ");
    h.u32(fmtSize);
    h.u16(adpcm ? kFormatImaAdpcm : kFormatPCM);
    h.u16(uint16_t(channels_));
    h.u32(uint32_t(sampleRate_));
    // Bytes per second; 44100 Hz stereo PCM gives 44100 * 4 / 1 = 176400. Widened to 64 bits so
    // that the product cannot overflow an int.
    h.u32(uint32_t(int64_t(sampleRate_) * blockAlign_ / framesPerBlock_));
    h.u16(uint16_t(blockAlign_));
    h.u16(adpcm ? 4 : 16);
    if (adpcm) {
        // Two more bytes of format follow: the frames in a block.
        h.u16(2);
        h.u16(uint16_t(framesPerBlock_));
        h.tag("fact");
        h.u32(4);
        h.u32(uint32_t(frames_));
    }
    h.tag("data");
    h.u32(data);
    // Overwrites the header in place. Its length depends only on the encoding (44 bytes or 60), so
    // the data behind it stays untouched.
    file_.seekp(0);
    file_.write(h.bytes().data(), std::streamsize(h.bytes().size()));
    file_.seekp(0, std::ios::end);
    return bool(file_);
}

bool WaveFileWriter::append(const char* bytes, int64_t count) {
    const size_t frameBytes = size_t(channels_) * 2;
    // With stereo a frame is 4 bytes: of 6 bytes, 4 are used now and 2 wait here for the next
    // call.
    partial_.insert(partial_.end(), bytes, bytes + count);
    const size_t whole = partial_.size() / frameBytes;
    if (whole == 0) return bool(file_);
    if (encoding_ == WaveEncoding::PCM16) {
        file_.write(partial_.data(), std::streamsize(whole * frameBytes));
        dataBytes_ += int64_t(whole * frameBytes);
    } else {
        const size_t start = pending_.size();
        pending_.resize(start + whole * size_t(channels_));
        std::memcpy(pending_.data() + start, partial_.data(), whole * frameBytes);
        const size_t samplesPerBlock = size_t(framesPerBlock_) * size_t(channels_);
        size_t done = 0;
        // Only full blocks are encoded; the rest, less than a block, stays in pending_ and is
        // removed from the front just once, after the loop.
        for (; pending_.size() - done >= samplesPerBlock; done += samplesPerBlock)
            writeBlock(std::span<const int16_t>(pending_.data() + done, samplesPerBlock));
        pending_.erase(pending_.begin(), pending_.begin() + long(done));
    }
    frames_ += int64_t(whole);
    partial_.erase(partial_.begin(), partial_.begin() + long(whole * frameBytes));
    return bool(file_);
}

void WaveFileWriter::writeBlock(std::span<const int16_t> samples) {
    std::vector<uint8_t> block;
    block.reserve(size_t(blockAlign_));
    encoder_->encodeBlock(samples, framesPerBlock_, block);
    file_.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
    dataBytes_ += int64_t(block.size());
}

bool WaveFileWriter::finish() {
    if (!file_.is_open()) return false;
    // append() leaves less than a block here, so the resize only adds zeros. frames_ is not raised
    // for them, and an empty take gets no block.
    if (encoding_ == WaveEncoding::ImaAdpcm && !pending_.empty()) {
        // The last block, filled out with silence; the "fact" chunk says where the take ends.
        pending_.resize(size_t(framesPerBlock_) * size_t(channels_), 0);
        writeBlock(pending_);
        pending_.clear();
    }
    // A frame that never became whole is dropped.
    partial_.clear();
    bool ok = writeHeader();
    file_.close();
    return ok && !file_.fail();
}

}  // namespace mv
