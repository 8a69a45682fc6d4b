#pragma once
// What a picture reader (PictureReader.h) writes on its standard error: a pipe of its own, which
// the program reads and passes on to its own standard error a line at a time, each line marked as
// the reader's and every byte that is not printable ASCII shown escaped, so that a terminal's
// escape sequences from a picture's code reach no terminal. At most kMostReaderLogBytes of a
// reader reach the program's: then the program closes the pipe, and the reader's writes fail.
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace mv {

inline constexpr size_t kMostReaderLogBytes = size_t(64) << 10;

class ReaderLog {
public:
    ReaderLog() = default;
    // The read end of the reader's pipe, which this closes.
    ReaderLog(int pipe, pid_t reader) : pipe_(pipe), reader_(reader) {}
    int descriptor() const { return pipe_; }
    // Passes on what the reader has written so far, without waiting for more.
    void drain();
    // Passes on the rest once the reader has ended, its last line too, and closes the pipe.
    void finish();

private:
    void pass(const std::string& line);
    void close();

    int pipe_ = -1;
    pid_t reader_ = -1;
    size_t passed_ = 0;
    // The line the reader has begun, escaped.
    std::string line_;
};

}  // namespace mv
