// Settings, clock, calibration, battery, stored guides, files and the generic switch.
#include "LinkFixture.h"

#include "device/TintoraCodes.h"
#include "device/TintoraDates.h"
#include "device/TintoraErrors.h"
#include "device/TintoraFrame.h"

namespace mv::test {

namespace {

// Lists the parameters of each received command with this code, oldest first, over the whole life
// of the connection.
std::vector<Data> parametersOf(sim::SimulatedDevice& device, uint16_t code) {
    std::vector<Data> out;
    for (const auto& [received, parameters] : device.received)
        if (received == code) out.push_back(parameters);
    return out;
}

}  // namespace

// These calls return their answer directly. Changing the simulator between two of them shows that
// values are asked of the device anew and not remembered.
TEST_F(LinkTest, SynchronousSettingsAreReadAndChanged) {
    auto device = connectDevice();
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->isCalibrated());
    sim().settings.calibrationState = 2;
    EXPECT_FALSE(device->isCalibrated());
    EXPECT_EQ(device->calibrationDate(), utcDate(2012, 1, 31, 9, 30, 0));
    EXPECT_EQ(device->instrumentType(), "Tintora");
    EXPECT_EQ(device->diskSpaceTotal(), 1048576);
    EXPECT_EQ(device->diskSpaceUsed(), 2048);
    // Total less used: 1048576 - 2048 = 1046528.
    EXPECT_EQ(device->diskSpaceFree(), 1046528);
    const double expiry = device->calibrationExpirationDate().secondsSinceReferenceDate - Date::now().secondsSinceReferenceDate;
    // The simulated calibration expires one day after the current time; five seconds allow for the
    // time between the two clock readings.
    EXPECT_NEAR(expiry, 86400, 5);

    sim().identity.infoTexts[1] = "20120131x0930";  // 13 characters
    EXPECT_FALSE(device->calibrationDate());
    sim().identity.infoTexts.pop_back();  // five texts: none of them is used
    // The texts are taken as a complete set or not at all: the type was readable before, and now
    // it is missing and the disk size falls back to 0.
    EXPECT_FALSE(device->instrumentType());
    EXPECT_EQ(device->diskSpaceTotal(), 0);

    device->setAperture(3);
    EXPECT_EQ(sim().settings.aperture, 3);
    EXPECT_EQ(device->aperture(), 3);
    EXPECT_EQ(device->deviceMode(), 0);

    sim().settings.batteryPercent = 100;
    sim().settings.batteryBits = 0x01;
    EXPECT_EQ(device->batteryLevel(), 1.0f);
    // At 100 percent the bits 0x01 are reported as 0x09, so 0x08 has been added. The same level
    // with bits 0x02 comes back unchanged, so a full battery alone does not add it.
    EXPECT_EQ(device->batteryState(), 0x09);
    sim().settings.batteryBits = 0x02;
    EXPECT_EQ(device->batteryState(), 0x02);

    EXPECT_EQ(device->deviceTime(), utcDate(2026, 1, 2, 3, 4, 5));
    device->setDeviceTime(utcDate(2027, 12, 31, 23, 59, 58));  // local time, and the tests run in UTC
    // The year takes two bytes, high byte first: 0x07EB is 7 * 256 + 235 = 2027. The other fields
    // take one byte each.
    EXPECT_EQ(sim().settings.time, (Data{0x07, 0xEB, 12, 31, 23, 59, 58}));
    // One byte short of the seven a time needs: the result is no date rather than one with a
    // made-up second.
    sim().settings.time.resize(6);
    EXPECT_FALSE(device->deviceTime());

    sim().faults.failCommands[kTintoraCommandCode_SET_APERTURE] = kTintoraResultCode_PARAM_OUT_OF_RANGE;
    const auto refused = device->setSyncByte(9, kTintoraCommandCode_SET_APERTURE);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, kTintoraResultCode_PARAM_OUT_OF_RANGE);
}

TEST_F(LinkTest, StoredGuidesAreListedAndTheActiveGuideIsSet) {
    auto device = connectDevice();
    ASSERT_TRUE(device);
    std::optional<std::vector<TintoraFandeckPtr>> guides;
    bool listed = false;
    device->enumerateFandecksWithHandler([&](const auto& list, const auto& error) {
        guides = list;
        listed = !error;
    });
    ASSERT_TRUE(waitUntil([&] { return listed; }));
    ASSERT_TRUE(guides);
    ASSERT_EQ(guides->size(), 2u);
    EXPECT_EQ(guides->at(1)->name, "NEUTRAL STEPS");

    std::vector<std::optional<Error>> results;
    const auto record = [&](const std::optional<Error>& e) { results.push_back(e); };
    // The device lists this guide as "NEUTRAL STEPS", so the name has to be converted before the
    // device can find it.
    const auto name = MVTintoraDevice::tintoraFandeckNameFromVeltoraFandeckName("Neutral Steps");
    device->setFandeckStatus(1, name, record);
    // A missing name is not held back: the command goes out, its last byte the wanted status, and
    // the error is the device's own answer.
    device->setFandeckStatus(1, std::nullopt, record);
    ASSERT_TRUE(waitUntil([&] { return results.size() == 2; }));
    EXPECT_FALSE(results[0]);
    EXPECT_EQ(sim().guides[1].status, 1);
    ASSERT_TRUE(results[1]);
    EXPECT_EQ(results[1]->code, kTintoraResultCode_FANDEC_NAME_NOT_EXIST);
    EXPECT_EQ(parametersOf(sim(), kTintoraCommandCode_SET_FANDECKS).back(), (Data{0x00, 0x00, 0x01}));
}

TEST_F(LinkTest, CalibrationAndTriggeredMeasurementReportThroughMessages) {
    auto device = connectDevice();
    ASSERT_TRUE(device);
    device->calibrate();
    // The command counts as running until the calibration has ended, so both delegate calls are in
    // once this wait is over.
    ASSERT_TRUE(waitUntil([&] { return !device->isInCommand(); }));
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"calibrating", "calibrated"}));
    EXPECT_FALSE(delegate_->errors.back());

    sim().settings.failCalibration = true;
    // Started on the device, without a command from the link, so the test waits for two further
    // delegate calls instead.
    sim().calibrate();
    ASSERT_TRUE(waitUntil([&] { return delegate_->calls.size() == 4; }));
    ASSERT_TRUE(delegate_->errors.back());
    EXPECT_EQ(delegate_->errors.back()->code, kTintoraResultCode_SHUTTER_PROBABLY_NOT_CLOSED);
    // The error text joins the code's name with its value in hexadecimal.
    EXPECT_EQ(delegate_->errors.back()->userInfo.at(MVTintoraDeviceErrorStringKey),
              Value("ERROR_SHUTTER_PROBABLY_NOT_CLOSED (0x3324)"));

    TintoraEntryPtr measured;
    device->setMeasurementHandler([&](const TintoraEntryPtr& e) { measured = e; });
    device->measureWithAperture(2);
    ASSERT_TRUE(waitUntil([&] { return measured != nullptr; }));
    EXPECT_EQ(parametersOf(sim(), kTintoraCommandCode_TRIGGER_MEASUREMENT), std::vector<Data>{{2}});
}

TEST_F(LinkTest, FilesAreWrittenInPiecesAndReadBack) {
    auto device = connectDevice();
    ASSERT_TRUE(device);
    Data content(1200);
    // The pattern makes misplaced pieces visible: those of 504 bytes start at offsets 0, 504 and
    // 1008, with the values 0, 200 and 144.
    for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 7);
    std::vector<std::optional<Error>> written;
    device->writeDataToFilename(content, "ABC", [&](const std::optional<Error>& e) { written.push_back(e); });
    ASSERT_TRUE(waitUntil([&] { return !written.empty(); }));
    EXPECT_FALSE(written[0]);
    EXPECT_EQ(sim().files["ABC"], content);
    EXPECT_EQ(parametersOf(sim(), kTintoraCommandCode_FILE_OPEN), (std::vector<Data>{{2, 'A', 'B', 'C', 0}}));
    std::vector<size_t> pieces;
    // Four bytes of the parameters precede the file's data and are not counted as content.
    for (const Data& p : parametersOf(sim(), kTintoraCommandCode_FILE_WRITE)) pieces.push_back(p.size() - 4);
    // 504 + 504 + 192 = 1200. A full piece with its four leading bytes is 508 long and stays
    // within the device's communication buffer of 512.
    EXPECT_EQ(pieces, (std::vector<size_t>{504, 504, 192}));

    std::optional<Data> read;
    std::optional<Error> readError;
    bool readDone = false;
    device->readFromFilename("ABC", [&](const auto& data, const auto& error) {
        read = data;
        readError = error;
        readDone = true;
    });
    ASSERT_TRUE(waitUntil([&] { return readDone; }));
    EXPECT_EQ(read, content);
    EXPECT_FALSE(readError);

    // The flag is still set from the first read and would end the next wait at once.
    readDone = false;
    device->readFromFilename("missing", [&](const auto& data, const auto& error) {
        read = data;
        readError = error;
        readDone = true;
    });
    ASSERT_TRUE(waitUntil([&] { return readDone; }));
    // The content from the successful read has been overwritten, so a failed open delivers no data
    // along with its error.
    EXPECT_FALSE(read);
    EXPECT_EQ(readError->code, kTintoraResultCode_FILE_OPEN);

    // Empty data: done at once, nothing sent.
    const size_t before = sim().received.size();
    bool emptyDone = false;
    device->writeData({}, [&](const std::optional<Error>& e) { emptyDone = !e; });
    // Checked without running the loop, since the completion has to run before writeData returns.
    EXPECT_TRUE(emptyDone);
    EXPECT_EQ(sim().received.size(), before);
}

TEST_F(LinkTest, AShortFileReadReplyIsNotAllRead) {
    auto device = connectDevice();
    ASSERT_TRUE(device);
    // The simulator's own reply is dropped, so the frame sent by hand below is the one that
    // answers the read command.
    sim().faults.dropReplies = 1;
    std::optional<Error> error;
    bool done = false;
    device->readDataWithCompletion([&](const auto& data, const auto& e) {
        // Done only if no data came: handing over the two bytes as a result would leave the wait
        // to run out and fail the test.
        done = !data;
        error = e;
    });
    // Announces ten bytes, carries two.
    sim().sendRaw(tintoraResponseFrame(kTintoraCommandCode_FILE_READ, kTintoraResultCode_OK, {0, 0, 0, 10, 1, 2}));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, kTintoraResultCode_NOT_ALL_READ);
    // The link finds this error itself while checking the length, and it carries no error text,
    // unlike the failed calibration above.
    EXPECT_TRUE(error->userInfo.empty());
}

TEST_F(LinkTest, GenericSwitch) {
    auto device = connectDevice();
    ASSERT_TRUE(device);
    bool done = false;
    device->enabledGenericCommands(true, [&](const std::optional<Error>& e) { done = !e; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    Data expected = {0x01, 0xCE, 0, 0, 0, 1};
    // The parameters have a fixed length of 27 bytes: the six given here, then 21 zeros added by
    // the resize.
    expected.resize(27);
    EXPECT_EQ(parametersOf(sim(), kTintoraCommandCode_GENERIC), std::vector<Data>{expected});
    EXPECT_TRUE(sim().genericCommandsEnabled);
}

}  // namespace mv::test
