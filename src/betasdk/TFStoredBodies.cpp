#include "betasdk/TFStoredBodies.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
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

// Drops the oldest copies until `incoming` more bytes fit under the cap.
void makeRoom(const fs::path& folder, uint64_t incoming) {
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
    if (total + incoming <= kTFStoredBodiesCap) return;
    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) { return a.time < b.time; });
    for (const Copy& copy : copies) {
        if (total + incoming <= kTFStoredBodiesCap) break;
        if (fs::remove(copy.path, ec)) {
            total -= copy.size;
            tf_log("TrialFrame: Dropped the unsent request %s to keep the stored requests under %llu bytes",
                   copy.path.filename().c_str(), static_cast<unsigned long long>(kTFStoredBodiesCap));
        }
    }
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
    makeRoom(folder, body.size());
    const std::string endpoint = tf_last_path_component(url);
    for (int attempt = 0; attempt < 64; ++attempt) {
        const uint32_t number = tf_next_operation_number();
        const fs::path path = folder / (endpoint + "-" + std::to_string(number) + extension);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return std::nullopt;
        const bool written = writeAll(fd, body);
        ::close(fd);
        if (!written) {
            std::error_code ignored;
            fs::remove(path, ignored);
            return std::nullopt;
        }
        return TFStoredBody{path, number};
    }
    return std::nullopt;
}

}  // namespace mv::betasdk
