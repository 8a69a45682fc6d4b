#pragma once
// The measuring device's side of the link, as a state machine: command frames in, response and
// message frames out. It keeps a measurement history, a guide list, settings and a small file
// system, and can be told to misbehave. The port that carries its bytes is SimulatorPort.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "device/DCByteBuffer.h"
#include "platform/foundation/Value.h"

namespace mv::sim {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// One measurement as the device matched it against its guides.
struct SimMeasurement {
    int year = 2026, month = 1, day = 2, hour = 3, minute = 4, second = 5;
    Rgb a10, d65;
    std::string fandeckName, colorName, pageName, rowName, columnName;
    std::string secondLine, bottomLeft, bottomRight, metadata, textTag, audioFilename;
    uint8_t mode = 0;
};

struct SimGuide {
    std::string name;
    uint8_t status = 0;
    std::string version, shortName, edition, supplier, uuid, partNumber, fileName;
    int32_t fileSize = 0;
};

struct SimIdentity {
    Data chipID = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    std::vector<std::string> infoTexts = {"TNT-000042", "20120131T09:30", "Tintora", "Total 1048576",
                                          "Used 2048", "Free 1046528"};
    std::string firmware = "1.0", bootloader = "0.9";
    uint32_t communicationBufferSize = 512;
};

struct SimSettings {
    uint8_t aperture = 1, deviceMode = 0, calibrationState = 1, batteryPercent = 80, batteryBits = 0;
    int32_t secondsToCalibrationExpiry = 86400;
    Data time = {0x07, 0xEA, 1, 2, 3, 4, 5};  // 7-byte device clock
    bool failCalibration = false;
};

// Ways to misbehave, each counted down as it is used.
struct SimFaults {
    int dropReplies = 0;          // answer nothing
    int damageReplies = 0;        // answer with a broken preamble
    int truncateReplies = 0;      // answer with the first half of the frame only
    std::map<unsigned, int> busyRecords;  // record index -> SYSTEM_BUSY answers before the record
    double replyDelay = 0;        // seconds before each answer
    std::optional<uint16_t> disconnectOnCommand;     // hang up instead of answering this command
    std::optional<uint16_t> messageBeforeReplyTo;    // slip a device message in before this reply
    std::map<uint16_t, uint16_t> failCommands;       // command -> result code to answer with
    size_t noiseBeforeReply = 0;  // bytes of line noise sent ahead of each of the next answers,
    int noisyReplies = 0;         // this many of them
};

class SimulatedDevice {
public:
    // Hooks to the port: send bytes, run something later, hang up.
    struct Port {
        std::function<void(const Data&)> send;
        std::function<void(double seconds, std::function<void()>)> later;
        std::function<void()> hangUp;
    };

    explicit SimulatedDevice(Port port);

    // Bytes written by the link.
    void receive(const uint8_t* bytes, size_t count);

    // What a person does on the device. Messages go out only while the link has switched the
    // interrupt pipe on, as the real device does.
    void takeMeasurement(const SimMeasurement& result, const std::vector<SimMeasurement>& more = {});
    void pickColor(const SimMeasurement& colour);      // a colour chosen in the device's picker
    void recallFromHistory(size_t index);              // shows an older entry; it becomes entry 0
    void deleteOnDevice(size_t index);
    void calibrate();
    void switchOff();                                  // BT_OFF
    void sendMessage(uint16_t code, const Data& data = {});
    void sendRaw(const Data& bytes);                   // anything at all, for garbage tests

    SimIdentity identity;
    SimSettings settings;
    SimFaults faults;
    std::vector<SimMeasurement> history;               // newest first
    std::vector<SimGuide> guides;
    std::map<std::string, Data> files;
    bool interruptPipeActive = false;
    bool genericCommandsEnabled = false;
    // Every command received, in order: code and parameters.
    std::vector<std::pair<uint16_t, Data>> received;

    static SimMeasurement sampleMeasurement(int number);
    static std::vector<SimGuide> sampleGuides();

private:
    struct Reply {
        uint16_t result;
        Data data;
    };
    void handleCommand(uint16_t code, const Data& parameters);
    Reply answer(uint16_t code, const Data& parameters);
    Reply fileCommand(uint16_t code, const Data& parameters);
    void reply(uint16_t code, const Reply& reply);
    void deliver(const Data& frame);
    void runMeasurement();

    Port port_;
    DCByteBuffer input_;
    std::vector<SimMeasurement> pendingResult_;  // served by GET_MULTI_COLOR
    std::string openFile_;
    uint8_t openMode_ = 0;
    Data fileBuffer_;
    size_t readPosition_ = 0;
    bool hungUp_ = false;
};

Data encodeRecord(const SimMeasurement& m);
Data encodeMultiColor(const std::vector<SimMeasurement>& entries);
Data encodeGuideList(const std::vector<SimGuide>& guides);
// `count` bytes of line noise, the same each time. Any preamble in it announces a length no frame
// may have, so no frame ever begins in it, whatever follows it.
Data lineNoise(size_t count);

}  // namespace mv::sim
