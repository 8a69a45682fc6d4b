#include "betasdk/TFStoredBodies.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

#include "betasdk/TFLogDispatcher.h"
#include "betasdk/TFRunLoopOperation.h"

namespace mv::betasdk {

namespace fs = std::filesystem;

namespace {

// "<endpoint>-<digits>.mpack" or ".json".
bool isStoredBodyName(const std::string& name) {
    const size_t extension = name.ends_with(".mpack") ? 6 : name.ends_with(".json") ? 5 : 0;
    const size_t hyphen = name.rfind('-');
    if (extension == 0 || hyphen == std::string::npos || hyphen + 1 + extension >= name.size() + 1) return false;
    const std::string digits = name.substr(hyphen + 1, name.size() - extension - hyphen - 1);
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What the SDK knows of a folder's copies without listing it: an upper bound of their bytes (the
// last count plus every copy written since; copies only leave otherwise). The folder is listed
// only when the bound passes the cap, and then on a short thread of its own that drops the
// oldest copies down to three quarters of the cap, so the recorder's thread never lists a large
// folder and the next listing is a megabyte of bodies away.
struct FolderTally {
    uint64_t upperBound = 0;
    uint64_t writtenSinceListing = 0;
    bool listed = false;
    bool trimming = false;
};

struct Tallies {
    std::mutex lock;
    std::map<fs::path, FolderTally> byFolder;
};

Tallies& tallies() {
    static auto* instance = new Tallies;  // trimming threads may outlive static destruction
    return *instance;
}

constexpr uint64_t kTrimTarget = kTFStoredBodiesCap / 4 * 3;

// Lists the folder and drops the oldest copies down to the trim target; answers the bytes left.
uint64_t trimOnce(const fs::path& folder) {
    struct Copy {
        fs::path path;
        fs::file_time_type time;
        uint64_t size;
    };
    std::vector<Copy> copies;
    uint64_t total = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec) || !isStoredBodyName(entry.path().filename().string())) continue;
        const uint64_t size = entry.file_size(ec);
        copies.push_back({entry.path(), entry.last_write_time(ec), size});
        total += size;
    }
    if (total > kTFStoredBodiesCap) {
        std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) { return a.time < b.time; });
        for (const Copy& copy : copies) {
            if (total <= kTrimTarget) break;
            if (fs::remove(copy.path, ec)) {
                total -= copy.size;
                tf_log("TrialFrame: Dropped the unsent request %s to keep the stored requests under %llu bytes",
                       copy.path.filename().c_str(), static_cast<unsigned long long>(kTFStoredBodiesCap));
            }
        }
    }
    return total;
}

// Trims until the copies written meanwhile leave the folder under the cap.
void trim(const fs::path& folder) {
    while (true) {
        const uint64_t left = trimOnce(folder);
        std::lock_guard guard(tallies().lock);
        FolderTally& tally = tallies().byFolder[folder];
        tally.upperBound = left + tally.writtenSinceListing;
        tally.writtenSinceListing = 0;
        tally.listed = true;
        if (tally.upperBound <= kTFStoredBodiesCap) {
            tally.trimming = false;
            return;
        }
    }
}

// Counts a copy of `size` bytes just written, and starts a trim when the folder may be over the cap.
void account(const fs::path& folder, uint64_t size) {
    std::lock_guard guard(tallies().lock);
    FolderTally& tally = tallies().byFolder[folder];
    tally.upperBound += size;
    tally.writtenSinceListing += size;
    if (tally.trimming || (tally.listed && tally.upperBound <= kTFStoredBodiesCap)) return;
    tally.trimming = true;
    tally.writtenSinceListing = 0;
    std::thread([folder] { trim(folder); }).detach();
}

struct Owned {
    std::mutex lock;
    std::set<uint32_t> numbers;
};

Owned& owned() {
    static auto* instance = new Owned;  // operations may outlive static destruction
    return *instance;
}

bool writeAll(int fd, const mv::Data& body) {
    size_t done = 0;
    while (done < body.size()) {
        const ssize_t n = ::write(fd, body.data() + done, body.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

std::string tf_last_path_component(const std::string& url) {
    std::string text = url;
    while (!text.empty() && text.back() == '/') text.pop_back();
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

std::optional<TFStoredBody> tf_store_request_body(const fs::path& folder, const std::string& url, const mv::Data& body,
                                                  const char* extension) {
    const std::string endpoint = tf_last_path_component(url);
    for (int attempt = 0; attempt < 64; ++attempt) {
        const uint32_t number = tf_next_operation_number();
        const fs::path path = folder / (endpoint + "-" + std::to_string(number) + extension);
        {
            std::lock_guard guard(owned().lock);
            owned().numbers.insert(number);
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            const int failed = errno;
            tf_release_stored_body(number);
            if (failed == EEXIST) continue;
            return std::nullopt;
        }
        const bool written = writeAll(fd, body);
        ::close(fd);
        if (!written) {
            std::error_code ignored;
            fs::remove(path, ignored);
            tf_release_stored_body(number);
            return std::nullopt;
        }
        account(folder, body.size());
        return TFStoredBody{path, number};
    }
    return std::nullopt;
}

bool tf_stored_body_owned(uint32_t number) {
    std::lock_guard guard(owned().lock);
    return owned().numbers.contains(number);
}

void tf_release_stored_body(uint32_t number) {
    std::lock_guard guard(owned().lock);
    owned().numbers.erase(number);
}

}  // namespace mv::betasdk
