#pragma once
// WAVE files as the recorder writes them, from 16-bit samples as they come: kept as 16-bit PCM,
// or encoded as IMA ADPCM (with the "fact" chunk that format needs). The header's sizes are fixed
// when the take ends; a last ADPCM block short of frames is filled out with silence, and the
// "fact" chunk gives the true number of frames.
#include "platform/media/ImaAdpcm.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <vector>

namespace mv {

enum class WaveEncoding { PCM16, ImaAdpcm };

class WaveFileWriter {
public:
    // Creates (or empties) the file with a header for no samples yet; false when it cannot.
    bool open(const std::filesystem::path& path, int sampleRate, int channels, WaveEncoding encoding = WaveEncoding::PCM16);
    // Interleaved 16-bit little-endian samples; a frame split between calls is joined.
    bool append(const char* bytes, int64_t count);
    // Writes what is pending and the final sizes, and closes the file.
    bool finish();
    bool isOpen() const { return file_.is_open(); }
    // The frames taken so far.
    int64_t frames() const { return frames_; }

private:
    bool writeHeader();
    void writeBlock(std::span<const int16_t> samples);

    std::ofstream file_;
    int sampleRate_ = 0, channels_ = 0;
    WaveEncoding encoding_ = WaveEncoding::PCM16;
    int64_t frames_ = 0, dataBytes_ = 0;
    // The bytes of a frame not yet whole, and for ADPCM the samples of the block being filled.
    std::vector<char> partial_;
    std::vector<int16_t> pending_;
    std::unique_ptr<ImaAdpcmEncoder> encoder_;
    int blockAlign_ = 0, framesPerBlock_ = 0;
};

}  // namespace mv
