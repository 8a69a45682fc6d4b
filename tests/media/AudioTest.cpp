/*
 * Exercises the audio session, recorder, player and system sounds against a running sound server
 * whose input gives a sine tone. Takes are written to disk as WAVE files, read back as raw bytes
 * and judged by sample count, header size and loudness. Recording, playback and input changes
 * report back later, so a test starts one and then turns Qt's event loop with qWaitFor until a
 * delegate has noted the outcome. The session and the current clock are shared by the whole
 * process, so what a test sets there lasts until something sets it again.
 */
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioRecorder.h"
#include "platform/media/AudioSession.h"
#include "platform/media/SystemSound.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Paths.h"
#include "PrivateSoundServer.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <vector>

// The PulseAudio client library keeps a few allocations of its connection until exit; GLib's
// quark table, which GStreamer's registry (with the libav decoders) fills past its first block,
// keeps no pointer to that block.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse.so\nleak:libglib-2.0.so\n"; }

namespace mv {
namespace {

TEST(AudioSessionTest, CategoriesRoutesAndTheInput) {
    AVAudioSession& session = AVAudioSession::sharedInstance();
    EXPECT_TRUE(session.inputIsAvailable());  // the sound server's sine source
    // One row gives a category and a route override, then the route name and the numeric code they
    // must lead to. The override matters for the recording categories: Record goes from
    // "Microphone" (0) to "SpeakerAndMicrophone" (1).
    struct Case {
        const char* category;
        int override;
        std::string route;
        int code;
    } cases[] = {
        {AVAudioSessionCategoryPlayAndRecord, 0, "ReceiverAndMicrophone", 2},
        {AVAudioSessionCategoryPlayAndRecord, 1, "SpeakerAndMicrophone", 1},
        {AVAudioSessionCategoryRecord, 0, "Microphone", 0},
        {AVAudioSessionCategoryRecord, 1, "SpeakerAndMicrophone", 1},
        {AVAudioSessionCategoryPlayback, 0, "Speaker", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.category) + " " + std::to_string(c.override));
        ASSERT_TRUE(session.setCategory(c.category));
        session.setAudioRoute(c.override);
        // Comes after the valid override, so that a 7 wrongly stored would show in the route and
        // the code checked next.
        session.setAudioRoute(7);  // not a route code: ignored
        EXPECT_EQ(session.currentRoute(), c.route);
        EXPECT_EQ(session.audioRoute(), c.code);
    }
    Error error;
    // A refused category leaves the one before it in force, here Playback from the last row of the
    // table. Reordering the rows changes what is expected below.
    EXPECT_FALSE(session.setCategory("AVAudioSessionCategoryLoud", &error));
    EXPECT_EQ(error.domain, kAVAudioSessionErrorDomain);
    EXPECT_EQ(session.category(), AVAudioSessionCategoryPlayback);
    EXPECT_TRUE(session.setActive(true));
    EXPECT_TRUE(session.isActive());
}

// The session's delegate hears the input go and come back from the sound server itself, and the
// session says so then; an output's monitor is no input.
TEST(AudioSessionTest, TheDelegateHearsTheOnlyInputGoAndComeBack) {
    test::PrivateSoundServer server;  // before anything here touches sound
    // Keeps each call in order rather than the latest value, so a change told twice makes the
    // comparisons below fail.
    struct Listener : AVAudioSessionDelegate {
        std::vector<bool> told;
        void inputIsAvailableChanged(bool available) override { told.push_back(available); }
    };
    auto listener = std::make_shared<Listener>();
    AVAudioSession& session = AVAudioSession::sharedInstance();
    session.setDelegate(listener);
    EXPECT_TRUE(session.inputIsAvailable());

    server.removeInput();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listener->told.empty(); }, 10000))
        << "waited 10 s for the session to tell that the input went";
    EXPECT_EQ(listener->told, std::vector<bool>{false});
    EXPECT_FALSE(session.inputIsAvailable());

    server.addInput();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener->told.size() == 2; }, 10000))
        << "waited 10 s for the session to tell that the input is back";
    EXPECT_EQ(listener->told, (std::vector<bool>{false, true}));
    EXPECT_TRUE(session.inputIsAvailable());
}

// Serves as delegate of both the recorder and the player. An empty optional means the finish has
// not been reported yet, which a plain bool could not tell from a finish reported as failed.
class FinishRecorder : public AVAudioRecorderDelegate, public AVAudioPlayerDelegate {
public:
    std::optional<bool> recorded, played;
    void audioRecorderDidFinishRecording(AVAudioRecorder&, bool ok) override { recorded = ok; }
    void audioPlayerDidFinishPlaying(AVAudioPlayer&, bool ok) override { played = ok; }
};

// The samples of a 16-bit mono WAVE file written by the recorder.
std::vector<int16_t> samplesOf(const std::filesystem::path& path, uint32_t* dataSize) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_GE(bytes.size(), 44u);
    // ASSERT macros need a void function, so a short file is noted by the EXPECT and then left
    // here, with dataSize as the caller set it.
    if (bytes.size() < 44) return {};
    EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
    // The fixed offsets hold for the plain 44-byte header: 12 bytes of RIFF, 24 of format chunk,
    // then "data" at 36, its size at 40 and the samples from 44.
    EXPECT_EQ(std::string(bytes.data() + 36, 4), "data");
    std::memcpy(dataSize, bytes.data() + 40, 4);
    // Counted from the file's length, not from the header's size field, so that callers can check
    // one against the other.
    std::vector<int16_t> samples((bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
}

// GoogleTest builds a new fixture for each test, so the delegate starts with nothing reported.
class AudioTest : public ::testing::Test {
protected:
    std::filesystem::path take = temporaryDirectory() / "take.wav";
    Value::Dictionary settings{{AVSampleRateKey, Value(44100.0)}, {AVNumberOfChannelsKey, Value(1)}};
    std::shared_ptr<FinishRecorder> delegate = std::make_shared<FinishRecorder>();
};

TEST_F(AudioTest, ATwoSecondTakeOfTheSineSourcePlaysBackWithItsLength) {
    Error error;
    auto recorder = AVAudioRecorder::make(take, settings, &error);
    ASSERT_TRUE(recorder) << error;
    recorder->setDelegate(delegate);
    ASSERT_TRUE(recorder->prepareToRecord());
    ASSERT_TRUE(recorder->recordForDuration(2));
    EXPECT_TRUE(recorder->isRecording());
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->recorded.has_value(); }, 10000));
    EXPECT_TRUE(*delegate->recorded);
    EXPECT_FALSE(recorder->isRecording());

    uint32_t dataSize = 0;
    std::vector<int16_t> samples = samplesOf(take, &dataSize);
    // 2 s at 44100 samples a second is 88200 samples, and at two bytes each the header must say
    // 176400.
    EXPECT_EQ(samples.size(), 88200u);
    EXPECT_EQ(dataSize, 176400u);
    // A tone, not silence.
    double sum = 0;
    // Summed as double because two full-scale squares, 2^30 each, already overflow an int.
    for (int16_t s : samples) sum += double(s) * s;
    EXPECT_GT(std::sqrt(sum / double(samples.size())), 1000);

    auto player = AVAudioPlayer::make(take, &error);
    ASSERT_TRUE(player) << error;
    player->setDelegate(delegate);
    EXPECT_NEAR(player->duration(), 2.0, 0.1);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->played.has_value(); }, 10000));
    EXPECT_TRUE(*delegate->played);
    // Played at the real pace, to its end.
    EXPECT_GE(clock.elapsed(), 1900);
    // The player stays at its end position after finishing, while a stopped recorder goes back to
    // 0.
    EXPECT_NEAR(player->currentTime(), 2.0, 0.1);
}

TEST_F(AudioTest, AStoppedTakeKeepsWhatWasRecorded) {
    auto recorder = AVAudioRecorder::make(take, settings);
    ASSERT_TRUE(recorder);
    recorder->setDelegate(delegate);
    ASSERT_TRUE(recorder->record());
    // Waits on the recorder's own time. 0.5 s makes 22050 samples, a lower bound only, since
    // recording goes on between two polls.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder->currentTime() >= 0.5; }, 10000));
    recorder->stop();
    EXPECT_EQ(recorder->currentTime(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->recorded.has_value(); }, 5000));
    uint32_t dataSize = 0;
    std::vector<int16_t> samples = samplesOf(take, &dataSize);
    EXPECT_EQ(dataSize, samples.size() * 2);
    EXPECT_GE(samples.size(), 22050u);
}

// The sound server hands samples over in pieces (the sine source two seconds at a time, ahead of
// time); a take still holds exactly the time the clock ran, each part of it sound.
TEST_F(AudioTest, ATakeHoldsExactlyTheTimeTheClockRan) {
    auto clock = std::make_shared<SteppedClock>(Date{1000});
    // Set before recording starts, so that the take's time moves only by the advance calls. 0.25,
    // 0.5 and 0.75 are exact in binary, which allows comparing with EXPECT_EQ.
    Clock::setCurrent(clock);
    auto recorder = AVAudioRecorder::make(take, settings);
    ASSERT_TRUE(recorder);
    recorder->setDelegate(delegate);
    ASSERT_TRUE(recorder->recordForDuration(1));
    clock->advance(0.25);
    EXPECT_EQ(recorder->currentTime(), 0.25);
    clock->advance(0.5);
    EXPECT_EQ(recorder->currentTime(), 0.75);
    recorder->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->recorded.has_value(); }, 5000));
    Clock::setCurrent(nullptr);
    EXPECT_TRUE(*delegate->recorded);
    uint32_t dataSize = 0;
    std::vector<int16_t> samples = samplesOf(take, &dataSize);
    // Stopped at 0.75 s, short of the 1 s limit: 0.75 × 44100 = 33075.
    ASSERT_EQ(samples.size(), 33075u);
    // Goes by tenths of a second, so that a short gap cannot hide in the loudness of the whole.
    // Seven whole windows fit; the last 2205 samples fill none and are passed over.
    for (size_t from = 0; from + 4410 <= samples.size(); from += 4410) {
        double sum = 0;
        for (size_t i = from; i < from + 4410; ++i) sum += double(samples[i]) * samples[i];
        EXPECT_GT(std::sqrt(sum / 4410), 1000) << "silence from sample " << from;
    }

    // Left to run, it stops at its limit by the clock.
    delegate->recorded.reset();
    Clock::setCurrent(clock);
    ASSERT_TRUE(recorder->prepareToRecord());
    ASSERT_TRUE(recorder->recordForDuration(0.5));
    clock->advance(0.4);
    EXPECT_TRUE(recorder->isRecording());
    // Takes the clock to 0.6 s, past the limit. The recorder must have stopped by the time advance
    // returns, as no event loop runs in between.
    clock->advance(0.2);
    EXPECT_FALSE(recorder->isRecording());
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->recorded.has_value(); }, 5000));
    Clock::setCurrent(nullptr);
    // Cut at the limit, not at the clock's last step: 0.5 s gives 22050 samples, where 0.6 s would
    // give 26460.
    EXPECT_EQ(samplesOf(take, &dataSize).size(), 22050u);
}

TEST_F(AudioTest, WhatCannotBeRecordedOrPlayedIsRefused) {
    Error error;
    Value::Dictionary wrongRate{{AVSampleRateKey, Value(44100.5)}};
    EXPECT_FALSE(AVAudioRecorder::make(take, wrongRate, &error));
    EXPECT_EQ(error.domain, kAVAudioRecorderErrorDomain);
    Value::Dictionary threeChannels{{AVNumberOfChannelsKey, Value(3)}};
    EXPECT_FALSE(AVAudioRecorder::make(take, threeChannels));

    // A path in a folder that does not exist is accepted by make; the refusal comes when the
    // recorder is prepared or started.
    auto unwritable = AVAudioRecorder::make(temporaryDirectory() / "missing" / "take.wav", settings);
    ASSERT_TRUE(unwritable);
    EXPECT_FALSE(unwritable->prepareToRecord());
    EXPECT_FALSE(unwritable->record());

    EXPECT_FALSE(AVAudioPlayer::make(temporaryDirectory() / "none.wav", &error));
    // The error still held the recorder's domain from above, so this also shows that the player
    // replaced it.
    EXPECT_EQ(error.domain, kAVAudioPlayerErrorDomain);
    // The unnamed stream is destroyed at the end of the statement, so the text is on disk before
    // the player opens the file.
    std::ofstream(take) << "not a sound at all";
    EXPECT_FALSE(AVAudioPlayer::make(take, &error));
}

TEST(SystemSoundTest, ThePageTurnIsAShortSoundOfTheBundle) {
    const std::filesystem::path file = systemSoundFile(kSystemSoundPageFlip);
    ASSERT_FALSE(file.empty());
    Error error;
    auto player = AVAudioPlayer::make(file, &error);
    ASSERT_TRUE(player) << error.localizedDescription();
    EXPECT_GT(player->duration(), 0.05);
    EXPECT_LT(player->duration(), 0.5);

    // A number without a sound plays nothing; the page turn plays on the sound server.
    EXPECT_TRUE(systemSoundFile(1).empty());
    AudioServicesPlaySystemSound(1);
    AudioServicesPlaySystemSound(kSystemSoundPageFlip);
    // Exactly one entry: the number without a sound must not be listed, nor may an earlier sound
    // of the same process.
    EXPECT_EQ(playedSystemSounds(), std::vector<SystemSoundID>{kSystemSoundPageFlip});
    // Keeps the event loop turning for a while after the request; nothing is checked afterwards.
    QTest::qWait(300);
}

}  // namespace
}  // namespace mv
