/*
 * Writes bytes to a file through a plain descriptor, where -1 means not open. open() must come
 * before write(), and failures are kept in error_ for streamError() rather than thrown. close()
 * may be repeated, and the destructor calls it.
 */
#include "platform/foundation/OutputStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/foundation/AtomicFile.h"

namespace mv {

namespace {

class FileOutputStream final : public OutputStream {
public:
    FileOutputStream(std::filesystem::path path, bool append) : path_(std::move(path)), append_(append) {}
    ~FileOutputStream() override { close(); }

    void open() override {
        // After a failure the stream stays failed: a later open() does not try again.
        if (fd_ >= 0 || error_) return;
        const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append_ ? O_APPEND : O_TRUNC);
        fd_ = ::open(path_.c_str(), flags, 0644);
        if (fd_ < 0) error_ = posixError(errno, path_);
    }

    long write(const uint8_t* bytes, size_t length) override {
        if (fd_ < 0) {
            // A failed open() has already left the real reason, which EBADF must not replace.
            if (!error_) error_ = posixError(EBADF, path_);
            return -1;
        }
        ssize_t written;
        // Only an interrupted call is repeated; a short count goes back to the caller, who must
        // send the rest.
        do written = ::write(fd_, bytes, length);
        while (written < 0 && errno == EINTR);
        if (written < 0) error_ = posixError(errno, path_);
        return long(written);
    }

    void close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    std::optional<Error> streamError() const override { return error_; }

private:
    std::filesystem::path path_;
    bool append_;
    int fd_ = -1;
    std::optional<Error> error_;
};

}  // namespace

std::shared_ptr<OutputStream> OutputStream::toFileAtPath(const std::filesystem::path& path, bool append) {
    return std::make_shared<FileOutputStream>(path, append);
}

}  // namespace mv
