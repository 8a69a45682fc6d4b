#pragma once
// A device link against the simulator over a real pseudo-terminal, on the real run loop.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "device/MVDeviceManager.h"
#include "device/MVTintoraLogging.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "tintorasim/SimulatorPort.h"

namespace mv::test {

// Runs the loop in real time, without moving a stepped clock, until `done` or ten seconds.
bool waitUntil(const std::function<bool()>& done, double seconds = 10.0);
// Runs the loop in real time for a short while (to let bytes that should not come, not come).
void settle(double seconds = 0.05);

// Records what a device tells its delegate.
struct RecordingDelegate : MVTintoraDeviceDelegate {
    std::vector<std::string> calls;
    std::vector<TintoraEntryPtr> measurements;
    std::vector<std::optional<Error>> errors;
    std::vector<unsigned> deletedIndexes;
    void tintoraDeviceDidOpen(MVTintoraDevice&) override { calls.push_back("open"); }
    void tintoraDeviceDidClose(MVTintoraDevice&) override { calls.push_back("close"); }
    void tintoraDeviceDidBeginMeasurement(MVTintoraDevice&) override { calls.push_back("begin"); }
    void tintoraDeviceDidTakeMeasurement(MVTintoraDevice&, const TintoraEntryPtr& e, const std::optional<Error>& error) override {
        calls.push_back("take");
        measurements.push_back(e);
        errors.push_back(error);
    }
    void tintoraDeviceDidBeginCalibration(MVTintoraDevice&) override { calls.push_back("calibrating"); }
    void tintoraDeviceDidFinishCalibrationWithError(MVTintoraDevice&, const std::optional<Error>& error) override {
        calls.push_back("calibrated");
        errors.push_back(error);
    }
    void tintoraDeviceDidChangeActiveMeasurement(MVTintoraDevice&, const TintoraEntryPtr& e) override {
        calls.push_back("active");
        measurements.push_back(e);
    }
    void tintoraDeviceDidDeleteAllEntries(MVTintoraDevice&) override { calls.push_back("deleteAll"); }
    void tintoraDeviceDidDeleteEntryAtIndex(MVTintoraDevice&, unsigned index) override {
        calls.push_back("delete");
        deletedIndexes.push_back(index);
    }
};

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Offers a simulated device and starts the registry (once); returns the port.
    sim::SimulatorPort& addSimulator(const std::string& serial = "TNT-000042");
    // Adds a simulator and waits until the registry announces its device.
    std::shared_ptr<MVTintoraDevice> connectDevice();
    void useSteppedClock();

    sim::SimulatedDevice& sim() { return ports_.front()->device(); }
    // Codes of the commands the simulator received since `from`.
    std::vector<uint16_t> receivedCodes(size_t from = 0);
    size_t logCount(const std::string& text) const;

    std::vector<std::unique_ptr<sim::SimulatorPort>> ports_;
    std::shared_ptr<void> observer_ = std::make_shared<int>();
    std::vector<std::shared_ptr<MVTintoraDevice>> connected_, disconnected_;
    std::vector<std::string> log_;
    std::shared_ptr<SteppedClock> clock_;
    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
};

// Results of an asynchronous command.
struct Outcome {
    bool done = false;
    int calls = 0;
    std::optional<Data> data;
    std::optional<Error> error;
    TintoraCommandCompletion completion() {
        return [this](const TintoraCommandPtr&, const std::optional<Data>& d, const std::optional<Error>& e) {
            done = true;
            ++calls;
            data = d;
            error = e;
        };
    }
};

}  // namespace mv::test
