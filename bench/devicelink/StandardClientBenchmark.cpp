// The device-link server under a standard HTTP load generator: wrk against `linkprobe serve`
// (each connection opens its session, then pings with its cookie) and, in the same run with the
// same client, against nginx with one worker serving an empty file on loopback (WrkLoad.h: both
// servers on the same one CPU, wrk on the others). The two take turns three times at each of 1, 8
// and 32 connections, each going first in every other turn, so that a change in the machine's
// load falls on both: the medians of time per request and their ratio go into `make bench`'s
// table. A turn in which a reply was not 2xx, a request met a socket error, or wrk gave no rate
// fails its row, and a row fails when the servers cannot start (wrk or nginx missing:
// scripts/install-deps has them). Then the probe's resident memory before and after two million
// requests, whose failure fails a row of its own.
#include "PeerRace.h"
#include "WrkLoad.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include <unistd.h>

namespace {

using mv::bench::WrkServers;

WrkServers& servers() {
    static WrkServers instance;
    return instance;
}

long residentKilobytes(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// One turn of a side: microseconds per request, so that a ratio below 1 means faster than the
// peer there as in every other row.
mv::bench::Measure turn(int connections, bool ours) {
    return [connections, ours](std::string& note) {
        const WrkServers& s = servers();
        if (!s.error().empty()) throw mv::bench::RunFailed(s.error());
        const WrkServers::Turn made = ours ? s.load(s.probePort(), connections, "3s", "/session/open", "/probe/ping")
                                           : s.load(s.nginxPort(), connections, "3s", "/empty", "/empty");
        if (ours) note = "every reply 2xx; " + s.placement() + "; ours answers a session's ping, nginx an empty file";
        return 1e6 / made.perSecond;
    };
}

const bool registered = [] {
    for (const int connections : {1, 8, 32})
        mv::bench::AlternatingRace("device link, wrk, " + std::to_string(connections) + " connection" +
                                       (connections == 1 ? "" : "s"),
                                   "nginx", 3, "us/request", turn(connections, true), turn(connections, false));
    return true;
}();

// Two million requests over 32 connections: the probe's memory stays flat.
void BM_ServerMemoryOverTwoMillionRequests(benchmark::State& state) {
    const WrkServers& s = servers();
    if (!s.error().empty()) {
        state.SkipWithError(s.error().c_str());
        return;
    }
    for (auto _ : state) {
        double requests = 0;
        long before = 0;
        try {
            s.load(s.probePort(), 32, "2s", "/session/open", "/probe/ping");  // warm-up
            before = residentKilobytes(s.probePid());
            while (requests < 2e6) requests += s.load(s.probePort(), 32, "10s", "/session/open", "/probe/ping").requests;
        } catch (const mv::bench::RunFailed& failed) {
            state.SkipWithError(failed.what());
            break;
        }
        state.counters["requests"] = requests;
        state.counters["rss_before_kB"] = double(before);
        state.counters["rss_after_kB"] = double(residentKilobytes(s.probePid()));
    }
}

}  // namespace

BENCHMARK(BM_ServerMemoryOverTwoMillionRequests)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
MV_RACE_MAIN()
