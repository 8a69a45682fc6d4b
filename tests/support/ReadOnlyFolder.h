#pragma once
// A folder that refuses every change made from this thread, root or not, while the object lives
// or until release(). As root, permission bits stop nothing: the folder is bound read-only over
// itself in a mount namespace of this thread's own (so nothing outside the test sees it, and a
// crash leaves nothing behind). Anyone else gets the permission bits. Root without the right to
// mount gets, as the last resort, every move of a file failing with EROFS through the file-move
// seam. how() says which was used.
#include "platform/foundation/AtomicFile.h"

#include <cerrno>
#include <filesystem>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace mv::test {

// A stand-in for a call of the file-move seam that fails with `errnum`.
template <int errnum>
int failingWith(const char*, const char*) {
    errno = errnum;
    return -1;
}

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
        if (::geteuid() != 0) {
            std::filesystem::permissions(folder_, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                                      std::filesystem::perms::others_write,
                                         std::filesystem::perm_options::remove);
            how_ = Way::PermissionBits;
        } else if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) == 0) {
            how_ = Way::Mount;
            if (::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
                release();
                how_ = Way::Injected;
            }
        } else {
            how_ = Way::Injected;
        }
        if (how_ == Way::Injected) setFileMoveCallsForTesting(failingWith<EROFS>, failingWith<EROFS>);
    }
    ~ReadOnlyFolder() { release(); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // The folder takes changes again.
    void release() {
        switch (std::exchange(how_, Way::Released)) {
        case Way::PermissionBits:
            std::filesystem::permissions(folder_, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
            break;
        case Way::Mount: ::umount2(folder_.c_str(), MNT_DETACH); break;
        case Way::Injected: setFileMoveCallsForTesting(nullptr, nullptr); break;
        case Way::Released: break;
        }
    }

    const char* how() const {
        switch (how_) {
        case Way::PermissionBits: return "permission bits";
        case Way::Mount: return "a read-only bind mount";
        case Way::Injected: return "moves failing with EROFS";
        case Way::Released: break;
        }
        return "released";
    }

private:
    enum class Way { Released, PermissionBits, Mount, Injected };
    std::filesystem::path folder_;
    Way how_ = Way::Released;
};

}  // namespace mv::test
