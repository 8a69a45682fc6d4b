// The device-link server under a standard HTTP load generator: wrk against `linkprobe serve`
// (each connection opens its session, then pings with its cookie) and, in the same run with the
// same client, against nginx with one worker serving an empty file on loopback. Both servers run
// on the same one CPU and wrk on the others, and the two take turns three times at each of 1, 8 and 32 connections,
// each going first in every other turn, so that a change in the machine's load falls on both:
// the medians and their ratio are reported (and added to `make bench`'s table as time per
// request), and the probe's resident memory before and after two million requests. A side
// whose replies are not all 2xx has no rate and fails the row. Skipped when wrk or nginx is
// missing (scripts/install-deps has them).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One request a connection at a time; the first request of a connection opens its session and
// the cookie of its reply goes with every later one. wrk runs one thread per connection here, so
// a thread's cookie is its connection's.
constexpr const char* kScript = R"(local first, later, cookie = "/", "/", nil
function init(args) first, later = args[1], args[2] end
function request()
  if cookie == nil then return wrk.format("GET", first) end
  return wrk.format("GET", later, {["Cookie"] = cookie})
end
function response(status, headers, body)
  if cookie == nil and headers["Set-Cookie"] ~= nil then cookie = headers["Set-Cookie"] end
end
)";

std::string run(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
        pclose(pipe);
    }
    return output;
}

uint16_t freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

bool waitForPort(uint16_t port) {
    for (int i = 0; i < 100; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (up) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The servers run on one CPU, the last this program may use, and the client (wrk, started from
// this program) on the others, so that the row times the server's work and not the client's with
// it. With a single CPU the two share it; the row's note says where each ran.
struct Cpus {
    cpu_set_t server{}, client{};
    int serverCpu = -1;
    std::string clientCpus;

    Cpus() {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        sched_getaffinity(0, sizeof allowed, &allowed);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) serverCpu = cpu;
        CPU_ZERO(&server);
        CPU_SET(serverCpu, &server);
        client = allowed;
        if (CPU_COUNT(&allowed) > 1) CPU_CLR(serverCpu, &client);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &client)) clientCpus += (clientCpus.empty() ? "" : ",") + std::to_string(cpu);
        // wrk is this program's child and inherits its CPUs.
        sched_setaffinity(0, sizeof client, &client);
    }

    std::string placement() const {
        return "server on CPU " + std::to_string(serverCpu) + ", wrk on CPU" +
               (clientCpus.find(',') == std::string::npos ? " " : "s ") + clientCpus +
               (CPU_COUNT(&client) == 1 && CPU_EQUAL(&client, &server) ? " (one CPU: shared)" : "");
    }
};

const Cpus& cpus() {
    static const Cpus instance;
    return instance;
}

// A child process on the servers' CPU; stopped with SIGTERM and reaped when released.
class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& args, const std::string& output) {
        const cpu_set_t cpu = cpus().server;
        pid_ = fork();
        if (pid_ == 0) {
            sched_setaffinity(0, sizeof cpu, &cpu);
            if (FILE* out = std::fopen(output.c_str(), "w")) dup2(fileno(out), STDOUT_FILENO);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Child() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

long residentKilobytes(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Servers {
    fs::path folder = fs::temp_directory_path() / ("mv-wrk-" + std::to_string(getpid()));
    uint16_t nginxPort = freePort();
    std::optional<Child> nginx, probe;
    uint16_t probePort = 0;
    std::string error;

    Servers() {
        if (run("command -v wrk").empty() || !fs::exists("/usr/sbin/nginx")) {
            error = "wrk or nginx is not installed (scripts/install-deps)";
            return;
        }
        fs::create_directories(folder / "www");
        fs::permissions(folder, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
        std::ofstream(folder / "www" / "empty").flush();
        std::ofstream(folder / "load.lua") << kScript;
        std::ofstream(folder / "nginx.conf")
            << "worker_processes 1;\ndaemon off;\npid " << (folder / "nginx.pid").string()
            << ";\nerror_log " << (folder / "error.log").string()
            << ";\nevents { worker_connections 1024; }\nhttp { access_log off; server { listen 127.0.0.1:"
            << nginxPort << "; root " << (folder / "www").string() << "; } }\n";
        nginx.emplace("/usr/sbin/nginx", std::vector<std::string>{"-c", (folder / "nginx.conf").string(), "-p",
                                                                   folder.string()},
                      "/dev/null");
        const fs::path probeProgram = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "linkprobe";
        probe.emplace(probeProgram.string(), std::vector<std::string>{"serve"}, (folder / "probe.out").string());
        for (int i = 0; i < 100 && probePort == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::ifstream out(folder / "probe.out");
            std::string listening;
            unsigned port = 0;
            if (out >> listening >> listening >> port) probePort = uint16_t(port);
        }
        if (probePort == 0 || !waitForPort(nginxPort)) error = "the servers did not start";
    }
    ~Servers() {
        probe.reset();
        nginx.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // Requests per second that wrk reports, and the requests it made.
    std::pair<double, double> load(uint16_t port, int connections, const std::string& duration, const char* first,
                                   const char* later) {
        const std::string output =
            run("wrk -t " + std::to_string(connections) + " -c " + std::to_string(connections) + " -d " + duration +
                " -s " + (folder / "load.lua").string() + " http://127.0.0.1:" + std::to_string(port) + " -- " + first +
                " " + later + " 2>&1");
        const size_t rate = output.find("Requests/sec:");
        const size_t total = output.find(" requests in ");
        if (rate == std::string::npos || total == std::string::npos || output.find("Non-2xx") != std::string::npos)
            return {0, 0};
        size_t start = output.rfind('\n', total);
        start = start == std::string::npos ? 0 : start + 1;
        return {std::atof(output.c_str() + rate + 13), std::atof(output.c_str() + start)};
    }
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A row of `make bench`'s table of races: time per request, so that a ratio below 1 means faster
// than the peer there as in every other row.
void addToSummary(int connections, double ours, double theirs) {
    const char* path = std::getenv("MV_BENCH_SUMMARY");
    FILE* summary = path != nullptr ? std::fopen(path, "a") : nullptr;
    if (summary == nullptr) return;
    const bool measured = ours > 0 && theirs > 0;
    const std::string note = measured ? "medians of 3 alternating turns each, every reply 2xx; " + cpus().placement() +
                                            "; ours answers a session's ping, nginx an empty file"
                                      : "FAILED: no rate";
    std::fprintf(summary, "device link, wrk, %d connection%s\t%.2f us/request\tnginx %.2f us/request\t%.2fx\t%s\n",
                 connections, connections == 1 ? "" : "s", measured ? 1e6 / ours : 0.0, measured ? 1e6 / theirs : 0.0,
                 measured ? theirs / ours : 0.0, note.c_str());
    std::fclose(summary);
}

Servers& servers() {
    static Servers instance;
    return instance;
}

void BM_WrkAgainstNginx(benchmark::State& state) {
    Servers& s = servers();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    const int connections = int(state.range(0));
    for (auto _ : state) {
        std::vector<double> probe, nginx;
        // Ours first in one turn, nginx first in the next, so that neither always meets a machine
        // the other has just warmed.
        for (int turn = 0; turn < 3; ++turn)
            for (int side = 0; side < 2; ++side) {
                if ((side + turn) % 2 == 0)
                    probe.push_back(s.load(s.probePort, connections, "3s", "/session/open", "/probe/ping").first);
                else
                    nginx.push_back(s.load(s.nginxPort, connections, "3s", "/empty", "/empty").first);
            }
        const double ours = median(probe), theirs = median(nginx);
        state.counters["server_requests_per_s"] = ours;
        state.counters["nginx_requests_per_s"] = theirs;
        state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
        addToSummary(connections, ours, theirs);
    }
}

// Two million requests over 32 connections: the probe's memory stays flat.
void BM_ServerMemoryOverTwoMillionRequests(benchmark::State& state) {
    Servers& s = servers();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    for (auto _ : state) {
        s.load(s.probePort, 32, "2s", "/session/open", "/probe/ping");  // warm-up
        const long before = residentKilobytes(s.probe->pid());
        double requests = 0;
        while (requests < 2e6) {
            const auto [rate, made] = s.load(s.probePort, 32, "10s", "/session/open", "/probe/ping");
            if (made <= 0) break;
            requests += made;
        }
        state.counters["requests"] = requests;
        state.counters["rss_before_kB"] = double(before);
        state.counters["rss_after_kB"] = double(residentKilobytes(s.probe->pid()));
    }
}

}  // namespace

BENCHMARK(BM_WrkAgainstNginx)->Arg(1)->Arg(8)->Arg(32)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ServerMemoryOverTwoMillionRequests)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
