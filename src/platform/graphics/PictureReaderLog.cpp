/*
 * Turns the raw bytes a reader writes to its pipe into marked, printable lines on standard error,
 * within a byte budget. Draining splits and escapes what has arrived, passing on marks and counts
 * each piece, and finishing drains once more, then flushes an unfinished line. Once the pipe is
 * closed, by its end or a spent budget, later calls do nothing.
 */
#include "platform/graphics/PictureReaderLog.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace mv {

namespace {

// A line longer than this is passed on in pieces: the reader cannot make the program hold more.
constexpr size_t kLongestLine = 1024;
constexpr char kLeftOut[] = "(the rest of its output was left out)";

void writeAll(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const ssize_t written = write(STDERR_FILENO, text.data() + at, text.size() - at);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        at += size_t(written);
    }
}

}  // namespace

void ReaderLog::drain() {
    char bytes[4096];
    while (pipe_ >= 0) {
        const ssize_t got = read(pipe_, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // Ended: its last line is passed on.
            if (got == 0 && !line_.empty()) pass(line_);
            if (got == 0) close();
            // After a read error the pipe and the partial line are kept for the next call.
            return;
        }
        // Passing a line on can close the pipe, which drops the rest of this block.
        for (ssize_t at = 0; at < got && pipe_ >= 0; ++at) {
            const auto byte = static_cast<unsigned char>(bytes[at]);
            if (byte == '\n') {
                pass(line_);
                continue;
            }
            if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
                line_ += char(byte);
            } else {
                // Doubling backslashes keeps escapes unambiguous: byte 0x1b becomes \x1b, a
                // literal \x1b becomes \\x1b.
                char escaped[8];
                snprintf(escaped, sizeof escaped, byte == '\\' ? "\\\\" : "\\x%02x", byte);
                line_ += escaped;
            }
            if (line_.size() >= kLongestLine) pass(line_);
        }
    }
}

void ReaderLog::finish() {
    drain();
    if (!line_.empty()) pass(line_);
    close();
}

void ReaderLog::pass(const std::string& line) {
    const std::string mark = "picture reader " + std::to_string(reader_) + ": ";
    const std::string text = mark + line + "\n";
    // The callers pass line_ itself, so the text must be built before this clears it.
    line_.clear();
    // Room for the closing note is held back, so lines and note together stay within the limit.
    if (passed_ + text.size() + mark.size() + sizeof kLeftOut + 1 > kMostReaderLogBytes) {
        writeAll(mark + kLeftOut + "\n");
        close();
        return;
    }
    passed_ += text.size();
    writeAll(text);
}

void ReaderLog::close() {
    if (pipe_ >= 0) ::close(pipe_);
    pipe_ = -1;
    line_.clear();
}

}  // namespace mv
