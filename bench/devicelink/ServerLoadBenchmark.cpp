// Load test of the device-link server: N keep-alive clients, each on its own thread with a plain
// blocking socket, open a session and then send requests to a trivial controller one after the
// other for a bounded time, while the server runs on the main run loop (one core). Reports
// requests per second, the 99th-percentile latency, and the resident memory before and after the
// timed run (it stays flat: sessions, connections and messages are not kept past their use).
#include <benchmark/benchmark.h>

#include "PeerRace.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "devicelink/MVServer.h"
#include "platform/foundation/RunLoop.h"

namespace {

using Clock = std::chrono::steady_clock;

class PingController : public mv::MVServerController {
public:
    PingController() {
        registerAction("ping", [](const auto&, const auto&, const auto&) {
            return mv::NSHTTPMessage::responseWithStatusCode(200, "OK", "HTTP/1.1");
        });
    }
};

class BenchDelegate : public mv::MVServerDelegate {
public:
    void serverWillBeginSession(mv::MVServer&, const std::shared_ptr<mv::MVServerSession>& session) override {
        session->setControllerClassInstance(ping_, "bench");
    }
    void serverDidEndSession(mv::MVServer&, const std::shared_ptr<mv::MVServerSession>&) override {}

private:
    std::shared_ptr<PingController> ping_ = std::make_shared<PingController>();
};

long residentKilobytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Sends one request and reads its reply head; false when the connection failed.
bool exchange(int fd, const std::string& request, std::string& reply) {
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) return false;
    reply.clear();
    char chunk[512];
    while (reply.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        reply.append(chunk, size_t(n));
    }
    return reply.rfind("HTTP/1.1 200 OK\r\n", 0) == 0;
}

// Latencies in 1 µs buckets up to 100 ms (the last bucket holds the rest), allocated and touched
// before the timed run so that the clients' own memory does not show in the server's figures.
struct ClientResult {
    static constexpr size_t kBuckets = 100000;
    std::vector<uint32_t> histogram = std::vector<uint32_t>(kBuckets, 0);
    long requests = 0;
    long failures = 0;
};

void runClient(uint16_t port, const std::atomic<bool>& go, const std::atomic<bool>& stop, ClientResult& result) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        !exchange(fd, "GET /session/open HTTP/1.1\r\n\r\n", reply)) {
        ++result.failures;
        close(fd);
        return;
    }
    const size_t at = reply.find("Set-Cookie: ") + 12;
    const std::string cookie = reply.substr(at, reply.find("\r\n", at) - at);
    const std::string request = "GET /bench/ping/a/b HTTP/1.1\r\nCookie: " + cookie + "\r\nConnection: Keep-Alive\r\n\r\n";
    while (!go) std::this_thread::yield();
    while (!stop) {
        const auto start = Clock::now();
        if (!exchange(fd, request, reply)) {
            ++result.failures;
            break;
        }
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        ++result.histogram[std::min(size_t(micros), ClientResult::kBuckets - 1)];
        ++result.requests;
    }
    exchange(fd, "GET /session/close HTTP/1.1\r\nCookie: " + cookie + "\r\n\r\n", reply);
    close(fd);
}

void runLoopFor(double seconds) {
    const mv::Date end{mv::Date::now().secondsSinceReferenceDate + seconds};
    while (mv::RunLoop::main().runOnceBeforeDate(end)) {
    }
}

void BM_ServerKeepAliveLoad(benchmark::State& state) {
    const int clients = int(state.range(0));
    const double seconds = 3.0;
    mv::RunLoop::ensureApplication();
    auto delegate = std::make_shared<BenchDelegate>();
    auto server = std::make_shared<mv::MVServer>(std::vector<std::string>{"bench"});
    server->setDelegate(delegate);
    server->run();
    const uint16_t port = server->serverSocket()->localPort();

    for (auto _ : state) {
        std::atomic<bool> go{false}, stop{false};
        std::vector<ClientResult> results(size_t(clients), ClientResult{});
        std::vector<std::thread> threads;
        for (int i = 0; i < clients; ++i)
            threads.emplace_back(runClient, port, std::cref(go), std::cref(stop), std::ref(results[size_t(i)]));
        runLoopFor(0.5);  // sessions open; warm-up
        const long residentBefore = residentKilobytes();
        go = true;
        runLoopFor(seconds);
        stop = true;
        const long residentAfter = residentKilobytes();
        // Keep serving until every client has closed its session.
        std::atomic<int> finished{0};
        std::thread joiner([&] {
            for (auto& thread : threads) thread.join();
            finished = 1;
        });
        while (!finished) mv::RunLoop::main().runOnceBeforeDate(mv::Date{mv::Date::now().secondsSinceReferenceDate + 0.05});
        joiner.join();

        std::vector<uint64_t> histogram(ClientResult::kBuckets, 0);
        long requests = 0, failures = 0;
        for (const auto& result : results) {
            for (size_t i = 0; i < ClientResult::kBuckets; ++i) histogram[i] += result.histogram[i];
            requests += result.requests;
            failures += result.failures;
        }
        size_t p99 = 0;
        for (uint64_t seen = 0; p99 < ClientResult::kBuckets; ++p99)
            if ((seen += histogram[p99]) * 100 >= uint64_t(requests) * 99) break;
        state.counters["requests_per_s"] = double(requests) / seconds;
        state.counters["p99_latency_us"] = double(p99);
        state.counters["rss_before_kB"] = double(residentBefore);
        state.counters["rss_after_kB"] = double(residentAfter);
        state.counters["failures"] = double(failures);
        state.counters["sessions_left"] = double(server->sessionCount());
    }
    server->stop();
}

}  // namespace

BENCHMARK(BM_ServerKeepAliveLoad)->Arg(1)->Arg(8)->Arg(32)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
MV_RACE_MAIN()
