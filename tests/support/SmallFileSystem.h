#pragma once
// A small file system of the test's own (tmpfs) mounted over a folder in a mount namespace of this
// thread's own, so that nothing outside the test sees it and a crash leaves nothing behind: it
// can be filled to the last byte (fill) and given room again (makeRoom). mounted() is false where
// the machine refuses a mount namespace; the test then skips, saying so.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace mv::test {

class SmallFileSystem {
public:
    explicit SmallFileSystem(std::filesystem::path folder, size_t bytes = 512 * 1024) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
        const std::string options = "size=" + std::to_string(bytes);
        mounted_ = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    static constexpr const char* kRefused = "needs a mount namespace of its own for a small file system, which this machine refuses";

    // Takes every free byte with a filler file, but `leaving` (rounded to the disk's blocks).
    void fill(size_t leaving = 0) {
        const std::vector<char> block(4096, 'f');
        const int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return;
        for (size_t chunk = block.size(); chunk > 0;)
            if (::write(fd, block.data(), chunk) < 0) chunk /= 2;
        const off_t size = ::lseek(fd, 0, SEEK_END);
        const off_t kept = size > off_t(leaving) ? size - off_t(leaving) : 0;
        if (leaving > 0 && ::ftruncate(fd, kept) != 0) std::perror("the filler could not be shortened");
        ::close(fd);
    }
    void makeRoom() {
        std::error_code ignored;
        std::filesystem::remove(filler(), ignored);
    }

private:
    std::filesystem::path filler() const { return folder_ / ".filler"; }
    std::filesystem::path folder_;
    bool mounted_ = false;
};

}  // namespace mv::test
