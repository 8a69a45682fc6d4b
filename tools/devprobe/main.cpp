// devprobe: uses the measuring-device link as the application does, from a terminal.
//   devprobe info      the identity of each connected device
//   devprobe entries   the stored measurements, one a line
//   devprobe measure   waits for the next measurement and prints it
// Options: --wait SECONDS (how long to wait for a device, 5 by default), --verbose (the link's log).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "device/MVDeviceManager.h"
#include "device/MVTintoraLogging.h"
#include "platform/foundation/RunLoop.h"

namespace {

// Turns the main run loop for the given time instead of sleeping, so that work queued on the loop
// is carried out while the tool waits.
void runFor(double seconds) {
    mv::RunLoop::main().runUntilDate(mv::Date{mv::Date::now().secondsSinceReferenceDate + seconds});
}

// Runs the loop until `done` or until `seconds` have passed (forever when negative).
template <typename Done>
bool runUntil(Done done, double seconds) {
    // done is asked before the clock, so a condition that already holds succeeds even with 0
    // seconds. The loop turns in slices of 0.05 s, which means that a change is noticed up to a
    // slice late and the deadline can be overrun by about as much. With negative seconds the end
    // time is computed but not consulted.
    const double end = mv::Date::now().secondsSinceReferenceDate + seconds;
    while (!done()) {
        if (seconds >= 0 && mv::Date::now().secondsSinceReferenceDate >= end) return false;
        runFor(0.05);
    }
    return true;
}

std::string text(const std::optional<std::string>& value) { return value ? *value : "-"; }

std::string color(const mv::TintoraRGBColor& c) {
    char out[64];
    std::snprintf(out, sizeof out, "%.4f %.4f %.4f", c.red, c.green, c.blue);
    return out;
}

std::string timestamp(const std::optional<mv::Date>& date) {
    if (!date) return "-";
    // floor rounds towards the past where a plain cast would round towards zero: -0.5 becomes -1,
    // the second that holds that moment. gmtime_r then splits it in UTC, which the Z in the format
    // states.
    const std::time_t seconds = std::time_t(std::floor(date->unixSeconds()));
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char out[32];
    std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return out;
}

// Keeps one entry on one line with tabs between the fields. The parts of a multi-colour entry
// follow as further fields marked with '+', so the number of fields varies from line to line.
void printEntry(const mv::MVTintoraDeviceEntry& e) {
    std::printf("%s\t%s\tA/10 %s\tD65/10 %s\tmode %d\t%s\tpage %s\trow %s\tcolumn %s", e.fandeckName.c_str(),
                e.colorName.c_str(), color(e.rgbA10).c_str(), color(e.rgbD6510).c_str(), e.measurementMode,
                timestamp(e.measurementTimestamp).c_str(), e.fandeckPageName.c_str(), e.fandeckRowName.c_str(),
                e.fandeckColumnName.c_str());
    if (const auto more = e.multiColorEntries())
        for (const auto& m : *more) std::printf("\t+ %s %s", m->fandeckName.c_str(), m->colorName.c_str());
    std::printf("\n");
}

// Values the device may lack go through text and show as "-", so the list has the same lines for
// each device.
void printIdentity(size_t number, mv::MVTintoraDevice& d) {
    std::printf("device %zu\n  name: %s\n  manufacturer: %s\n  model: %s\n  serial number: %s\n  firmware: %s\n"
                "  hardware: %s\n  bootloader: %s\n  chip ID: %s\n  communication buffer: %u\n",
                number, d.name().c_str(), d.manufacturer().c_str(), d.modelNumber().c_str(),
                text(d.serialNumber()).c_str(), text(d.firmwareRevision()).c_str(), d.hardwareRevision().c_str(),
                text(d.bootloaderRevision()).c_str(), text(d.chipdID()).c_str(), d.communicationBufferSize());
}

int usage() {
    std::fprintf(stderr, "usage: devprobe info|entries|measure [--wait SECONDS] [--verbose]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    double wait = 5;
    bool verbose = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // A --wait at the very end has no value to take, fails this test and ends in the usage
        // text. A negative value makes the search for a device wait without limit.
        if (arg == "--wait" && i + 1 < argc) wait = std::atof(argv[++i]);
        else if (arg == "--verbose") verbose = true;
        else return usage();
    }
    if (command != "info" && command != "entries" && command != "measure") return usage();
    // The empty handler is installed before load, so that messages logged while the device link
    // starts are silenced as well.
    if (!verbose) mv::MVTintoraLogging::setLogginHandler([](const std::string&) {});

    mv::RunLoop::ensureApplication();
    mv::MVTintoraDevice::load();
    const auto registry = mv::MVDeviceManager::existingDeviceManager();
    if (!registry) {
        std::fprintf(stderr, "devprobe: the device registry is switched off (MVTintoraDeviceIgnoreDeviceManager)\n");
        return 1;
    }
    // Devices are found while the run loop turns, so the list is polled and not read once.
    if (!runUntil([&] { return !registry->devices().empty(); }, wait)) {
        std::fprintf(stderr, "devprobe: no measuring device connected\n");
        return 1;
    }
    // Reading entries and measuring use the first device in the list; only info goes through all
    // of them.
    const auto device = registry->devices().front();

    if (command == "info") {
        runFor(0.2);  // other devices opening at the same moment
        size_t number = 0;
        for (const auto& d : registry->devices()) printIdentity(++number, *d);
        return 0;
    }
    if (command == "entries") {
        // The outer optional tells whether the handler has run, the inner one whether it brought a
        // list. Empty outside means still waiting; a held nullopt means that reading failed. An
        // empty list is a success and prints nothing.
        std::optional<std::optional<mv::TintoraEntryList>> result;
        device->enumerateEntriesWithHandler([&](const std::optional<mv::TintoraEntryList>& list) { result = list; });
        // The handler writes to a local by reference, so the function must not return before it
        // has been called; hence a wait without a time limit.
        runUntil([&] { return result.has_value(); }, -1);
        if (!*result) {
            std::fprintf(stderr, "devprobe: reading the stored measurements failed\n");
            return 1;
        }
        for (const auto& entry : **result) printEntry(*entry);
        return 0;
    }
    std::shared_ptr<mv::MVTintoraDeviceEntry> measured;
    device->setMeasurementHandler([&](const mv::TintoraEntryPtr& entry) { measured = entry; });
    // The prompt goes to standard error, which leaves standard output to the measurement alone.
    std::fprintf(stderr, "devprobe: waiting for a measurement on %s\n", device->name().c_str());
    // A lost connection ends the wait too, since no time limit would. The test that follows looks
    // at the entry and not at the connection, so a measurement that arrives just before the device
    // leaves is still printed.
    runUntil([&] { return measured != nullptr || !device->isConnected(); }, -1);
    if (!measured) {
        std::fprintf(stderr, "devprobe: the device went away\n");
        return 1;
    }
    printEntry(*measured);
    return 0;
}
