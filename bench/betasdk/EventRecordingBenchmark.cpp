// The SDK's recorder under load: after a handshake with the service's stand-in (TLS on loopback),
// 10,000 events are recorded on the main thread one after the other; each is packed into a batch
// and queued for the network thread at once. Reports events per second until the last batch is
// answered, and the longest and the 99th-percentile time a recordEvent call holds the main
// thread (the goal is under 1 ms).
#include <benchmark/benchmark.h>

#include "PeerRace.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>

#include "ServiceStandIn.h"
#include "betasdk/TFAirTrafficController.h"
#include "betasdk/TFNetworkManager.h"
#include "platform/foundation/RunLoop.h"

namespace {

using Clock = std::chrono::steady_clock;
using mv::betasdk::TFAirTrafficController;
using mv::betasdk::TFNetworkManager;

constexpr int kEvents = 10000;

template <typename Done>
void pumpUntil(Done done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

void BM_RecordAndSendEvents(benchmark::State& state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "mvbench-XXXXXX").string();
    const std::filesystem::path home = mkdtemp(pattern.data());
    setenv("MYVELTORA_HOME", home.c_str(), 1);
    setenv("MV_SOURCE_DIR", MV_SOURCE_DIR, 0);
    mv::RunLoop::ensureApplication();
    ServiceStandIn service(home / "standin");
    service.becomeTheService();
    service.setKnobs(R"({"valid": true})");

    auto recorder = std::make_shared<TFAirTrafficController>();
    recorder->setTeamToken("0123456789abcdef0123456789abcdef_QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNk");
    recorder->startSession();
    TFNetworkManager& network = TFNetworkManager::sharedNetworkManager();
    pumpUntil([&] { return recorder->teamTokenValid() && !network.hasQueuedItems(); });
    const size_t before = service.requests("sessions").size();

    std::vector<double> stalls;
    stalls.reserve(kEvents);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < kEvents; ++i) {
            const auto call = Clock::now();
            recorder->recordEvent(mv::betasdk::TFEventType::Feedback);
            stalls.push_back(std::chrono::duration<double, std::milli>(Clock::now() - call).count());
        }
        pumpUntil([&] { return !network.hasQueuedItems(); });
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::sort(stalls.begin(), stalls.end());
    state.counters["events_per_second"] = kEvents / seconds;
    state.counters["longest_stall_ms"] = stalls.back();
    state.counters["p99_stall_ms"] = stalls[stalls.size() * 99 / 100];
    state.counters["median_stall_ms"] = stalls[stalls.size() / 2];
    state.counters["batches_received"] = double(service.requests("sessions").size() - before);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

}  // namespace

BENCHMARK(BM_RecordAndSendEvents)->Iterations(1)->Unit(benchmark::kMillisecond);

MV_RACE_MAIN()
