/*
 * Runs nginx and linkprobe as child processes pinned to one CPU and drives either of them with wrk
 * from the remaining CPUs. The constructor writes the configuration and the Lua script into a
 * folder named after the process, starts both servers and waits until their ports are known and
 * nginx answers. If that fails it leaves a message in error_ instead of throwing, so callers check
 * the error before they ask for a load. Each load is one blocking wrk run whose printed report is
 * parsed into a Turn, and a run with errors or without a rate throws RunFailed. The destructor
 * stops the servers before it deletes their folder.
 */
#include "WrkLoad.h"

#include "PeerRace.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mv::bench {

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

// What the command printed on both outputs, and whether it ended with status 0.
std::pair<std::string, bool> run(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {"could not run `" + command + "`", false};
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    // pclose gives the shell's wait status, which is 0 only for a normal exit with code 0.
    return {output, pclose(pipe) == 0};
}

// The address leaves the port at 0, so bind lets the kernel pick a free one and getsockname reads
// it back. The socket is closed again so that nginx can bind the port itself.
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
        // Each try takes a new socket, since one whose connect has failed cannot portably be used
        // again. A hundred tries with 50 ms between them make the 5 s of the error message.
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

// The highest allowed CPU goes to the servers and the others to wrk: with 0 to 3 allowed,
// serverCpu is 3 and clientCpus is "0,1,2".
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
        // A lone CPU stays in both sets, because an empty set would be refused by
        // sched_setaffinity.
        if (CPU_COUNT(&allowed) > 1) CPU_CLR(serverCpu, &client);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &client)) clientCpus += (clientCpus.empty() ? "" : ",") + std::to_string(cpu);
        // wrk is this program's child and inherits its CPUs.
        sched_setaffinity(0, sizeof client, &client);
    }
};

// Must be built only once: the constructor narrows this process's own affinity, so a second
// instance would no longer see the servers' CPU among those allowed.
const Cpus& cpus() {
    static const Cpus instance;
    return instance;
}

// The number that follows `label` in wrk's output, or -1 when the label is not there.
double after(const std::string& output, const std::string& label) {
    const size_t at = output.find(label);
    // atof skips the spaces after the label and stops at the first character that is not part of
    // the number.
    return at == std::string::npos ? -1 : std::atof(output.c_str() + at + label.size());
}

// wrk's line that starts with `label`, without its indent.
std::string lineOf(const std::string& output, const std::string& label) {
    const size_t at = output.find(label);
    if (at == std::string::npos) return {};
    // On a last line without a newline, npos minus the position is still a huge count, which
    // substr cuts to the end of the text.
    return output.substr(at, output.find('\n', at) - at);
}

}  // namespace

// A child process on the servers' CPU; stopped with SIGTERM and reaped when released.
class WrkServers::Child {
public:
    Child(const std::string& program, const std::vector<std::string>& args, const std::string& output) {
        // Read before the fork, so that a first call to cpus() narrows the parent and not just the
        // child. The child then has to move itself, as it inherits the client's CPUs.
        const cpu_set_t cpu = cpus().server;
        pid_ = fork();
        if (pid_ == 0) {
            sched_setaffinity(0, sizeof cpu, &cpu);
            if (FILE* out = std::fopen(output.c_str(), "w")) dup2(fileno(out), STDOUT_FILENO);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // Reached only when execv fails; _exit leaves without running the parent's exit
            // handlers or flushing its copied stdio buffers.
            _exit(127);
        }
    }
    ~Child() {
        // After a failed fork pid_ is -1, and kill with -1 would signal every process this user
        // may signal.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

WrkServers::WrkServers() : folder_(fs::temp_directory_path() / ("mv-wrk-" + std::to_string(getpid()))) {
    // The shell prints nothing for a command it cannot find, so empty output means that wrk is
    // missing.
    if (run("command -v wrk").first.empty() || !fs::exists("/usr/sbin/nginx")) {
        error_ = "wrk or nginx is not installed (scripts/install-deps)";
        return;
    }
    nginxPort_ = freePort();
    fs::create_directories(folder_ / "www");
    // Leaves mode 755: nginx started as root serves from a worker under another user, which must
    // be able to read the folder.
    fs::permissions(folder_, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
    std::ofstream(folder_ / "www" / "empty").flush();
    // The temporary stream closes at the end of its statement, so the file is complete before a
    // server or wrk opens it.
    std::ofstream(folder_ / "load.lua") << kScript;
    // With "daemon off" nginx stays in the foreground, so the forked pid is its master process and
    // SIGTERM reaches it.
    std::ofstream(folder_ / "nginx.conf")
        << "worker_processes 1;\ndaemon off;\npid " << (folder_ / "nginx.pid").string() << ";\nerror_log "
        << (folder_ / "error.log").string()
        << ";\nevents { worker_connections 1024; }\nhttp { access_log off; server { listen 127.0.0.1:" << nginxPort_
        << "; root " << (folder_ / "www").string() << "; } }\n";
    nginx_ = std::make_unique<Child>(
        "/usr/sbin/nginx", std::vector<std::string>{"-c", (folder_ / "nginx.conf").string(), "-p", folder_.string()},
        "/dev/null");
    // linkprobe sits in bin/ beside the folder of the program that runs the race.
    const fs::path probeProgram = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "linkprobe";
    probe_ = std::make_unique<Child>(probeProgram.string(), std::vector<std::string>{"serve"},
                                     (folder_ / "probe.out").string());
    // The file is opened afresh on each pass until its third word reads as a number, which is the
    // port; until then probePort_ stays 0 and the loop goes on.
    for (int i = 0; i < 100 && probePort_ == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream out(folder_ / "probe.out");
        std::string listening;
        unsigned port = 0;
        if (out >> listening >> listening >> port) probePort_ = uint16_t(port);
    }
    if (probePort_ == 0) error_ = probeProgram.string() + " serve did not say where it listens within 5 s";
    else if (!waitForPort(nginxPort_)) error_ = "nginx did not listen within 5 s";
}

WrkServers::~WrkServers() {
    probe_.reset();
    nginx_.reset();
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

pid_t WrkServers::probePid() const { return probe_ ? probe_->pid() : -1; }

std::string WrkServers::placement() const {
    const Cpus& c = cpus();
    // A comma in the list means more than one CPU: "0" gives "CPU 0", "0,1,2" gives "CPUs 0,1,2".
    return "server on CPU " + std::to_string(c.serverCpu) + ", wrk on CPU" +
           (c.clientCpus.find(',') == std::string::npos ? " " : "s ") + c.clientCpus +
           (CPU_COUNT(&c.client) == 1 && CPU_EQUAL(&c.client, &c.server) ? " (one CPU: shared)" : "");
}

WrkServers::Turn WrkServers::load(uint16_t port, int connections, const std::string& duration,
                                  const std::string& first, const std::string& later) const {
    // As many threads as connections, which the script needs to keep one cookie per connection.
    // What follows "--" reaches the script's init as its arguments.
    const auto [output, ended] =
        run("wrk -t " + std::to_string(connections) + " -c " + std::to_string(connections) + " -d " + duration +
            " -s " + (folder_ / "load.lua").string() + " http://127.0.0.1:" + std::to_string(port) + " -- " + first +
            " " + later);
    Turn turn{after(output, "Requests/sec:"), 0};
    const size_t total = output.find(" requests in ");
    if (total != std::string::npos) {
        // The count stands before the label, so parsing starts at the beginning of that line: "
        // 60000 requests in 3.00s" gives 60000.
        const size_t line = output.rfind('\n', total);
        turn.requests = std::atof(output.c_str() + (line == std::string::npos ? 0 : line + 1));
    }
    if (!ended || turn.perSecond < 0 || total == std::string::npos) {
        // For empty output find_last_not_of returns npos, and npos + 1 is 0, so the text stays
        // empty.
        std::string said = output.substr(0, output.find_last_not_of('\n') + 1);
        for (char& c : said)
            if (c == '\n') c = ' ';
        throw RunFailed("wrk gave no rate: " + said);
    }
    // wrk prints these lines only when there were such replies or errors.
    for (const char* label : {"Non-2xx or 3xx responses:", "Socket errors:"}) {
        const std::string line = lineOf(output, label);
        if (!line.empty()) throw RunFailed("wrk's " + line + " (of " + std::to_string(long(turn.requests)) + " requests)");
    }
    // A rate of 0 must not reach callers that divide by it to get the time per request.
    if (turn.perSecond <= 0) throw RunFailed("no request was answered in " + duration);
    return turn;
}

}  // namespace mv::bench
