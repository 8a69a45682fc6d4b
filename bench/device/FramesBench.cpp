// How fast the link cuts frames out of what the port delivers and parses the replies it gets
// most: history records during an enumeration.
#include <benchmark/benchmark.h>

#include "PeerRace.h"

#include "device/DCByteBuffer.h"
#include "device/MVTintoraDeviceEntry.h"
#include "device/TintoraFrame.h"
#include "tintorasim/SimulatedDevice.h"

namespace {

mv::Data recordFrames(int count) {
    mv::Data stream;
    for (int i = 0; i < count; ++i) {
        const auto frame = mv::tintoraResponseFrame(0x7820, 0x3301, mv::sim::encodeRecord(mv::sim::SimulatedDevice::sampleMeasurement(i)));
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

// The stream arrives in reads of at most 128 bytes, as the transport takes it.
void BM_CutFramesIn128BytePieces(benchmark::State& state) {
    const mv::Data stream = recordFrames(1000);
    for (auto _ : state) {
        mv::DCByteBuffer buffer;
        size_t frames = 0;
        for (size_t at = 0; at < stream.size(); at += 128) {
            buffer.append(stream.data() + at, std::min<size_t>(128, stream.size() - at));
            mv::readTintoraFrames(buffer, [&](const mv::TintoraFrame&) { ++frames; }, [](mv::TintoraCutStep, size_t) {});
        }
        benchmark::DoNotOptimize(frames);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(BM_CutFramesIn128BytePieces);

void BM_ParseHistoryRecord(benchmark::State& state) {
    const mv::Data record = mv::sim::encodeRecord(mv::sim::SimulatedDevice::sampleMeasurement(7));
    for (auto _ : state) benchmark::DoNotOptimize(mv::MVTintoraDeviceEntry::entryFromData(record));
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ParseHistoryRecord);

}  // namespace

MV_RACE_MAIN()
