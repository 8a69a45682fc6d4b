/*
 * Packs 16-bit samples into IMA ADPCM blocks and turns WAVE files of such blocks back into
 * samples. Encoder and decoder both move their state through applyCode(), which keeps their
 * predictions equal. For decoding, readImaWave() first walks the chunks and checks the format,
 * then each block is unpacked from the state in its own header. The encoder instead carries its
 * step index from block to block and must be given the blocks in order.
 */
#include "platform/media/ImaAdpcm.h"

#include <algorithm>
#include <array>

namespace mv {

namespace {

// The step sizes and index changes of the IMA recommendation.
constexpr std::array<int, 89> kSteps = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by a code's low three bits: small differences shrink the step slowly, large ones grow it
// fast.
constexpr std::array<int, 8> kIndexChange = {-1, -1, -1, -1, 2, 4, 6, 8};

// What a decoder does with one 4-bit code; the encoder follows it to predict the same way.
void applyCode(int& predictor, int& index, int code) {
    // From predictor 0 and index 0 (step 7), code 7 gives 0 + 7 + 3 + 1 = 11, so the predictor
    // becomes 11 and the index 8. Both are clamped, which keeps the sample in 16 bits and the next
    // table lookup in range.
    const int step = kSteps[size_t(index)];
    int delta = step >> 3;
    if (code & 4) delta += step;
    if (code & 2) delta += step >> 1;
    if (code & 1) delta += step >> 2;
    predictor = std::clamp(code & 8 ? predictor - delta : predictor + delta, -32768, 32767);
    index = std::clamp(index + kIndexChange[size_t(code & 7)], 0, int(kSteps.size()) - 1);
}

// The bytes go through uint8_t first, as a signed char above 0x7F would spread its sign over the
// higher bits. The caller makes sure that four bytes are there.
uint32_t le32(std::string_view b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

uint16_t le16(std::string_view b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

// data is a view into the caller's bytes and is valid only as long as they are.
struct ImaWave {
    int channels = 0, sampleRate = 0, blockAlign = 0, framesPerBlock = 0;
    std::optional<uint32_t> factFrames;
    std::string_view data;
};

std::optional<ImaWave> readImaWave(std::string_view file, std::string& error);

}  // namespace

// Short blocks, as sox writes them: a take ends at most one block (11 ms at 44.1 kHz) after its
// last sample for readers that go by the blocks rather than the "fact" chunk.
int imaAdpcmBlockAlign(int, int channels) { return 256 * channels; }

// The 1 is the sample held in the header: mono (256 - 4) * 8 / 4 + 1 = 505, stereo (512 - 8) * 8 /
// 8 + 1 = 505.
int imaAdpcmFramesPerBlock(int blockAlign, int channels) { return (blockAlign - 4 * channels) * 8 / (4 * channels) + 1; }

ImaAdpcmEncoder::ImaAdpcmEncoder(int channels) : channels_(channels), predictor_(size_t(channels), 0), index_(size_t(channels), 0) {}

// Picks the code bit by bit against the step, its half and its quarter. With predictor 0, step 7
// and sample 10: 10 >= 7 sets 4 and leaves 3, 3 >= 3 sets 2 and leaves 0, so the code is 6.
uint8_t ImaAdpcmEncoder::encodeSample(int channel, int sample) {
    int& predictor = predictor_[size_t(channel)];
    int& index = index_[size_t(channel)];
    int step = kSteps[size_t(index)];
    int diff = sample - predictor;
    uint8_t code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    for (uint8_t bit = 4; bit; bit >>= 1, step >>= 1)
        if (diff >= step) {
            code |= bit;
            diff -= step;
        }
    // The predictor moves to what a decoder will have, not to the true sample, so rounding errors
    // do not add up.
    applyCode(predictor, index, code);
    return code;
}

// framesPerBlock must be one more than a multiple of eight, or the last group would read past the
// frames. 505 is 1 + 63 * 8, giving 4 + 63 * 4 = 256 bytes per channel.
void ImaAdpcmEncoder::encodeBlock(std::span<const int16_t> frames, int framesPerBlock, std::vector<uint8_t>& out) {
    const size_t channels = size_t(channels_);
    auto sampleAt = [&](size_t frame, size_t channel) { return int(frames[frame * channels + channel]); };
    for (size_t c = 0; c < channels; ++c) {
        // The block starts from its first sample exactly; the step index carries on.
        predictor_[c] = sampleAt(0, c);
        auto first = uint16_t(int16_t(predictor_[c]));
        out.push_back(uint8_t(first & 0xFF));
        out.push_back(uint8_t(first >> 8));
        out.push_back(uint8_t(index_[c]));
        out.push_back(0);
    }
    // The other frames in groups of eight per channel, four bytes each, channels in turn.
    for (size_t group = 1; group < size_t(framesPerBlock); group += 8)
        for (size_t c = 0; c < channels; ++c)
            for (size_t pair = 0; pair < 8; pair += 2) {
                // Two statements, because each call changes the channel's state and the earlier
                // sample must go first.
                uint8_t low = encodeSample(int(c), sampleAt(group + pair, c));
                uint8_t high = encodeSample(int(c), sampleAt(group + pair + 1, c));
                out.push_back(uint8_t(low | (high << 4)));
            }
}

namespace {

// The chunks of a RIFF WAVE file, each checked against the file's end.
std::optional<ImaWave> readImaWave(std::string_view file, std::string& error) {
    if (file.size() < 12 || file.substr(0, 4) != "RIFF" || file.substr(8, 4) != "WAVE") {
        error = "not a WAVE file";
        return std::nullopt;
    }
    ImaWave wave;
    bool haveFormat = false, haveData = false;
    // Each round needs a whole chunk header of eight bytes; fewer left over at the end are
    // ignored.
    for (size_t at = 12; at + 8 <= file.size();) {
        std::string_view id = file.substr(at, 4);
        const uint32_t size = le32(file, at + 4);
        const size_t body = at + 8;
        // Compared by subtraction, which cannot wrap, since body is at most the file's size here.
        if (size > file.size() - body) {
            // A data chunk cut short (a take that ended badly) still holds its whole blocks.
            if (id != "data") {
                error = "a chunk runs past the end of the file";
                return std::nullopt;
            }
            // The walk ends here, so the format chunk must have come before a data chunk cut
            // short.
            wave.data = file.substr(body);
            haveData = true;
            break;
        }
        if (id == "fmt ") {
            // The fields read below reach to byte 15 of the chunk.
            if (size < 16) {
                error = "the format chunk is too short";
                return std::nullopt;
            }
            if (le16(file, body) != 0x11) {
                error = "the sound is not IMA ADPCM";
                return std::nullopt;
            }
            wave.channels = le16(file, body + 2);
            wave.sampleRate = int(le32(file, body + 4));
            wave.blockAlign = le16(file, body + 12);
            const int bits = le16(file, body + 14);
            // A block needs its header and at least one group of eight codes per channel, and
            // whole groups only; this also keeps the divisions in the decoder away from zero.
            if (wave.channels < 1 || wave.channels > 2 || wave.sampleRate < 1000 || wave.sampleRate > 192000 || bits != 4 ||
                wave.blockAlign < 8 * wave.channels || wave.blockAlign % (4 * wave.channels) != 0) {
                error = "the format is not one IMA ADPCM can have";
                return std::nullopt;
            }
            wave.framesPerBlock = imaAdpcmFramesPerBlock(wave.blockAlign, wave.channels);
            haveFormat = true;
        } else if (id == "fact" && size >= 4) {
            wave.factFrames = le32(file, body);
        } else if (id == "data") {
            wave.data = file.substr(body, size);
            haveData = true;
        }
        // Chunks start at even offsets: one of 5 bytes is followed by a padding byte that its size
        // leaves out.
        at = body + size + (size & 1);
    }
    if (!haveFormat || !haveData) {
        error = haveFormat ? "there is no sound data" : "there is no format chunk";
        return std::nullopt;
    }
    return wave;
}

}  // namespace

// Checks the chunks and the format without decoding a sample.
bool isImaAdpcmWave(std::string_view file) {
    std::string ignored;
    return readImaWave(file, ignored).has_value();
}

std::optional<DecodedSound> decodeImaAdpcmWave(std::string_view file, std::string* error) {
    std::string problem;
    std::optional<ImaWave> wave = readImaWave(file, problem);
    if (!wave) {
        if (error) *error = problem;
        return std::nullopt;
    }
    const size_t channels = size_t(wave->channels), blockAlign = size_t(wave->blockAlign);
    // An incomplete last block is dropped: 1000 bytes in blocks of 256 give 3 blocks.
    const size_t blocks = wave->data.size() / blockAlign;
    DecodedSound sound{wave->sampleRate, wave->channels, {}};
    sound.samples.reserve(blocks * size_t(wave->framesPerBlock) * channels);
    std::vector<std::vector<int16_t>> decoded(channels);
    for (size_t b = 0; b < blocks; ++b) {
        std::string_view block = wave->data.substr(b * blockAlign, blockAlign);
        std::vector<int> predictor(channels), index(channels);
        for (size_t c = 0; c < channels; ++c) {
            predictor[c] = int16_t(le16(block, 4 * c));
            // The byte comes from the file and may be above 88, which would index past the step
            // table.
            index[c] = std::clamp(int(uint8_t(block[4 * c + 2])), 0, int(kSteps.size()) - 1);
            // Empties the previous block's samples and starts with the one in the header.
            decoded[c].assign(1, int16_t(predictor[c]));
        }
        // Four bytes of one channel after another, eight codes each, the low nibble first.
        for (size_t at = 4 * channels; at + 4 * channels <= block.size(); at += 4 * channels)
            for (size_t c = 0; c < channels; ++c)
                for (size_t i = 0; i < 8; ++i) {
                    const auto byte = uint8_t(block[at + 4 * c + i / 2]);
                    applyCode(predictor[c], index[c], i % 2 ? byte >> 4 : byte & 0x0F);
                    decoded[c].push_back(int16_t(predictor[c]));
                }
        // Channels were unpacked apart and are interleaved here, frame by frame.
        for (size_t f = 0; f < decoded[0].size(); ++f)
            for (size_t c = 0; c < channels; ++c) sound.samples.push_back(decoded[c][f]);
    }
    const size_t frames = sound.samples.size() / channels;
    // 1000 mono frames fill two blocks of 505, or 1010 frames, and a count of 1000 cuts off the
    // last 10. A count larger than what was decoded changes nothing.
    if (wave->factFrames && *wave->factFrames < frames) sound.samples.resize(size_t(*wave->factFrames) * channels);
    return sound;
}

}  // namespace mv
