/*
 * Appends packed entries to a plain file, moves them in 64 KiB blocks to a compressed one, and
 * later joins the two into a single log whose bytes are handed on for sending. The five-byte
 * header stays uncompressed throughout, so its entry count can be raised in place and becomes the
 * start of the joined log. At a later start the folder pass joins what earlier sessions left,
 * passes each log to the callback and deletes it. Appends for one session must follow one another,
 * since the header is read, raised and written back in separate steps.
 */
#include "betasdk/TFSessionLogFiles.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "betasdk/TFMessagePack.h"
#include "betasdk/TFMsgPackBuffer.h"
#include "betasdk/TrialFrameJXArray.h"
#include "betasdk/TrialFrameJXDictionary.h"
#include "platform/foundation/FileManager.h"

namespace mv::betasdk {

namespace fs = std::filesystem;

namespace {

// As long as the header it replaces, so one five-byte read tells a sent file from an unsent one.
constexpr uint8_t kSentMark[5] = {'s', 'e', 'n', 't', 0};

std::string withExtension(const fs::path& sessionPath, const char* extension) {
    return sessionPath.string() + extension;
}

// Copies from the stream's current position, not from its start. A piece shorter than asked for
// means the end or a read error, and ferror tells them apart; a short write counts as failure.
bool copyStream(FILE* from, int to, size_t pieceSize) {
    std::vector<uint8_t> piece(pieceSize);
    while (true) {
        const size_t got = std::fread(piece.data(), 1, piece.size(), from);
        if (got > 0 && ::write(to, piece.data(), got) != static_cast<ssize_t>(got)) return false;
        if (got < piece.size()) return !std::ferror(from);
    }
}

}  // namespace

int tf_append_log_entry(const uint8_t* entry, size_t n, const fs::path& sessionPath) {
    const std::string ulog = withExtension(sessionPath, ".ulog");
    // "r+b" keeps the existing contents, which "w+b" would truncate, so the second mode is tried
    // only when the first cannot open the file.
    FILE* file = std::fopen(ulog.c_str(), "r+b");
    if (file == nullptr) file = std::fopen(ulog.c_str(), "w+b");
    if (file == nullptr) return errno;

    uint8_t header[5] = {0xdd, 0, 0, 0, 1};
    uint8_t read[5];
    if (std::fread(read, 1, 5, file) == 5) {
        std::memcpy(header, read, 5);
        // The count is big-endian: 00 00 00 ff becomes 00 00 01 00. A file without a full header
        // keeps the default above, a count of one.
        tf_store_big_endian(header + 1, tf_load_big_endian(read + 1, 4) + 1, 4);
    }
    // The header always goes to the start, also over a file too short to hold one.
    std::fseek(file, 0, SEEK_SET);
    // The seek before this is needed for another reason too: C demands a repositioning between
    // reading and writing the same update stream.
    std::fwrite(header, 1, 5, file);

    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    // u is the number of entry bytes already in the file, without the header; b is what it would
    // be with this entry.
    const uint64_t u = length > 5 ? uint64_t(length) - 5 : 0;
    const uint64_t b = u + n;
    if (b < kTFLogBlockSize) {
        std::fwrite(entry, 1, n, file);
    } else {
        // The part of the entry that completes whole blocks; a damaged, overlong .ulog gives none.
        const uint64_t whole = b / kTFLogBlockSize * kTFLogBlockSize;
        // With u = 65,000 and n = 1,000, b is 66,000 and whole 65,536, so k = 536 bytes complete
        // the block and the other 464 open the next .ulog. An entry may thus be split between the
        // two files, which the join puts together again.
        const size_t k = whole > u ? size_t(std::min<uint64_t>(whole - u, n)) : 0;
        std::fwrite(entry, 1, k, file);
        std::fflush(file);
        // Skips the header, so that only entry bytes are compressed.
        std::fseek(file, 5, SEEK_SET);
        const std::string zlog = withExtension(sessionPath, ".zlog");
        // Opened for appending, so each round adds its own zlib stream behind the earlier ones.
        FILE* compressed = std::fopen(zlog.c_str(), "ab");
        if (compressed != nullptr && tf_deflate_file(file, compressed) == 0) {
            std::fclose(file);
            std::remove(ulog.c_str());
            file = std::fopen(ulog.c_str(), "w+b");
            if (file != nullptr) {
                // The raised header moves to the fresh file, so the count goes on covering the
                // entries now in the .zlog.
                std::fwrite(header, 1, 5, file);
                if (k < n) std::fwrite(entry + k, 1, n - k, file);
            }
        }
        if (compressed != nullptr) std::fclose(compressed);
    }
    if (file != nullptr) std::fclose(file);
    return 0;
}

int tf_deflate_file(FILE* input, FILE* output) {
    z_stream stream{};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) return -1;
    std::vector<uint8_t> in(kTFLogBlockSize);
    std::vector<uint8_t> out(kTFLogBlockSize);
    int result = 0;
    bool ended = false;
    while (!ended && result == 0) {
        const size_t got = std::fread(in.data(), 1, in.size(), input);
        if (std::ferror(input)) {
            result = -1;
            break;
        }
        // A full read does not show whether more follows. Looking one byte ahead lets the last
        // block go in with Z_FINISH: an input of exactly 65,536 bytes ends in the first round.
        const int next = std::fgetc(input);
        if (next == EOF)
            ended = true;
        else
            std::ungetc(next, input);
        stream.next_in = in.data();
        stream.avail_in = uInt(got);
        // A completely filled output buffer may mean that deflate holds more, so it is called
        // again until it leaves room.
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, ended ? Z_FINISH : Z_NO_FLUSH);
            const size_t have = out.size() - stream.avail_out;
            if (std::fwrite(out.data(), 1, have, output) != have) {
                result = -1;
                break;
            }
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    // Buffered bytes may fail only when they reach the disk. Flushing here turns that into -1,
    // before the caller deletes the .ulog.
    if (result == 0 && std::fflush(output) != 0) result = -1;
    return result;
}

void tf_join_log_files(const fs::path& sessionPath) {
    const std::string ulog = withExtension(sessionPath, ".ulog");
    const std::string zlog = withExtension(sessionPath, ".zlog");
    const std::string log = withExtension(sessionPath, ".log");
    FILE* plain = std::fopen(ulog.c_str(), "rb");
    FILE* compressed = std::fopen(zlog.c_str(), "rb");
    // Without a .ulog there is no header to begin a log with, so a lone .zlog stays where it is.
    if (plain == nullptr) {
        if (compressed != nullptr) std::fclose(compressed);
        return;
    }
    uint8_t header[5];
    const bool whole = std::fread(header, 1, 5, plain) == 5;
    if (whole && std::memcmp(header, kSentMark, 5) != 0 && !fs::exists(log)) {
        const int joined = ::open(log.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (joined == -1 || ::write(joined, header, 5) != 5) {
            if (joined != -1) ::close(joined);
            std::fclose(plain);
            if (compressed != nullptr) std::fclose(compressed);
            return;
        }
        const bool copied = compressed == nullptr || copyStream(compressed, joined, 512);
        // The header read left this stream at offset 5, so only entries are added and the header
        // appears once.
        if (copied) copyStream(plain, joined, 512);
        ::close(joined);
    }
    std::fclose(plain);
    if (compressed != nullptr) std::fclose(compressed);
    // Also reached when nothing was joined: the .ulog was marked sent or shorter than a header, or
    // a .log already existed.
    std::remove(zlog.c_str());
    std::remove(ulog.c_str());
}

namespace {

// A failed packing gives empty data, which tf_check_for_old_logs does not pass on.
mv::Data listHoldingNil() { return TFMessagePack().convertArray(JKArrayCreate({JXNull::null()}, false)).value_or(mv::Data{}); }

mv::Data tooLargeNotice() {
    // Seconds and nanoseconds become one fractional number: 5 s and 250,000,000 ns give 5.25.
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const JXRef entry = JKDictionaryCreate(
        {{JXString::make("Message"), JXString::make("TrialFrame: You're log file was larger than 16MB. TrialFrame does "
                                                    "not support sending log files of this size.")},
         {JXString::make("Time"), JXNumber::makeDouble(double(now.tv_sec) + double(now.tv_nsec) / 1e9)}},
        false);
    return TFMessagePack().convertArray(JKArrayCreate({entry}, false)).value_or(mv::Data{});
}

}  // namespace

std::optional<mv::Data> tf_get_system_log(const fs::path& logFile, bool shouldSendLogs,
                                          const std::optional<fs::path>& currentSessionLog) {
    const FileManager& files = FileManager::defaultManager();
    if (!shouldSendLogs) {
        files.removeItemAtPath(logFile);
        return listHoldingNil();
    }
    std::error_code ignored;
    const uintmax_t rawSize = fs::file_size(logFile, ignored);
    // On an error file_size returns the largest value of its type, which would pass for an
    // oversized log; zero lets a missing file fall through to the empty case.
    const uint64_t size = ignored ? 0 : rawSize;
    if (size > kTFLogSizeCap) {
        files.removeItemAtPath(logFile);
        return tooLargeNotice();
    }
    // A large log of the running session is left for the next start rather than read now.
    if (currentSessionLog && logFile == *currentSessionLog && size > kTFLogBlockSize) return listHoldingNil();
    const std::optional<mv::Data> bytes = files.contentsAtPath(logFile);
    if (!bytes || bytes->empty()) return listHoldingNil();
    if (bytes->size() >= 4 && std::memcmp(bytes->data(), "sent", 4) == 0) return std::nullopt;
    return bytes;
}

void tf_check_for_old_logs(const fs::path& cacheFolder, bool shouldSendLogs,
                           const std::optional<fs::path>& currentSessionLog,
                           const std::function<void(const std::string&, const mv::Data&)>& record) {
    const FileManager& files = FileManager::defaultManager();
    const auto names = files.contentsOfDirectoryAtPath(cacheFolder);
    if (!names) return;
    // The running session's log is still being written: it is not an earlier session's, and
    // sending it here would end it early and lose the lines still to come.
    const std::string current = currentSessionLog ? currentSessionLog->stem().string() : std::string();
    for (const std::string& name : *names) {
        const size_t at = name.find(".ulog");
        if (at != std::string::npos && name.substr(0, at) != current) tf_join_log_files(cacheFolder / name.substr(0, at));
    }
    // Listed again, because the joins have just created .log files that the first listing lacks.
    const auto joined = files.contentsOfDirectoryAtPath(cacheFolder);
    if (!joined) return;
    for (const std::string& name : *joined) {
        const size_t at = name.find(".log");
        // ".ulog" and ".zlog" do not match, as a letter stands between their dot and "log".
        if (at == std::string::npos || (currentSessionLog && name.substr(0, at) == current)) continue;
        const fs::path file = cacheFolder / name;
        const std::optional<mv::Data> log = tf_get_system_log(file, shouldSendLogs, currentSessionLog);
        if (log && !log->empty()) record(name.substr(0, at), *log);
        // Runs whether or not the log was recorded, so record must take what it needs from the
        // bytes before it returns.
        files.removeItemAtPath(file);
    }
}

}  // namespace mv::betasdk
