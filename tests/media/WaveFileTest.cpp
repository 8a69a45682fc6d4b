/*
 * Synthesises 16-bit tones, writes them to WAVE files through WaveFileWriter and checks the
 * results both with the sox tools and with the project's own IMA ADPCM decoder. Samples go from
 * tone() through write() into a file in the temporary directory, then come back through decoded(),
 * which has sox turn the file into raw samples. IMA ADPCM is lossy, so its sound is judged by
 * signal-to-noise ratio, while PCM must match sample for sample. The tests run sox and soxi as
 * programs, so both must be found by the shell.
 */
#include "platform/media/WaveFile.h"

#include "platform/foundation/Paths.h"

#include "ProgramOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace mv {
namespace {

using test::programOutput;

// A tone in interleaved 16-bit samples; the right channel (if any) an octave up.
std::vector<int16_t> tone(int rate, int channels, int frames) {
    std::vector<int16_t> samples;
    // Frames are the outer loop and channels the inner one, which interleaves the samples. The
    // factor c + 1 gives 440 Hz on the left and 880 Hz on the right, and the peak of 12000 stays
    // well inside the 16-bit range.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples.push_back(int16_t(std::lround(12000 * std::sin(2 * M_PI * 440 * (c + 1) * i / rate))));
    return samples;
}

// Written in uneven pieces, a frame split between two of them.
void write(const std::filesystem::path& path, int rate, int channels, WaveEncoding encoding, const std::vector<int16_t>& samples) {
    // The ASSERT macros need a function that returns void. A failure in here leaves this helper,
    // while the calling test goes on.
    WaveFileWriter writer;
    ASSERT_TRUE(writer.open(path, rate, channels, encoding));
    const char* bytes = reinterpret_cast<const char*>(samples.data());
    const int64_t total = int64_t(samples.size() * 2);
    // 3001 is odd, so a cut can fall inside a two-byte sample as well as inside a frame. The mono
    // take of 88200 frames is 176400 bytes and goes out in 59 pieces, the last of 2342 bytes.
    for (int64_t at = 0; at < total; at += 3001) ASSERT_TRUE(writer.append(bytes + at, std::min<int64_t>(3001, total - at)));
    // Asked before finish(), so the count has to include frames that do not yet fill a block.
    EXPECT_EQ(writer.frames(), int64_t(samples.size()) / channels);
    ASSERT_TRUE(writer.finish());
}

// What sox reads back as 16-bit samples.
std::vector<int16_t> decoded(const std::filesystem::path& wav) {
    std::filesystem::path raw = temporaryDirectory() / "decoded.raw";
    // Raw output has no header, so the bytes of the file are the samples themselves. Another call
    // overwrites the same file, which is why the samples are returned in memory.
    programOutput("sox '" + wav.string() + "' -t raw -e signed -b 16 '" + raw.string() + "'");
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

TEST(WaveFileTest, ImaAdpcmFilesOpenInSoxWithTheirFormatLengthAndSound) {
    struct Case {
        int rate, channels, frames;
    } cases[] = {{44100, 1, 88200}, {44100, 1, 505}, {44100, 1, 100}, {22050, 2, 30000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " ch, " + std::to_string(c.frames));
        std::filesystem::path wav = temporaryDirectory() / "take.wav";
        std::vector<int16_t> samples = tone(c.rate, c.channels, c.frames);
        write(wav, c.rate, c.channels, WaveEncoding::ImaAdpcm, samples);
        const std::string file = "'" + wav.string() + "'";
        EXPECT_EQ(programOutput(("soxi -r " + file)), std::to_string(c.rate));
        EXPECT_EQ(programOutput(("soxi -c " + file)), std::to_string(c.channels));
        EXPECT_EQ(programOutput(("soxi -e " + file)), "IMA ADPCM");
        // sox goes by the blocks, the last one filled out with silence; the "fact" chunk holds
        // the true length.
        const int framesPerBlock = imaAdpcmFramesPerBlock(imaAdpcmBlockAlign(c.rate, c.channels), c.channels);
        const int read = std::stoi(programOutput(("soxi -s " + file)));
        // soxi -s counts samples per channel, which are frames. At 505 frames a block the stereo
        // take of 30000 frames needs 60 blocks, so sox reports 30300, less than one block too
        // many.
        EXPECT_GE(read, c.frames);
        EXPECT_LT(read, c.frames + framesPerBlock);
        std::ifstream in(wav, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        // The header takes 60 bytes: 12 for RIFF, 28 for the format chunk, 12 for "fact" and 8 for
        // the head of the data chunk. The check keeps the reads at 40 and 48 inside the buffer.
        ASSERT_GT(bytes.size(), 60u);
        EXPECT_EQ(std::string(bytes.data() + 40, 4), "fact");
        uint32_t fact = 0;
        std::memcpy(&fact, bytes.data() + 48, 4);
        EXPECT_EQ(fact, uint32_t(c.frames));

        // The sound survives: the decoded samples follow the tone closely and nothing is lost
        // (a very short take is mostly the encoder's first steps towards the signal's size).
        std::vector<int16_t> back = decoded(wav);
        // Has to stop the test on failure, because the loop below indexes back by the length of
        // samples.
        ASSERT_GE(back.size(), samples.size());
        double error = 0, signal = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            error += std::pow(double(back[i]) - samples[i], 2);
            signal += std::pow(double(samples[i]), 2);
        }
        // The ratio is in decibels: 30 means the tone has 1000 times the energy of the error, 20
        // means 100 times. The floor of 1.0 avoids a division by zero when the decoding is exact.
        EXPECT_GT(10 * std::log10(signal / std::max(error, 1.0)), c.frames > 1000 ? 30.0 : 20.0);
    }
}

std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(WaveFileTest, ImaAdpcmFilesDecodeAsSoxDecodesThemAndDamagedOnesAreRefused) {
    // Ours (with the true length in "fact") and one sox wrote itself.
    std::filesystem::path ours = temporaryDirectory() / "ours.wav", theirs = temporaryDirectory() / "theirs.wav";
    write(ours, 22050, 2, WaveEncoding::ImaAdpcm, tone(22050, 2, 3000));
    programOutput("sox -n -r 16000 -c 1 -e ima-adpcm '" + theirs.string() + "' synth 0.3 sine 300");
    for (const auto& path : {ours, theirs}) {
        SCOPED_TRACE(path.filename().string());
        std::optional<DecodedSound> sound = decodeImaAdpcmWave(bytesOf(path));
        ASSERT_TRUE(sound);
        std::vector<int16_t> reference = decoded(path);
        // Our 3000 frames take 6 blocks of 505, so sox returns 3030 frames, 60 samples more than
        // the decoder, which stops at the true length.
        reference.resize(sound->samples.size());  // sox keeps the last block's silence
        EXPECT_EQ(sound->samples, reference);
    }
    EXPECT_EQ(decodeImaAdpcmWave(bytesOf(ours))->samples.size(), 3000u * 2);

    const std::string good = bytesOf(ours);
    // Overwrites bytes in place and keeps the file's length, so a damaged file differs from the
    // good one in a single field.
    auto with = [&](size_t at, std::string bytes) { return good.substr(0, at) + bytes + good.substr(at + bytes.size()); };
    // Offset 12 is the id of the format chunk, 20 its format tag, 22 the channel count and 32 the
    // block size. The two-byte values are built with an explicit length because a plain literal
    // would end at its zero byte.
    struct Damage {
        std::string file, reason;
    } damaged[] = {
        {"", "not a WAVE file"},
        {good.substr(0, 30), "a chunk runs past the end of the file"},
        {with(20, std::string("\x01\x00", 2)), "the sound is not IMA ADPCM"},
        {with(22, std::string("\x07\x00", 2)), "the format is not one IMA ADPCM can have"},
        {with(32, std::string("\x03\x00", 2)), "the format is not one IMA ADPCM can have"},
        {with(12, "junk"), "there is no format chunk"},
    };
    for (const Damage& d : damaged) {
        std::string reason;
        EXPECT_FALSE(decodeImaAdpcmWave(d.file, &reason));
        EXPECT_EQ(reason, d.reason);
    }
    // A data chunk cut short keeps its whole blocks.
    std::optional<DecodedSound> cut = decodeImaAdpcmWave(good.substr(0, 60 + 3 * 512 + 100));
    ASSERT_TRUE(cut);
    // After the 60-byte header come three whole blocks of 512 bytes and 100 bytes of a fourth. The
    // rest is dropped although "fact" still says 3000 frames, leaving 1515 frames or 3030 samples.
    EXPECT_EQ(cut->samples.size(), 3u * 505 * 2);
}

TEST(WaveFileTest, PcmFilesKeepTheSamplesExactly) {
    std::filesystem::path wav = temporaryDirectory() / "take.wav";
    std::vector<int16_t> samples = tone(44100, 2, 5000);
    write(wav, 44100, 2, WaveEncoding::PCM16, samples);
    EXPECT_EQ(programOutput(("soxi -e '" + wav.string() + "'")), "Signed Integer PCM");
    // Comparing whole vectors also shows that nothing was added at the end, unlike with the
    // block-based encoding.
    EXPECT_EQ(decoded(wav), samples);
}

}  // namespace
}  // namespace mv
