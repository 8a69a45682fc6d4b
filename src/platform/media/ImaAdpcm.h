#pragma once
// IMA ADPCM as WAVE files carry it (format 0x0011): blocks of a 4-byte header per channel (the
// block's first sample and the step index) followed by 4-bit codes, 8 samples of one channel per
// 4 bytes, channels taking turns, the low nibble first.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// The bytes of a block (256 per channel) and the frames one holds (505).
int imaAdpcmBlockAlign(int sampleRate, int channels);
int imaAdpcmFramesPerBlock(int blockAlign, int channels);

class ImaAdpcmEncoder {
public:
    explicit ImaAdpcmEncoder(int channels);
    // One block from exactly `framesPerBlock` interleaved frames, appended to `out`.
    void encodeBlock(std::span<const int16_t> frames, int framesPerBlock, std::vector<uint8_t>& out);

private:
    uint8_t encodeSample(int channel, int sample);

    int channels_;
    // Per channel: the decoder's prediction and step index, which the encoder follows exactly.
    std::vector<int> predictor_, index_;
};

// Whether the bytes are a WAVE file whose sound is IMA ADPCM (format 0x0011).
bool isImaAdpcmWave(std::string_view file);

// The sound of an IMA ADPCM WAVE file as interleaved 16-bit samples (the desktop's player cannot
// time these files right); none, with the reason, for a file that is not one or is damaged.
// The "fact" chunk, when there is one, cuts the silence off the last block.
struct DecodedSound {
    int sampleRate = 0, channels = 0;
    std::vector<int16_t> samples;
};
std::optional<DecodedSound> decodeImaAdpcmWave(std::string_view file, std::string* error = nullptr);

}  // namespace mv
