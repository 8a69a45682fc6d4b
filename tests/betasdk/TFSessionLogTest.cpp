/*
 * Drives the session log through real files: entries are appended to a plain .ulog, full blocks
 * move as zlib streams into a .zlog, and a join turns both into one .log that is later picked up.
 * The tests write through log operations or raw appends, then read the files back and compare
 * bytes, inflated blocks or a decoded msgpack description. Which files a log line reaches depends
 * on the current session id, a static setting of the controller, so a session must be set before
 * anything is logged.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <unistd.h>
#include <zlib.h>

#include "FreshDataRoot.h"
#include "MsgPackTestDecoder.h"
#include "betasdk/TFAirTrafficController.h"
#include "betasdk/TFLogOperation.h"
#include "betasdk/TFSessionLogFiles.h"
#include "platform/foundation/StringFormat.h"

using namespace mv::betasdk;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes readAll(const fs::path& file) {
    // A file that cannot be opened reads as empty, so a comparison fails instead of throwing.
    // Callers that skip the header with + 5 need at least five bytes to be there.
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const fs::path& file, const Bytes& bytes) {
    // Replaces any earlier content. The temporary stream closes at the end of the statement, so
    // the bytes have left its buffer before the next call reads the file.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Inflates concatenated zlib streams; stops at the first incomplete or damaged one. *streams
// counts the complete streams.
Bytes inflateStreams(const Bytes& in, int* streams = nullptr) {
    Bytes out;
    size_t at = 0;
    int complete = 0;
    while (at < in.size()) {
        z_stream z{};
        // The zeroed z_stream selects zlib's own allocator. Each round needs a new state because
        // every block was finished as a stream of its own.
        inflateInit(&z);
        z.next_in = const_cast<Bytef*>(in.data() + at);
        z.avail_in = uInt(in.size() - at);
        Bytes piece;
        uint8_t buffer[4096];
        int status;
        do {
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            // A cut stream runs out of input and returns Z_BUF_ERROR, a damaged one an error such
            // as Z_DATA_ERROR. Only Z_OK repeats the loop, so neither can make it spin.
            status = inflate(&z, Z_NO_FLUSH);
            piece.insert(piece.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        } while (status == Z_OK);
        // avail_in still counts the bytes behind the finished stream, so the difference is this
        // stream's compressed length and leads to the start of the next one.
        const size_t used = in.size() - at - z.avail_in;
        inflateEnd(&z);
        // Leaving here drops piece, so a partly inflated block never reaches the result.
        if (status != Z_STREAM_END) break;
        out.insert(out.end(), piece.begin(), piece.end());
        at += used;
        ++complete;
    }
    if (streams) *streams = complete;
    return out;
}

// Makes the session current, which redirects later log lines to it, and returns its path without
// an extension. The id has to be set first because logPath() is dereferenced unchecked.
fs::path sessionPath(const std::string& session) {
    TFAirTrafficController::setCurrentSessionId(session);
    return *TFAirTrafficController::logPath();
}

std::string ext(const fs::path& p, const char* extension) { return p.string() + extension; }

void logLines(int count, size_t width) {
    for (int i = 0; i < count; ++i) {
        // The text before the padding is 23 characters. Width 80 thus gives a 103-byte message and
        // a 125-byte entry: 1 for the map, 8 for the first key, 3 + 103 for the message, 5 for the
        // second key and 5 for the time.
        TFMessagePackLogOperation line(mv::stringWithFormat("TrialFrame: line %05d %s", i, std::string(width, 'x').c_str()));
        line.writeLogData();
    }
}

Bytes head(const Bytes& bytes) { return Bytes(bytes.begin(), bytes.begin() + long(std::min<size_t>(5, bytes.size()))); }

// The msgpack array32 marker and the count in big-endian order: header(3000) is dd 00 00 0b b8. It
// takes five bytes whatever the count, which is why the tests can skip it with a fixed offset.
Bytes header(uint32_t count) {
    return {0xdd, uint8_t(count >> 24), uint8_t(count >> 16), uint8_t(count >> 8), uint8_t(count)};
}

}  // namespace

class TFSessionLog : public FreshDataRoot {};

TEST_F(TFSessionLog, EntryPacksMessageAndTimeInExactlyTheComputedSize) {
    TFMessagePackLogOperation line("ab");
    const uint32_t t = uint32_t(line.logTime());
    // A map of two pairs, 22 bytes in all; the time is a big-endian uint32 behind its 0xce marker.
    const Bytes expected = join({{0x82, 0xa7}, {'M', 'e', 's', 's', 'a', 'g', 'e'}, {0xa2, 'a', 'b', 0xa4},
                                 {'T', 'i', 'm', 'e', 0xce, uint8_t(t >> 24), uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t)}});
    EXPECT_EQ(line.packedEntry(), expected);
    EXPECT_EQ(line.calculateBytesNeeded(), expected.size());

    const std::string long_(70000, 'l');
    TFMessagePackLogOperation big(long_);
    EXPECT_EQ(big.packedEntry().size(), big.calculateBytesNeeded());
    EXPECT_EQ(msgpacktest::Reader::describe(big.packedEntry()).substr(0, 40), "fixmap{fixraw:\"Message\"=raw32:\"lllllllll");
    // Size of the length prefix on both sides of each step. The one-byte form ends at 15 here,
    // although msgpack's own reaches 31, and no two-byte form comes between it and the three-byte
    // one.
    for (auto [length, size] : {std::pair{15, 1}, {16, 3}, {65535, 3}, {65536, 5}})
        EXPECT_EQ(TFMessagePackLogOperation::size_from_count(uint64_t(length)), size_t(size));
}

TEST_F(TFSessionLog, LinesGoToTheSessionFileWithTheirCountInTheHeader) {
    TFMessagePackLogOperation(std::string("nowhere")).writeLogData();  // no session: no file
    EXPECT_TRUE(fs::is_empty(TFAirTrafficController::cachePath()));

    const fs::path session = sessionPath("S1");
    logLines(1, 0);
    EXPECT_EQ(head(readAll(ext(session, ".ulog"))), header(1));
    // These lines are numbered 0 to 8 again and follow the one already written, so the header must
    // reach 10 while the last line is 00008.
    logLines(9, 0);
    const Bytes ulog = readAll(ext(session, ".ulog"));
    EXPECT_EQ(Bytes(ulog.begin(), ulog.begin() + 5), header(10));
    const std::string entries = msgpacktest::Reader::describeAll(Bytes(ulog.begin() + 5, ulog.end()));
    // The messages hold no brace, so each '{' opens the map of one entry.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), '{'), 10);
    EXPECT_NE(entries.find("fixraw:\"Message\"=raw16:\"TrialFrame: line 00008 \",fixraw:\"Time\"=uint32:"),
              std::string::npos);
}

TEST_F(TFSessionLog, WholeBlocksAreDeflatedAndTheRestStartsTheNewPlainFile) {
    const fs::path session = sessionPath("S2");
    Bytes first(65000);
    for (size_t i = 0; i < first.size(); ++i) first[i] = uint8_t(i * 7);
    Bytes second(1000, 0x5a);
    ASSERT_EQ(tf_append_log_entry(first.data(), first.size(), session), 0);
    ASSERT_EQ(tf_append_log_entry(second.data(), second.size(), session), 0);

    int streams = 0;
    const Bytes block = inflateStreams(readAll(ext(session, ".zlog")), &streams);
    EXPECT_EQ(streams, 1);
    // A block is full at 65,536 bytes: 65,000 + 536. The second entry is split there, and its
    // other 464 bytes open the new .ulog. The five header bytes are not part of the block.
    EXPECT_EQ(block, join({first, Bytes(second.begin(), second.begin() + 536)}));
    // The count stays 2 although this file now holds only the tail of one entry, because it covers
    // the whole session.
    EXPECT_EQ(readAll(ext(session, ".ulog")), join({header(2), Bytes(second.begin() + 536, second.end())}));
}

TEST_F(TFSessionLog, JoinedLogInflatesBackToEveryEntryWritten) {
    const fs::path session = sessionPath("S3");
    logLines(3000, 80);  // about 300 KiB: several blocks, each appended as its own zlib stream
    int streams = 0;
    const Bytes zlog = readAll(ext(session, ".zlog"));
    const Bytes compressed = inflateStreams(zlog, &streams);
    // 3,000 entries of 125 bytes are 375,000 bytes, which fill five blocks of 65,536, so the bound
    // has room to spare.
    EXPECT_GE(streams, 4);
    EXPECT_EQ(compressed.size() % kTFLogBlockSize, 0u);
    const Bytes ulog = readAll(ext(session, ".ulog"));
    EXPECT_LT(ulog.size() - 5, kTFLogBlockSize);

    tf_join_log_files(session);
    EXPECT_FALSE(fs::exists(ext(session, ".ulog")));
    EXPECT_FALSE(fs::exists(ext(session, ".zlog")));
    const Bytes log = readAll(ext(session, ".log"));
    // The join copies the compressed bytes unchanged between a plain header and a plain rest, so
    // only the middle of a .log needs inflating.
    EXPECT_EQ(log, join({header(3000), zlog, Bytes(ulog.begin() + 5, ulog.end())}));

    // The header, the inflated blocks and the plain rest form one msgpack array32 of all entries.
    const std::string all = msgpacktest::Reader::describe(join({header(3000), compressed, Bytes(ulog.begin() + 5, ulog.end())}));
    // rfind from position 0 is a prefix test.
    EXPECT_EQ(all.rfind("array32[fixmap{fixraw:\"Message\"=raw16:\"TrialFrame: line 00000 ", 0), 0u);
    EXPECT_NE(all.find(",...(3000)]"), std::string::npos);
}

TEST_F(TFSessionLog, LogCutInsideABlockReadsBackToItsLastWholeBlock) {
    const fs::path session = sessionPath("S4");
    logLines(2000, 80);
    const Bytes zlog = readAll(ext(session, ".zlog"));
    int streams = 0;
    inflateStreams(zlog, &streams);
    // With two or more blocks, losing the last quarter of the file should still leave one whole
    // stream. 2,000 entries are 250,000 bytes, or three full blocks.
    ASSERT_GE(streams, 2);
    // A process killed while deflating leaves half a stream at the end of the .zlog.
    writeAll(ext(session, ".zlog"), Bytes(zlog.begin(), zlog.end() - long(zlog.size() / 4)));
    writeAll(ext(session, ".ulog"), Bytes{0xdd, 0, 0});  // and a plain file cut inside its header

    tf_join_log_files(session);
    EXPECT_FALSE(fs::exists(ext(session, ".log")));  // a short header is not joined

    logLines(1, 0);  // the session goes on: a fresh header over the damaged one
    EXPECT_EQ(head(readAll(ext(session, ".ulog"))), header(1));
    tf_join_log_files(session);
    const Bytes log = readAll(ext(session, ".log"));
    int recovered = 0;
    // The first byte behind the header is the entry's 0x82, which cannot start a zlib stream, so
    // the count is zero. Leftover .zlog bytes would sit exactly here and be inflated.
    const Bytes blocks = inflateStreams(Bytes(log.begin() + 5, log.end()), &recovered);
    EXPECT_EQ(recovered, 0);  // the cut .zlog was removed with its session's join
    EXPECT_TRUE(blocks.empty());

    // The same cut read straight from a kept copy: whole blocks come back, then the reader stops.
    Bytes cut(zlog.begin(), zlog.end() - long(zlog.size() / 4));
    const Bytes whole = inflateStreams(cut, &recovered);
    EXPECT_GE(recovered, 1);
    EXPECT_EQ(whole.size(), size_t(recovered) * kTFLogBlockSize);
}

TEST_F(TFSessionLog, SentOrAlreadyJoinedLogsAreDroppedAtTheJoin) {
    const fs::path sent = sessionPath("S5");
    // The mark "sent" and a zero byte stand where the header would be, and make the join discard
    // both files without building a .log.
    writeAll(ext(sent, ".ulog"), Bytes{'s', 'e', 'n', 't', 0, 1, 2});
    writeAll(ext(sent, ".zlog"), Bytes{1, 2, 3});
    tf_join_log_files(sent);
    EXPECT_FALSE(fs::exists(ext(sent, ".log")));
    EXPECT_FALSE(fs::exists(ext(sent, ".ulog")));
    EXPECT_FALSE(fs::exists(ext(sent, ".zlog")));

    const fs::path joined = sessionPath("S6");
    // A count of zero tells the kept file from a rebuilt one, which would start with header(2).
    writeAll(ext(joined, ".log"), Bytes{0xdd, 0, 0, 0, 0});
    logLines(2, 0);
    tf_join_log_files(joined);
    EXPECT_EQ(readAll(ext(joined, ".log")), (Bytes{0xdd, 0, 0, 0, 0}));
    EXPECT_FALSE(fs::exists(ext(joined, ".ulog")));
}

TEST_F(TFSessionLog, PickUpHonoursTheOptionTheCapsAndTheSentMark) {
    const fs::path folder = TFAirTrafficController::cachePath();
    // A one-element array holding nil. It answers for an unwanted, postponed or empty log, while
    // std::nullopt is the answer for one marked as sent.
    const Bytes listHoldingNil{0x91, 0xc0};
    writeAll(folder / "a.log", Bytes{0xdd, 0, 0, 0, 0});
    EXPECT_EQ(tf_get_system_log(folder / "a.log", false, std::nullopt), listHoldingNil);
    EXPECT_FALSE(fs::exists(folder / "a.log"));

    writeAll(folder / "b.log", Bytes(kTFLogBlockSize + 1, 0));
    // The next two pick-ups differ only in the third argument: naming the file itself postpones a
    // log larger than one block, and std::nullopt delivers it whole.
    EXPECT_EQ(tf_get_system_log(folder / "b.log", true, folder / "b.log"), listHoldingNil);
    EXPECT_TRUE(fs::exists(folder / "b.log"));  // left for the next session start
    EXPECT_EQ(tf_get_system_log(folder / "b.log", true, std::nullopt)->size(), kTFLogBlockSize + 1);

    // Extends the file with zeros. It throws if the file is gone, so the delivery above must have
    // left b.log in place.
    fs::resize_file(folder / "b.log", kTFLogSizeCap + 1);
    const Bytes notice = tf_get_system_log(folder / "b.log", true, std::nullopt).value();
    EXPECT_FALSE(fs::exists(folder / "b.log"));
    // Comparing only the start leaves out the time, which changes with each run and is a float64
    // here, unlike the uint32 of ordinary entries.
    EXPECT_EQ(msgpacktest::Reader::describe(notice).rfind(
                  "fixarray[fixmap{fixraw:\"Message\"=raw16:\"TrialFrame: You're log file was larger than 16MB. "
                  "TrialFrame does not support sending log files of this size.\",fixraw:\"Time\"=float64:",
                  0),
              0u);

    writeAll(folder / "c.log", Bytes{'s', 'e', 'n', 't', 0});
    EXPECT_EQ(tf_get_system_log(folder / "c.log", true, std::nullopt), std::nullopt);
    writeAll(folder / "d.log", Bytes{});
    EXPECT_EQ(tf_get_system_log(folder / "d.log", true, std::nullopt), listHoldingNil);
}

TEST_F(TFSessionLog, OldSessionsAreJoinedRecordedAndRemovedAtTheNextStart) {
    sessionPath("OLD1");
    logLines(2, 0);
    sessionPath("OLD2");
    logLines(3, 0);
    std::map<std::string, Bytes> recorded;
    const fs::path folder = TFAirTrafficController::cachePath();
    tf_check_for_old_logs(folder, true, std::nullopt,
                          [&](const std::string& session, const Bytes& log) { recorded[session] = log; });
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(head(recorded["OLD1"]), header(2));
    EXPECT_EQ(head(recorded["OLD2"]), header(3));
    // OLD2 is still the current session id, yet its files are joined, handed to the callback and
    // removed like those of OLD1.
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(TFSessionLog, StandardErrorGetsTheWholeLineInOneWrite) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const int saved = dup(STDERR_FILENO);
    dup2(pipeFds[1], STDERR_FILENO);
    TFSTDERRLogOperation(mv::stringWithFormat("TrialFrame: caf\xC3\xA9 %d \xF0\x9F\x98\x80", 7)).writeLogData();
    // Standard error is restored before the assertions so that their output stays visible. With
    // both write ends of the pipe closed, a missing write makes read return 0 instead of blocking.
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(pipeFds[1]);
    char buffer[512];
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    close(pipeFds[0]);
    ASSERT_GT(n, 0);
    const std::string line(buffer, size_t(n));
    const std::string suffix = " betasdk_tests[" + std::to_string(getpid()) + ":" + std::to_string(gettid()) +
                               "] TrialFrame: caf\xC3\xA9 7 \xF0\x9F\x98\x80\n";
    // The time stamp has 10 + 1 + 8 + 1 + 3 = 23 characters. Sizes are in bytes, so the accented
    // letter counts as two and the emoji as four.
    ASSERT_EQ(line.size(), 23 + suffix.size()) << line;  // "yyyy-MM-dd HH:mm:ss:SSS"
    EXPECT_EQ(line.substr(23), suffix);
    EXPECT_EQ(line[4], '-');
    EXPECT_EQ(line[10], ' ');
    EXPECT_EQ(line[19], ':');
    EXPECT_EQ(tf_am_i_being_debugged(), 0);
}
