/*
 * Plays a nearby device against a running application over loopback TCP: it finds the
 * application's device-link server, uploads palettes with generated photos, then one very large
 * keyed archive. The server is found by matching the process's sockets with the kernel's tables
 * and trying to open a session on each listening port. An upload needs the cookie from openSession
 * first, then post, then replyHead for the answer. While a reply is awaited, the application is
 * signalled to dump its views, and the caller's answerYes runs once the dump shows the question.
 * Failures come back as text, and an empty string means the work was done.
 */
#include "PeerWork.h"

#include "colormodel/palettes/CLUserLibrary.h"
#include "colormodel/palettes/PaletteCoding.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/graphics/Image.h"

#include <QBuffer>
#include <QImage>

#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace mv::bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The TCP ports the process listens on, from its sockets and the kernel's tables.
std::set<int> listeningPorts(pid_t pid) {
    const fs::path process = "/proc/" + std::to_string(pid);
    // Inode numbers of the process's open sockets, kept as text because they are compared with a
    // text column below.
    std::set<std::string> sockets;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(process / "fd", ec)) {
        const std::string target = fs::read_symlink(entry.path(), ec).string();
        // The link reads like "socket:[12345]": 14 characters, so skipping 8 and taking 14 - 9 = 5
        // leaves "12345".
        if (target.starts_with("socket:[")) sockets.insert(target.substr(8, target.size() - 9));
    }
    std::set<int> ports;
    // These tables list the sockets of the whole network namespace, not just this process's, which
    // is why the inode has to match as well. IPv6 sockets have a table of their own.
    for (const char* table : {"net/tcp", "net/tcp6"}) {
        std::ifstream lines(process / table);
        std::string line;
        std::getline(lines, line);  // the heading
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            // The inode is the tenth column, so the nine before it are read just to get there.
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            // State 0A is LISTEN. The port is the hexadecimal part after the colon:
            // "0100007F:1F90" gives 0x1F90, which is 8080.
            if (state == "0A" && sockets.contains(inode)) ports.insert(std::stoi(local.substr(local.find(':') + 1), nullptr, 16));
        }
    }
    return ports;
}

// A peer's connection from a loopback address of its own.
class Connection {
public:
    // Binding before connecting sets the address the server sees as the peer's. The source port
    // stays 0, so the kernel picks a free one. If either step fails, connected_ stays false and
    // later sends return false.
    Connection(int port, const char* from) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        inet_pton(AF_INET, from, &source.sin_addr);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A server that stops reading fails the send, not the benchmark.
        const timeval limit{60, 0};
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        connected_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0 &&
                     ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Connection() { ::close(fd_); }
    // The destructor closes the descriptor, so a copy would close the same one twice.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Loops because one send may take just part of a large body. MSG_NOSIGNAL turns a connection
    // closed by the server into an error return instead of a SIGPIPE that would end the benchmark.
    bool send(const std::string& bytes) {
        size_t sent = 0;
        while (connected_ && sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return connected_;
    }
    // A reply's head; empty when the connection closed or nothing came by `deadline`. `meanwhile`
    // runs between looks.
    std::string replyHead(Clock::time_point deadline, const std::function<void()>& meanwhile = {}) {
        // Waits in slices of 100 ms, so `meanwhile` gets its turn about ten times a second while
        // nothing arrives. The deadline is looked at between slices, so a slow `meanwhile` can
        // overrun it by its own length.
        while (Clock::now() < deadline) {
            const size_t end = received_.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::string head = received_.substr(0, end + 4);
                // Bytes after the blank line stay in received_ for the next call.
                received_.erase(0, end + 4);
                return head;
            }
            pollfd watched{fd_, POLLIN, 0};
            if (::poll(&watched, 1, 100) > 0) {
                char chunk[4096];
                const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
                if (n <= 0) {
                    // Tells a closed connection from a deadline that passed, since both return an
                    // empty head.
                    closed_ = true;
                    return {};
                }
                received_.append(chunk, size_t(n));
            } else if (meanwhile) {
                meanwhile();
            }
        }
        return {};
    }
    // Opens a session: its cookie, or nothing when this is not the device-link server.
    std::optional<std::string> openSession() {
        if (!send("GET /session/open HTTP/1.1\r\n\r\n")) return std::nullopt;
        const std::string reply = replyHead(Clock::now() + std::chrono::seconds(5));
        const size_t at = reply.find("Set-Cookie: ");
        if (!reply.starts_with("HTTP/1.1 200") || at == std::string::npos) return std::nullopt;
        // Skips the 12 characters of "Set-Cookie: " and takes the rest of that header line,
        // without its line break.
        return reply.substr(at + 12, reply.find("\r\n", at) - at - 12);
    }
    bool closed() const { return closed_; }
    // Only sends the request; the caller reads the answer with replyHead. `name` goes into the
    // request path as it is, so it must already be percent-encoded.
    bool post(const std::string& cookie, const std::string& name, const std::string& body) {
        return send("POST /device2device/uploadpalette/" + name + " HTTP/1.1\r\nCookie: " + cookie +
                    "\r\nx-myveltora-src-device-name: Bench\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                    body);
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    // Bytes received but not yet handed out. They outlive a call that times out, so a head that
    // arrives in pieces is still put together.
    std::string received_;
};

std::string bytesOf(const Data& data) { return std::string(data.begin(), data.end()); }

// A camera-sized photo (12 megapixels) as a JPEG: a gradient with grain, so that it compresses
// as a photo does, and a different one for each `seed`.
Data cameraPhoto(int seed) {
    QImage pixels(4032, 3024, QImage::Format_RGB32);
    // State of a xorshift generator. It must not be zero, or it would stay zero and give no grain.
    // The same seed gives the same picture in every run.
    uint32_t noise = 2463534242u + uint32_t(seed);
    for (int y = 0; y < pixels.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(pixels.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const int grain = int(noise & 3);
            // The grain of 0 to 3 is added to each channel, and & 255 wraps the gradient round.
            // With x = 160, seed 1 and grain 2, red is 10 + 40 + 2 = 52.
            row[x] = qRgb((x / 16 + seed * 40 + grain) & 255, (y / 12 + grain) & 255, ((x + y) / 28 + grain) & 255);
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    pixels.save(&buffer, "JPEG", 90);
    return Data(jpeg.begin(), jpeg.end());
}

// The keyed archive of a palette that carries the photo for `seed`, as bytes ready to be a
// request's body.
std::string paletteWithPhoto(int seed) {
    auto palette = CLUserLibrary::create();
    palette->setName("Photo " + std::to_string(seed));
    palette->setCarriedExtractionImage(UIImage::imageWithData(cameraPhoto(seed)));
    palette->setEncodeExtractionImage(true);
    return bytesOf(KeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const Coding>(palette)));
}

// Binary property lists written directly: the property-list library's writer takes minutes for
// hundreds of thousands of objects.
class BinaryPlist {
public:
    using Ref = uint32_t;  // every reference in four bytes
    // Like the other adders, appends one object and returns its index, so a container's items must
    // be added before the container. The marker counts bytes and declares ASCII, so the text must
    // be ASCII.
    Ref string(const std::string& text) {
        std::string o = marker(0x50, text.size());
        return add(o + text);
    }
    Ref integer(uint32_t value) {
        // 0x12 marks an integer of four bytes, which follow with the highest first.
        std::string o(1, char(0x12));
        for (int shift = 24; shift >= 0; shift -= 8) o += char((value >> shift) & 0xff);
        return add(o);
    }
    // An archive's reference to an entry of its $objects array, which is not the same numbering as
    // Ref, an object's index in the file.
    Ref uid(uint32_t value) {
        std::string o(1, char(0x83));
        for (int shift = 24; shift >= 0; shift -= 8) o += char((value >> shift) & 0xff);
        return add(o);
    }
    Ref array(const std::vector<Ref>& items) { return add(marker(0xA0, items.size()) + refs(items)); }
    Ref dictionary(const std::vector<std::pair<Ref, Ref>>& entries) {
        std::vector<Ref> keys, values;
        for (const auto& [k, v] : entries) keys.push_back(k), values.push_back(v);
        // The format wants all key references first and then all value references, not pairs.
        return add(marker(0xD0, entries.size()) + refs(keys) + refs(values));
    }
    std::string bytes(Ref top) const {
        std::string out = "bplist00" + objects_;
        const uint64_t tableAt = out.size();
        // Offsets were taken within objects_, so the 8 bytes of "bplist00" are added here.
        for (uint32_t offset : offsets_) out += be(offset + 8);
        // The trailer is 32 bytes: these six zeros, two size bytes and three 64-bit numbers.
        // Readers find the offset table from it, so it must come last.
        std::string trailer(6, '\0');
        trailer += char(4);  // offsets
        trailer += char(4);  // references
        trailer += be64(offsets_.size()) + be64(top) + be64(tableAt);
        return out + trailer;
    }

private:
    static std::string be(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
    static std::string be64(uint64_t v) { return be(uint32_t(v >> 32)) + be(uint32_t(v)); }
    static std::string refs(const std::vector<Ref>& items) {
        std::string o;
        for (Ref r : items) o += be(r);
        return o;
    }
    static std::string marker(int kind, size_t count) {
        // Counts up to 14 fit in the marker's low four bits: a string of 5 gets 0x55. Larger ones
        // put 0xF there and an integer object after it, so an array of 270,000 starts AF 12 00 04
        // 1E B0.
        if (count < 15) return std::string(1, char(kind | int(count)));
        return std::string(1, char(kind | 0xF)) + char(0x12) + be(uint32_t(count));
    }
    Ref add(const std::string& object) {
        offsets_.push_back(uint32_t(objects_.size()));
        objects_ += object;
        return Ref(offsets_.size() - 1);
    }
    std::string objects_;
    std::vector<uint32_t> offsets_;
};

// A keyed archive of 270,000 short texts (about 16 MB), as a careless or hostile peer sends it:
// more values than an archive may expand to, which the application finds once it has read it.
std::string largeOffer() {
    // Each text costs 60 bytes: 39 for the string with its marker, 5 for its uid, 8 for two
    // offsets and 8 for two references. That makes 16.2 million bytes in all.
    constexpr uint32_t kTexts = 270000;
    BinaryPlist plist;
    // $objects: "$null", the array, its class, then the texts; archive references are indexes into it.
    std::vector<BinaryPlist::Ref> objects = {plist.string("$null")};
    std::vector<BinaryPlist::Ref> members;
    // The texts begin at index 3 of $objects, after "$null", the array and its class, so the order
    // of the pushes below must match.
    for (uint32_t i = 0; i < kTexts; ++i) members.push_back(plist.uid(3 + i));
    objects.push_back(plist.dictionary({{plist.string("NS.objects"), plist.array(members)}, {plist.string("$class"), plist.uid(2)}}));
    objects.push_back(plist.dictionary({{plist.string("$classname"), plist.string("NSArray")},
                                        {plist.string("$classes"), plist.array({plist.string("NSArray"), plist.string("NSObject")})}}));
    // Counting from 1000000 keeps each text different and of the same length.
    for (uint32_t i = 0; i < kTexts; ++i) objects.push_back(plist.string("a tag of a colour, number " + std::to_string(1000000 + i)));
    const auto top = plist.dictionary({{plist.string("$archiver"), plist.string("NSKeyedArchiver")},
                                       {plist.string("$version"), plist.integer(100000)},
                                       {plist.string("$top"), plist.dictionary({{plist.string("root"), plist.uid(1)}})},
                                       {plist.string("$objects"), plist.array(objects)}});
    return plist.bytes(top);
}

// Whether the sharing question is on the application's screen now. The old dump is removed first
// so that it can't be taken for the new one. The wait for the file is at most about a second; if
// none appears, the text is empty and the answer is no.
bool asksTheUser(pid_t pid, const fs::path& dump) {
    std::error_code ec;
    fs::remove(dump, ec);
    kill(pid, SIGUSR1);
    for (int i = 0; i < 20 && !fs::exists(dump); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(dump);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    return text.find("Palette Sharing Request") != std::string::npos;
}

}  // namespace

std::string handOverWork(pid_t pid, const PeerWork& work) {
    registerPaletteCodingClasses();
    std::optional<int> server;
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (!server && Clock::now() < until) {
        // The process may listen on other ports too, so each is tried until its session request is
        // answered as the device-link server does. A silent port costs up to 5 s here.
        for (int port : listeningPorts(pid))
            if (Connection probe(port, "127.0.0.1"); probe.openSession()) server = port;
        if (!server) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (!server) return "no device-link server among the ports the application listens on within 30 s";

    // Each offer from an address of its own: one peer's offers are paced.
    for (int i = 0; i < work.photos; ++i) {
        const std::string from = "127.0.0." + std::to_string(10 + i);
        Connection peer(*server, from.c_str());
        const auto cookie = peer.openSession();
        if (!cookie || !peer.post(*cookie, "Photo%20" + std::to_string(i), paletteWithPhoto(i)))
            return "the palette with photo " + std::to_string(i + 1) + " could not be sent";
        // YES is given once per photo; after that the wait is just for the reply.
        bool answered = false;
        const std::string reply = peer.replyHead(Clock::now() + std::chrono::seconds(60), [&] {
            if (!answered && asksTheUser(pid, work.viewDump)) {
                work.answerYes();
                answered = true;
            }
        });
        if (!reply.starts_with("HTTP/1.1 200"))
            return "photo " + std::to_string(i + 1) + (answered ? " was not taken after YES" : ": the question never showed") +
                   " within 60 s (" + (reply.empty() ? "no reply" : reply.substr(0, reply.find('\r'))) + ")";
    }
    // Refused or asked about: either way the application has read it once the answer or the
    // question comes. A 304 comes before any reading (the application is still busy with the
    // last photo): offered again a moment later, as a peer does.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    // Built once and sent again on each attempt. The deadline is already running, so building it
    // counts towards the 60 s.
    const std::string archive = largeOffer();
    std::string reply;
    for (int attempt = 0; Clock::now() < deadline && (reply.empty() || reply.starts_with("HTTP/1.1 304")); ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::seconds(1));
        Connection peer(*server, "127.0.0.20");
        const auto cookie = peer.openSession();
        if (!cookie || !peer.post(*cookie, "Everything", archive)) return "the large archive could not be sent";
        bool asked = false;
        reply.clear();
        // Looks for the question and for a reply in turn, half a second at a time. The view dump
        // is asked for only while there is no reply and the connection is open, and the loop ends
        // on whichever comes first.
        while (Clock::now() < deadline && reply.empty() && !peer.closed() && !(asked = asksTheUser(pid, work.viewDump)))
            reply = peer.replyHead(std::min(deadline, Clock::now() + std::chrono::milliseconds(500)));
        if (asked) {
            work.answerYes();
            // After YES the reply may take all the time that is left. If none comes, it stays
            // empty and counts as not read.
            reply = peer.replyHead(deadline);
        }
    }
    // Any status but 304 counts as read, a refusal included, unlike the photos, which need a 200.
    if (reply.empty() || reply.starts_with("HTTP/1.1 304"))
        return "the large archive was not read within 60 s: " +
               (reply.empty() ? std::string("no reply") : reply.substr(0, reply.find('\r')));
    return {};
}

}  // namespace mv::bench
