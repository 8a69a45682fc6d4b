/*
 * Plays the device end of the Tintora link in memory. Bytes from the link enter through receive,
 * are cut into frames, and each command is logged, answered from the device's state (history,
 * guides, settings, files) and sent back through the port, with configured faults applied along
 * the way. Actions such as takeMeasurement change that same state first and then announce it by
 * message. Outgoing bytes all pass through deliver, which stays silent once the device has hung
 * up. There is no locking, so calls and the port's delayed callbacks must not run at the same
 * time.
 */
#include "tintorasim/SimulatedDevice.h"

#include <algorithm>
#include <utility>

#include "device/DCData.h"
#include "device/TintoraCodes.h"
#include "device/TintoraFrame.h"

namespace mv::sim {

namespace {

// A delete request carrying exactly these six bytes empties the history instead of removing one
// entry.
constexpr uint8_t kDeleteAllMagic[] = {0x00, 0x00, 0xF4, 0x98, 0xC6, 0x82};

// Reads the high byte first, so {0x80, 0x02} gives 0x8002. There is no bounds check: callers make
// sure that at + 1 lies inside d.
uint16_t be16(const Data& d, size_t at) { return uint16_t(d[at] << 8 | d[at + 1]); }

void writeRgb(DCData& out, const Rgb& c) {
    out.writeByte(c.r);
    out.writeByte(c.g);
    out.writeByte(c.b);
}

}  // namespace

// The layout is positional, with no tags or field lengths written here, so the order of the writes
// is the format. Text is UTF-16LE except for the audio file name, which is ASCII.
Data encodeRecord(const SimMeasurement& m) {
    DCData out = DCData::mutableWithSwap(true);
    out.writeShort(0);
    out.writeShort(int16_t(m.year));
    for (const int v : {m.month, m.day, m.hour, m.minute, m.second}) out.writeByte(uint8_t(v));
    writeRgb(out, m.a10);
    writeRgb(out, m.d65);
    for (const std::string* s : {&m.fandeckName, &m.colorName, &m.pageName, &m.rowName, &m.columnName, &m.secondLine,
                                 &m.bottomLeft, &m.bottomRight, &m.metadata, &m.textTag})
        out.writeUTF16LEString(*s);
    out.writeASCIIString(m.audioFilename);
    out.writeByte(m.mode);
    return out.data();
}

// Unlike encodeRecord, this leads with an entry count and leaves out the date, the remaining texts
// and the audio name, so the two layouts can't share a reader.
Data encodeMultiColor(const std::vector<SimMeasurement>& entries) {
    DCData out = DCData::mutableWithSwap(true);
    out.writeShort(1);
    out.writeShort(int16_t(entries.size()));
    for (const SimMeasurement& m : entries) {
        writeRgb(out, m.a10);
        writeRgb(out, m.d65);
        for (const std::string* s : {&m.fandeckName, &m.colorName, &m.pageName, &m.rowName, &m.columnName})
            out.writeUTF16LEString(*s);
        out.writeByte(m.mode);
    }
    return out.data();
}

Data encodeGuideList(const std::vector<SimGuide>& guides) {
    DCData out = DCData::mutableWithSwap(true);
    out.writeShort(1);
    out.writeShort(int16_t(guides.size()));
    for (const SimGuide& g : guides) {
        out.writeUTF16LEString(g.name);
        out.writeByte(g.status);
        for (const std::string* s : {&g.version, &g.shortName, &g.edition, &g.supplier, &g.uuid, &g.partNumber, &g.fileName})
            out.writeUTF16LEString(*s);
        out.writeLong(g.fileSize);
    }
    return out.data();
}

Data lineNoise(size_t count) {
    Data out(count);
    // A xorshift generator with a fixed seed, which makes every run produce the same bytes. The
    // seed must not be zero, because the shifts and XORs would then yield zero forever.
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (uint8_t& byte : out) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = uint8_t(state >> 24);
    }
    // Overwrites the byte after each preamble pair. The new 0xFF may itself complete a pair with a
    // neighbour, but the scan moves forward one byte at a time and so tests that pair next.
    // Writing the bound as i + 2 < count, not i < count - 2, avoids unsigned wrap for counts below
    // two.
    for (size_t i = 0; i + 2 < count; ++i) {
        const uint16_t pair = be16(out, i);
        if (pair == kTintoraCommandPreamble || pair == kTintoraMessagePreamble) out[i + 2] = 0xFF;
    }
    return out;
}

// Derives distinguishable values from number: 3 gives "TNT 103 C", "Page 3", "note3.wav" and
// minute 4 replaced by 3. The colour bytes wrap at 256 and the minute at 60, so only the texts
// stay distinct for large numbers.
SimMeasurement SimulatedDevice::sampleMeasurement(int number) {
    SimMeasurement m;
    m.a10 = {uint8_t(200), uint8_t(number), uint8_t(255)};
    m.d65 = {uint8_t(190), uint8_t(number + 10), uint8_t(240)};
    m.fandeckName = "HUE CIRCLE";
    m.colorName = "TNT " + std::to_string(100 + number) + " C";
    m.pageName = "Page " + std::to_string(number);
    m.rowName = "Row 2";
    m.columnName = "Column 3";
    m.secondLine = "dE 0.8";
    m.bottomLeft = "A";
    m.bottomRight = "B";
    m.metadata = "meta";
    m.textTag = "tag";
    m.audioFilename = "note" + std::to_string(number) + ".wav";
    m.mode = 1;
    m.minute = number % 60;
    return m;
}

std::vector<SimGuide> SimulatedDevice::sampleGuides() {
    return {{"HUE CIRCLE", 2, "1.0", "FG", "2026", "Veltora", "3C1E6F9A-0000-4000-8000-000000000001",
             "GP1601", "formula.tdb", 123456},
            {"NEUTRAL STEPS", 0, "1.1", "TCX", "2025", "Veltora", "3C1E6F9A-0000-4000-8000-000000000002",
             "FHIC200", "tcx.tdb", 654321}};
}

SimulatedDevice::SimulatedDevice(Port port) : guides(sampleGuides()), port_(std::move(port)) {}

void SimulatedDevice::receive(const uint8_t* bytes, size_t count) {
    // Bytes collect in input_ across calls, since a frame may arrive in several pieces.
    input_.append(bytes, count);
    readTintoraFrames(
        input_,
        [&](const TintoraFrame& frame) {
            // Frames with another preamble or without a readable code are ignored and get no
            // reply. A command without parameters is handled as one with empty data.
            auto body = parseTintoraCodedBody(frame);
            if (frame.preamble == kTintoraCommandPreamble && body) handleCommand(body->code, body->rest.value_or(Data{}));
        },
        [](TintoraCutStep, size_t) {});
}

void SimulatedDevice::handleCommand(uint16_t code, const Data& parameters) {
    // Logged before any fault or hang-up check, so received also shows commands that were never
    // answered.
    received.emplace_back(code, parameters);
    if (hungUp_) return;
    if (faults.disconnectOnCommand == code) {
        // Cleared first, so it fires once. hungUp_ is set before the port is told, so nothing can
        // be delivered from inside the hangUp callback. The command itself is not carried out.
        faults.disconnectOnCommand.reset();
        hungUp_ = true;
        port_.hangUp();
        return;
    }
    // The command takes effect here, at once; replyDelay holds back only the answer. A later
    // command can therefore see the change before the first reply has gone out.
    const Reply r = answer(code, parameters);
    if (faults.replyDelay > 0) {
        // The reply is captured by value, but the device by pointer, so the device must outlive
        // whatever the port still has queued.
        port_.later(faults.replyDelay, [this, code, r] { reply(code, r); });
    } else {
        reply(code, r);
    }
}

// Applies the output faults in a fixed order: noise, then the extra message, then the reply
// itself. Counters go down when a reply is sent, not when its command arrives.
void SimulatedDevice::reply(uint16_t code, const Reply& r) {
    if (faults.noisyReplies > 0) {
        --faults.noisyReplies;
        deliver(lineNoise(faults.noiseBeforeReply));
    }
    if (faults.messageBeforeReplyTo == code) {
        faults.messageBeforeReplyTo.reset();
        // Goes straight to deliver, so this message is sent even while the interrupt pipe is off.
        deliver(tintoraMessageFrame(kTintoraMessageCode_NEW_MEASUREMENT_DATA, {}));
    }
    // Noise and the extra message have already gone out by now, and the command has already taken
    // effect; only its answer is lost.
    if (faults.dropReplies > 0) {
        --faults.dropReplies;
        return;
    }
    Data frame = tintoraResponseFrame(code, r.result, r.data);
    if (faults.damageReplies > 0) {
        --faults.damageReplies;
        // Flipping the second byte spoils the preamble while the length of the frame stays the
        // same. Damage takes precedence: truncateReplies is not used up until damageReplies
        // reaches zero.
        frame[1] ^= 0xFF;
    } else if (faults.truncateReplies > 0) {
        --faults.truncateReplies;
        frame.resize(frame.size() / 2);
    }
    deliver(frame);
}

void SimulatedDevice::deliver(const Data& frame) {
    if (!hungUp_) port_.send(frame);
}

SimulatedDevice::Reply SimulatedDevice::answer(uint16_t code, const Data& p) {
    // Checked before the switch, so a failed command changes nothing. The entry is not used up; it
    // applies until it is removed from the map.
    if (auto failure = faults.failCommands.find(code); failure != faults.failCommands.end())
        return {failure->second, {}};
    DCData out = DCData::mutableWithSwap(true);
    switch (code) {
    case kTintoraCommandCode_GET_CHIP_ID:
        out.writeByte(1);
        out.writeData(identity.chipID);
        out.writeByte(0);
        break;
    case kTintoraCommandCode_GET_INFO:
        out.writeLong(0);
        for (const std::string& text : identity.infoTexts) out.writeASCIIString(text);
        break;
    case kTintoraCommandCode_GET_FW_INFO:
        out.writeASCIIString(identity.firmware);
        break;
    case kTintoraCommandCode_GET_BL_INFO:
        out.writeASCIIString(identity.bootloader);
        break;
    case kTintoraCommandCode_GET_COM_BUF_SIZE:
        out.writeLong(int32_t(identity.communicationBufferSize));
        break;
    case kTintoraCommandCode_ACTIVATE_INTERRUPT_PIPE:
        if (p.size() != 1) return {kTintoraResultCode_PARAM_OUT_OF_RANGE, {}};
        // Any value other than 1 switches the pipe off.
        interruptPipeActive = p[0] == 1;
        break;
    case kTintoraCommandCode_NBR_OF_ENTRIES:
        out.writeShort(int16_t(history.size()));
        break;
    case kTintoraCommandCode_GET_RECORD_DATA: {
        // Record indexes arrive with 0x8000 added: 0x8002 asks for history[2], the third newest.
        // The size test must come first because be16 reads two bytes unchecked.
        if (p.size() != 2 || be16(p, 0) < 0x8000 || size_t(be16(p, 0) - 0x8000) >= history.size())
            return {kTintoraResultCode_INDEX_NOT_AVAILABLE, {}};
        const unsigned index = be16(p, 0) - 0x8000u;
        // Only an index that exists can be busy. With a count of 2, the first two requests get
        // SYSTEM_BUSY and the third gets the record.
        if (auto busy = faults.busyRecords.find(index); busy != faults.busyRecords.end() && busy->second > 0) {
            --busy->second;
            return {kTintoraResultCode_SYSTEM_BUSY, {}};
        }
        return {kTintoraResultCode_OK, encodeRecord(history[index])};
    }
    case kTintoraCommandCode_DELETE_RECORD_DATA:
        if (p.size() != 6) return {kTintoraResultCode_PARAM_OUT_OF_RANGE, {}};
        // Must be tested before the index: the pattern starts with two zero bytes and would
        // otherwise delete entry 0. Here the index is plain, without the 0x8000 that
        // GET_RECORD_DATA expects.
        if (std::equal(p.begin(), p.end(), kDeleteAllMagic)) {
            history.clear();
        } else if (be16(p, 0) < history.size()) {
            history.erase(history.begin() + be16(p, 0));
        } else {
            return {kTintoraResultCode_INDEX_NOT_AVAILABLE, {}};
        }
        break;
    case kTintoraCommandCode_GET_MULTI_COLOR:
        if (pendingResult_.empty()) return {kTintoraResultCode_DATA_NOT_AVAILABLE, {}};
        // The result is handed out once; asking again gives DATA_NOT_AVAILABLE until the next
        // measurement, even if this reply was dropped or damaged.
        return {kTintoraResultCode_OK, encodeMultiColor(std::exchange(pendingResult_, {}))};
    case kTintoraCommandCode_GET_FANDECKS:
        return {kTintoraResultCode_OK, encodeGuideList(guides)};
    case kTintoraCommandCode_SET_FANDECKS: {
        DCData in(p, true);
        const auto name = in.readUTF16LEString();
        if (!name || !in.canReadSize(1)) return {kTintoraResultCode_PARAM_OUT_OF_RANGE, {}};
        const uint8_t status = in.readByte();
        for (SimGuide& g : guides)
            if (g.name == *name) {
                g.status = status;
                return {kTintoraResultCode_OK, {}};
            }
        return {kTintoraResultCode_FANDEC_NAME_NOT_EXIST, {}};
    }
    case kTintoraCommandCode_GET_APERTURE:
        out.writeByte(settings.aperture);
        break;
    case kTintoraCommandCode_SET_APERTURE:
        if (p.size() != 1) return {kTintoraResultCode_PARAM_OUT_OF_RANGE, {}};
        settings.aperture = p[0];
        // Handed to the port because a direct send from here would go out ahead of the reply to
        // this command.
        port_.later(0, [this] { sendMessage(kTintoraMessageCode_APERATURE_CHANGED); });
        break;
    case kTintoraCommandCode_GET_DEVICE_MODE:
        out.writeByte(settings.deviceMode);
        break;
    case kTintoraCommandCode_GET_CALIBRATION_STATE:
        out.writeByte(settings.calibrationState);
        break;
    case kTintoraCommandCode_GET_TIME_TO_CALIB_EXPIRED:
        out.writeLong(settings.secondsToCalibrationExpiry);
        break;
    case kTintoraCommandCode_SET_TIME:
        if (p.size() != 7) return {kTintoraResultCode_PARAM_OUT_OF_RANGE, {}};
        // Stored as raw bytes and returned unchanged by GET_TIME; the clock does not advance.
        settings.time = p;
        break;
    case kTintoraCommandCode_GET_TIME:
        out.writeData(settings.time);
        break;
    case kTintoraCommandCode_GET_BATTERY_STATE:
        out.writeData({settings.batteryPercent, 0, 0, 0, 0, settings.batteryBits});
        break;
    case kTintoraCommandCode_FULL_INIT:
        // Progress goes out as messages ahead of the answer, as the device reports calibration.
        sendMessage(kTintoraMessageCode_CALIBRATION_START);
        sendMessage(settings.failCalibration ? kTintoraMessageCode_CALIBRATION_FAILED : kTintoraMessageCode_CALIBRATION_DONE);
        // A failed calibration keeps the previous state, and the command is still answered OK; the
        // failure shows in the message.
        if (!settings.failCalibration) settings.calibrationState = 1;
        break;
    case kTintoraCommandCode_TRIGGER_MEASUREMENT:
        // Deferred so that the measurement's messages are not sent from within answer, ahead of
        // the reply.
        port_.later(0, [this] { runMeasurement(); });
        break;
    case kTintoraCommandCode_GENERIC:
        if (p.size() != 27) return {kTintoraResultCode_PARAM_OUT_OF_RANGE, {}};
        genericCommandsEnabled = p[5] == 1;
        break;
    case kTintoraCommandCode_FILE_OPEN:
    case kTintoraCommandCode_FILE_CLOSE:
    case kTintoraCommandCode_FILE_READ:
    case kTintoraCommandCode_FILE_WRITE:
        return fileCommand(code, p);
    default:
        return {kTintoraResultCode_UNKNOWN_CMD, {}};
    }
    return {kTintoraResultCode_OK, out.data()};
}

SimulatedDevice::Reply SimulatedDevice::fileCommand(uint16_t code, const Data& p) {
    DCData in(p, true);
    DCData out = DCData::mutableWithSwap(true);
    // The largest read, leaving 16 bytes of the buffer free: 512 gives 496. The fallback of 1
    // avoids unsigned wrap for tiny buffers and still lets reads advance.
    const size_t piece = identity.communicationBufferSize > 16 ? identity.communicationBufferSize - 16 : 1;
    switch (code) {
    case kTintoraCommandCode_FILE_OPEN: {
        if (!in.canReadSize(1)) return {kTintoraResultCode_PARAM_OUT_OF_RANGE, {}};
        const uint8_t mode = in.readByte();
        const auto name = in.readASCIIString();
        // One file can be open at a time, and a non-empty openFile_ is what marks it as open,
        // hence the refusal of empty names. Mode 1 reads, mode 2 writes.
        if (!name || name->empty() || (mode != 1 && mode != 2) || !openFile_.empty())
            return {kTintoraResultCode_FILE_OPEN, {}};
        if (mode == 1 && !files.contains(*name)) return {kTintoraResultCode_FILE_OPEN, {}};
        openFile_ = *name;
        openMode_ = mode;
        // Both modes work on a private buffer: a read sees the file as it was when opened, and a
        // write starts empty, replacing old content rather than appending.
        fileBuffer_ = mode == 1 ? files[*name] : Data{};
        readPosition_ = 0;
        break;
    }
    case kTintoraCommandCode_FILE_CLOSE:
        if (openFile_.empty()) return {kTintoraResultCode_FILE_CLOSE, {}};
        // Written data reaches files only here, so a file that is never closed leaves the stored
        // one untouched.
        if (openMode_ == 2) files[openFile_] = fileBuffer_;
        openFile_.clear();
        break;
    case kTintoraCommandCode_FILE_WRITE: {
        if (openMode_ != 2 || openFile_.empty() || !in.canReadSize(4)) return {kTintoraResultCode_FILE_WRITE, {}};
        const uint32_t n = uint32_t(in.readLong());
        // Allows 8 bytes besides the data, so a 512-byte buffer takes at most 504 per write.
        if (size_t(n) + 8 > identity.communicationBufferSize) return {kTintoraResultCode_MAX_SIZE, {}};
        auto bytes = in.readDataOfSize(n);
        if (!bytes) return {kTintoraResultCode_FILE_WRITE, {}};
        fileBuffer_.insert(fileBuffer_.end(), bytes->begin(), bytes->end());
        break;
    }
    default: {  // FILE_READ
        if (openMode_ != 1 || openFile_.empty()) return {kTintoraResultCode_FILE_READ, {}};
        // readPosition_ never passes the end, so the subtraction can't wrap. With 496-byte pieces
        // a 1000-byte file is read as 496, 496 and 8; after that each read is answered OK with
        // length 0, which marks the end.
        const size_t n = std::min(piece, fileBuffer_.size() - readPosition_);
        out.writeLong(int32_t(n));
        out.writeData(Data(fileBuffer_.begin() + long(readPosition_), fileBuffer_.begin() + long(readPosition_ + n)));
        readPosition_ += n;
        break;
    }
    }
    return {kTintoraResultCode_OK, out.data()};
}

void SimulatedDevice::sendMessage(uint16_t code, const Data& data) {
    if (interruptPipeActive) deliver(tintoraMessageFrame(code, data));
}

// Skips the interrupt pipe check that sendMessage makes, but still sends nothing after a hang-up.
void SimulatedDevice::sendRaw(const Data& bytes) { deliver(bytes); }

void SimulatedDevice::runMeasurement() {
    // Numbered from the history size before the insert, so the first measurement on an empty
    // history is sample 1.
    SimMeasurement m = sampleMeasurement(int(history.size()) + 1);
    takeMeasurement(m);
}

// The main match and the others replace any result not yet fetched, but only the main match enters
// the history. Both are in place before the messages go out, so a link that asks as soon as it is
// notified finds them.
void SimulatedDevice::takeMeasurement(const SimMeasurement& result, const std::vector<SimMeasurement>& more) {
    pendingResult_ = {result};
    pendingResult_.insert(pendingResult_.end(), more.begin(), more.end());
    history.insert(history.begin(), result);
    sendMessage(kTintoraMessageCode_MEASUREMENT_START);
    sendMessage(kTintoraMessageCode_NEW_MEASUREMENT_DATA);
    sendMessage(kTintoraMessageCode_MEASUREMENT_COMPLETE);
}

void SimulatedDevice::pickColor(const SimMeasurement& colour) {
    history.insert(history.begin(), colour);
    sendMessage(kTintoraMessageCode_NEW_COLOR_FROM_PICKER);
}

void SimulatedDevice::recallFromHistory(size_t index) {
    if (index >= history.size()) return;
    // Moves one entry to the front and keeps the order of the rest: with index 2, A B C D becomes
    // C A B D. Index 0 changes nothing but is still announced.
    std::rotate(history.begin(), history.begin() + long(index), history.begin() + long(index) + 1);
    sendMessage(kTintoraMessageCode_COLOR_FROM_HISTORY);
}

void SimulatedDevice::deleteOnDevice(size_t index) {
    if (index >= history.size()) return;
    history.erase(history.begin() + long(index));
    // Carries the index the entry had before removal, high byte first: 258 is sent as 0x01, 0x02.
    sendMessage(kTintoraMessageCode_DELETE_RECORD, {uint8_t(index >> 8), uint8_t(index)});
}

void SimulatedDevice::calibrate() {
    sendMessage(kTintoraMessageCode_CALIBRATION_START);
    sendMessage(settings.failCalibration ? kTintoraMessageCode_CALIBRATION_FAILED : kTintoraMessageCode_CALIBRATION_DONE);
}

void SimulatedDevice::switchOff() { sendMessage(kTintoraMessageCode_BT_OFF); }

}  // namespace mv::sim
