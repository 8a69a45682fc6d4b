/*
 * Posts crash reports as HTTP requests over a plain stream socket that is opened before it is
 * needed. The launch work looks up the host, keeps its address and a socket in one static struct,
 * and sends the pending report, then the saved ones. The posting function takes everything about
 * the host from that struct, so it does no lookup itself. Each post closes the socket, and the
 * launch path then opens another from the stored address. A report file is deleted only once it
 * was accepted or is already marked as sent.
 */
#include "betasdk/TFCrashUpload.h"

#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "betasdk/TFAirTrafficController.h"
#include "betasdk/TFCrashText.h"
#include "betasdk/TFMsgPackDescriptor.h"

namespace mv::betasdk {

namespace {

// The prepared host, shared with the handlers without a lock: it is written before a report
// could need it and each post uses the socket up.
struct CrashHost {
    // Has room for IPv4 and IPv6 addresses alike; addressLength tells connect how many bytes
    // count.
    sockaddr_storage address{};
    socklen_t addressLength = 0;
    int family = 0, type = 0, protocol = 0;
    // True while the address fields are valid. It outlives the socket, so a new socket needs no
    // second lookup.
    bool resolved = false;
    int socket = -1;
};
CrashHost host;

constexpr const char* kAPIHostRest = ".api.trialframe.net";
constexpr const char* kBareHost = "api.trialframe.net";

struct ReplyState {
    char statusLine[100];
    size_t statusLength = 0;
    bool statusSeen = false, headerEndSeen = false, done = false, accepted = false;
    // The latest three bytes, oldest first: just enough to recognise CR LF CR.
    char last[3] = {};
};

// Works byte by byte and keeps its progress in state, so a reply may be split anywhere between two
// calls. After the headers, the first CR LF ends it: in "\r\n\r\n0\r\n" the third byte ends the
// headers and the last one sets done.
void parseReply(ReplyState& state, const char* bytes, size_t n) {
    for (size_t i = 0; i < n && !state.done; ++i) {
        const char c = bytes[i];
        if (!state.statusSeen) {
            // The line end also enters the window below, so a reply without header lines still
            // shows CR LF CR.
            if (c == '\r' || c == '\n' || c == '\0') {
                state.statusSeen = true;
                state.statusLine[state.statusLength] = '\0';
                state.accepted = tf_text_compare(state.statusLine, "HTTP/1.1 200 OK") == 0 ||
                                 tf_text_compare(state.statusLine, "HTTP/1.0 200 OK") == 0;
            } else if (state.statusLength < sizeof state.statusLine - 1) {
                // At most 99 characters are stored; the last byte is kept for the terminating
                // zero.
                state.statusLine[state.statusLength++] = c;
            } else {
                state.statusLine[0] = '\0';  // an overlong status line is no accepted one
            }
        }
        state.last[0] = state.last[1];
        state.last[1] = state.last[2];
        state.last[2] = c;
        if (!state.headerEndSeen) {
            state.headerEndSeen = state.last[0] == '\r' && state.last[1] == '\n' && state.last[2] == '\r';
            if (state.headerEndSeen) state.last[2] = '\0';  // its CR does not start the final CR LF
        } else if (state.last[1] == '\r' && state.last[2] == '\n') {
            state.done = true;
        }
    }
}

// Sends never raise SIGPIPE: a peer that closes mid-upload must not look like a crash.
bool sendAll(int socket, const char* bytes, size_t n) {
    while (n > 0) {
        // send may take only part of the bytes, so pointer and count advance by what was taken.
        const ssize_t sent = ::send(socket, bytes, n, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes += sent;
        n -= size_t(sent);
    }
    return true;
}

void forgetSocket() {
    if (host.socket != -1) ::close(host.socket);
    // Without the reset, a second call would close a descriptor number that may by then belong to
    // another file.
    host.socket = -1;
}

// Overwrites host.socket without closing it, so the old one must be given up first: resolveHost
// frees it, and tf_post_crash_report closes it on every path that had one.
void makeSocket(bool withTimeouts) {
    if (!host.resolved) return;
    host.socket = ::socket(host.family, host.type | SOCK_CLOEXEC, host.protocol);
    if (host.socket == -1 || !withTimeouts) return;
    // Five seconds for sending, which on Linux also limits connect, and one second for receiving.
    const timeval send{5, 0}, receive{1, 0};
    setsockopt(host.socket, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send);
    setsockopt(host.socket, SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof receive);
}

// Host and port of $MYVELTORA_SDK_URL ("scheme://host[:port][/...]"); false when unset.
bool overrideHost(std::string& name, std::string& port) {
    const char* value = std::getenv("MYVELTORA_SDK_URL");
    if (value == nullptr) return false;
    std::string text(value);
    const size_t scheme = text.find("://");
    if (scheme == std::string::npos) return false;
    text = text.substr(scheme + 3, text.find_first_of("/?#", scheme + 3) - (scheme + 3));
    const size_t colon = text.rfind(':');
    name = colon == std::string::npos ? text : text.substr(0, colon);
    port = colon == std::string::npos ? "http" : text.substr(colon + 1);
    return !name.empty();
}

void resolveHost() {
    // Clears the earlier result first, so a failed lookup leaves no old host in use.
    tf_free_crash_host();
    std::string name, port = "http";
    if (!overrideHost(name, port)) {
        const std::string digest = TFAirTrafficController::teamTokenSHA1();
        name = digest.empty() ? kBareHost : digest + kAPIHostRest;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    if (getaddrinfo(name.c_str(), port.c_str(), &hints, &results) != 0) return;
    for (const addrinfo* r = results; r != nullptr; r = r->ai_next) {
        // The probe shows whether this system can open a socket of that family. The first entry
        // that passes and fits the address buffer is taken.
        const int probe = ::socket(r->ai_family, r->ai_socktype | SOCK_CLOEXEC, r->ai_protocol);
        if (probe == -1 || r->ai_addrlen > sizeof host.address) {
            if (probe != -1) ::close(probe);
            continue;
        }
        ::close(probe);
        std::memcpy(&host.address, r->ai_addr, r->ai_addrlen);
        host.addressLength = r->ai_addrlen;
        host.family = r->ai_family;
        host.type = r->ai_socktype;
        host.protocol = r->ai_protocol;
        host.resolved = true;
        makeSocket(true);
        break;
    }
    freeaddrinfo(results);
}

std::string cacheFile(const std::string& name) { return (TFAirTrafficController::cachePath() / name).string(); }

// Posts the open report; the socket is replaced by a fresh one (no time-outs) for the next post.
bool postFile(int report, const std::string& folder) {
    const bool sent = tf_post_crash_report(report, folder.c_str());
    makeSocket(false);
    return sent;
}

void sendPendingReport(const std::string& folder) {
    const std::string path = cacheFile(kTFBacktraceFile);
    const int report = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (report == -1) return;
    // A report already marked is deleted without a post. The check moves the read position, which
    // the post sets back.
    if (!tf_report_marked_sent(report) && !postFile(report, folder)) {
        ::close(report);
        char name[64];
        // The name passes tf_is_saved_report_name, since "crash" stands at position 0 and the time
        // is greater.
        std::snprintf(name, sizeof name, "crash%lu.mpack", static_cast<unsigned long>(std::time(nullptr)));
        std::rename(path.c_str(), cacheFile(name).c_str());
        return;
    }
    ::close(report);
    ::unlink(path.c_str());
}

void sendSavedReports(const std::string& folder) {
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) return;
    while (const dirent* entry = readdir(directory)) {
        if (!tf_is_saved_report_name(entry->d_name)) continue;
        const std::string path = folder + "/" + entry->d_name;
        const int report = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (report == -1) continue;
        const bool sent = postFile(report, folder);
        ::close(report);
        if (!sent) break;  // the rest wait for the next launch
        ::unlink(path.c_str());
    }
    closedir(directory);
}

}  // namespace

bool tf_report_marked_sent(int report) {
    char text[7];
    return tf_msgpack_read_raw(report, text, 6) == 4 && tf_text_compare(text, "sent") == 0;
}

// "crash1700000000.mpack" passes, as 0 < 1700000000; "crash.mpack" has no number, so the sum is 0
// and it fails.
bool tf_is_saved_report_name(std::string_view name) {
    const size_t at = name.find("crash");
    if (at == std::string_view::npos) return false;
    // The position must be smaller than the sum of the name's first two decimal numbers.
    uint64_t sum = 0;
    int numbers = 0;
    for (size_t i = 0; i < name.size() && numbers < 2;) {
        if (name[i] < '0' || name[i] > '9') {
            ++i;
            continue;
        }
        // Stops growing once past 32 bits, so a long run of digits cannot overflow the 64-bit sum.
        uint64_t value = 0;
        for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i)
            value = value > UINT32_MAX ? value : value * 10 + uint64_t(name[i] - '0');
        sum += value;
        ++numbers;
    }
    return at < sum;
}

bool tf_post_crash_report(int report, const char* cachePath) {
    char digest[51] = {};
    char path[1024];
    TFTextCursor file(path, sizeof path);
    file.append(cachePath);
    file.append("/");
    file.append(kTFTeamTokenFile);
    const int tokenFile = tf_msgpack_open_update(path);
    // Reads at most 50 bytes, so the last byte of the zeroed array still ends the text.
    if (tf_msgpack_read_raw(tokenFile, digest, sizeof digest - 1) < 0) digest[0] = '\0';
    tf_msgpack_close(tokenFile);

    if (host.socket == -1) return false;
    if (::connect(host.socket, reinterpret_cast<const sockaddr*>(&host.address), host.addressLength) != 0) {
        forgetSocket();
        return false;
    }
    // The end position is the size; the rewind then makes the read loop start at the first byte.
    const off_t size = ::lseek(report, 0, SEEK_END);
    ::lseek(report, 0, SEEK_SET);
    char head[300];
    TFTextCursor cursor(head, sizeof head);
    cursor.append("POST /framedeck/1.0/sessions.json HTTP/1.1\nHost: ");
    cursor.append(digest);
    cursor.append(kAPIHostRest);
    cursor.append("\nContent-Length: ");
    // The 2 covers the line feed and zero byte sent after the report: 1000 bytes are announced as
    // 1002.
    cursor.appendDecimal(int64_t(size < 0 ? 0 : size) + 2);
    cursor.append("\n\n");
    bool ok = sendAll(host.socket, head, cursor.length);
    char buffer[512];
    for (ssize_t n; ok && (n = ::read(report, buffer, sizeof buffer)) > 0;) ok = sendAll(host.socket, buffer, size_t(n));
    ok = ok && sendAll(host.socket, "\n\0", 2);

    // Being static, it must be reset for each post, and two posts must not overlap.
    static ReplyState reply;
    reply = ReplyState{};
    // Also ends when the peer closes or a receive fails. Only the status line decides acceptance,
    // so a reply cut off later can still count.
    while (ok && !reply.done) {
        const ssize_t n = ::recv(host.socket, buffer, sizeof buffer - 1, 0);
        if (n <= 0) break;
        parseReply(reply, buffer, size_t(n));
    }
    forgetSocket();
    return ok && reply.accepted;
}

void tf_free_crash_host() {
    forgetSocket();
    // The address bytes stay, but makeSocket opens nothing until the next successful lookup.
    host.resolved = false;
}

// The pending report goes first: if its post fails, it is renamed into the folder scanned next and
// so tried again in this run. Without a host, all files stay as they are.
void tf_prepare_crash_upload() {
    resolveHost();
    if (!host.resolved) return;
    const std::string folder = TFAirTrafficController::cachePath().string();
    sendPendingReport(folder);
    sendSavedReports(folder);
}

}  // namespace mv::betasdk
