// New measurements, colours picked or recalled on the device, and the stored history.
#include "LinkFixture.h"

#include "device/TintoraCodes.h"

namespace mv::test {

namespace {

using sim::SimulatedDevice;

// Collects the parameters of one command code in order of arrival. Passing the current length of
// `received` as `from` leaves out what opening the device or an earlier step has sent.
std::vector<Data> parametersOf(sim::SimulatedDevice& device, uint16_t code, size_t from = 0) {
    std::vector<Data> out;
    for (size_t i = from; i < device.received.size(); ++i)
        if (device.received[i].first == code) out.push_back(device.received[i].second);
    return out;
}

}  // namespace

// The delegate is the last of the three to hear of a measurement, so the test waits for the
// delegate and then looks at what the other two recorded before it.
TEST_F(LinkTest, MeasurementArrivesThroughHandlerNotificationAndDelegateInThatOrder) {
    auto device = connectDevice();
    ASSERT_TRUE(device);
    std::vector<std::string> order;
    TintoraEntryPtr fromHandler, fromNotification;
    device->setMeasurementHandler([&](const TintoraEntryPtr& entry) {
        order.push_back("handler");
        fromHandler = entry;
    });
    NotificationCenter::defaultCenter().addObserver(
        observer_, MVTintoraDeviceDidTakeMeasurementNotification, device.get(), [&](const Notification& n) {
            order.push_back("notification");
            fromNotification = std::static_pointer_cast<MVTintoraDeviceEntry>(n.userObjects.at(MVTintoraDeviceMeasurementKey));
        });
    sim().takeMeasurement(SimulatedDevice::sampleMeasurement(1), {SimulatedDevice::sampleMeasurement(2)});
    // Two calls make one measurement: the begin, then the take. The last one is appended to
    // `order` only here, behind whatever the handler and the notification have already put there.
    ASSERT_TRUE(waitUntil([&] { return delegate_->calls.size() == 2; }));
    order.push_back(delegate_->calls.back());
    EXPECT_EQ(order, (std::vector<std::string>{"handler", "notification", "take"}));
    ASSERT_TRUE(fromHandler);
    // Shared pointers compare by address: all three receivers get one and the same entry object,
    // not equal copies.
    EXPECT_EQ(fromHandler, fromNotification);
    EXPECT_EQ(fromHandler, delegate_->measurements.back());
    EXPECT_EQ(fromHandler->colorName, "TNT 101 C");
    EXPECT_EQ(fromHandler->multiColorEntries()->front()->colorName, "TNT 102 C");
    EXPECT_FALSE(device->measurementDataReady());
    EXPECT_FALSE(device->isMeasuring());

    // A result the device cannot give is a finished measurement without entry, with its error.
    sim().sendMessage(kTintoraMessageCode_NEW_MEASUREMENT_DATA);
    sim().sendMessage(kTintoraMessageCode_MEASUREMENT_COMPLETE);
    // No measurement was begun this time, so the delegate gets a single further call, the take
    // with a null entry, and the count goes from two to three.
    ASSERT_TRUE(waitUntil([&] { return delegate_->calls.size() == 3; }));
    EXPECT_EQ(delegate_->measurements.back(), nullptr);
    ASSERT_TRUE(delegate_->errors.back());
    EXPECT_EQ(delegate_->errors.back()->code, kTintoraResultCode_DATA_NOT_AVAILABLE);
    EXPECT_EQ(order.size(), 3u);  // neither handler nor notification
}

TEST_F(LinkTest, ColoursPickedOrRecalledOnTheDeviceFetchTheNewestEntry) {
    auto device = connectDevice();
    ASSERT_TRUE(device);
    TintoraEntryPtr picked;
    device->setMeasurementHandler([&](const TintoraEntryPtr& entry) { picked = entry; });
    // Sample n is named "TNT 10n C", so the names checked below tell which stored entry was
    // fetched.
    sim().history = {SimulatedDevice::sampleMeasurement(3), SimulatedDevice::sampleMeasurement(1)};
    const size_t start = sim().received.size();
    sim().pickColor(SimulatedDevice::sampleMeasurement(4));
    ASSERT_TRUE(waitUntil([&] { return picked != nullptr; }));
    EXPECT_EQ(picked->colorName, "TNT 104 C");
    EXPECT_TRUE(picked->measurementTimestamp);
    // The second byte is the record's index: one request for index 0, where the picked colour now
    // stands ahead of the two older entries.
    EXPECT_EQ(parametersOf(sim(), kTintoraCommandCode_GET_RECORD_DATA, start), (std::vector<Data>{{0x80, 0x00}}));

    TintoraEntryPtr active;
    NotificationCenter::defaultCenter().addObserver(
        observer_, MVTintoraDeviceActiveMeasurementChangedNotification, device.get(), [&](const Notification& n) {
            active = std::static_pointer_cast<MVTintoraDeviceEntry>(n.userObjects.at(MVTintoraDeviceMeasurementKey));
        });
    // With the pick in front the history is samples 4, 3, 1, so index 2 means sample 1, "TNT 101
    // C". The colour arrives as the active measurement, not as a new one.
    sim().recallFromHistory(2);
    ASSERT_TRUE(waitUntil([&] { return active != nullptr; }));
    EXPECT_EQ(active->colorName, "TNT 101 C");
    EXPECT_EQ(delegate_->calls.back(), "active");
    EXPECT_EQ(delegate_->measurements.back(), active);
}

// Follows the history from three entries to none, checking both what the handlers get and which
// commands reach the device.
TEST_F(LinkTest, HistoryIsEnumeratedThroughBusyAnswersAndDeleted) {
    auto device = connectDevice();
    ASSERT_TRUE(device);
    for (int i = 3; i >= 1; --i) sim().history.push_back(SimulatedDevice::sampleMeasurement(i));
    // Record 1 answers busy once. The link asks for the same index again before going on, so three
    // entries take four requests: 0, 1, 1, 2.
    sim().faults.busyRecords[1] = 1;
    const size_t start = sim().received.size();
    // The outer optional tells whether the handler has run, the inner one whether it was given a
    // list.
    std::optional<std::optional<TintoraEntryList>> listed;
    device->enumerateEntriesWithHandler([&](const std::optional<TintoraEntryList>& list) { listed = list; });
    ASSERT_TRUE(waitUntil([&] { return listed.has_value(); }));
    ASSERT_TRUE(*listed);
    ASSERT_EQ((*listed)->size(), 3u);
    EXPECT_EQ((**listed)[0]->colorName, "TNT 103 C");
    EXPECT_EQ((**listed)[2]->colorName, "TNT 101 C");
    EXPECT_EQ(parametersOf(sim(), kTintoraCommandCode_GET_RECORD_DATA, start),
              (std::vector<Data>{{0x80, 0x00}, {0x80, 0x01}, {0x80, 0x01}, {0x80, 0x02}}));

    std::vector<std::optional<Error>> results;
    const auto record = [&](const std::optional<Error>& e) { results.push_back(e); };
    device->deleteEntryAtIndex(1, record);
    // Sent without waiting for the first deletion. Results come back in the order of the calls,
    // and index 5 lies beyond the stored entries, so only the second one carries an error.
    device->deleteEntryAtIndex(5, record);
    ASSERT_TRUE(waitUntil([&] { return results.size() == 2; }));
    EXPECT_FALSE(results[0]);
    EXPECT_EQ(results[1]->code, kTintoraResultCode_INDEX_NOT_AVAILABLE);
    EXPECT_EQ(sim().history.size(), 2u);
    device->deleteAllEntriesWithHandler(record);
    ASSERT_TRUE(waitUntil([&] { return results.size() == 3; }));
    EXPECT_FALSE(results[2]);
    EXPECT_TRUE(sim().history.empty());
    // The first two bytes hold the index and the last four are zero for a single entry. Deleting
    // everything also has index 0, so those last four bytes are what sets it apart from deleting
    // entry 0.
    EXPECT_EQ(parametersOf(sim(), kTintoraCommandCode_DELETE_RECORD_DATA),
              (std::vector<Data>{{0, 1, 0, 0, 0, 0}, {0, 5, 0, 0, 0, 0}, {0x00, 0x00, 0xF4, 0x98, 0xC6, 0x82}}));

    // Nothing stored: an empty list and no record asked for.
    const size_t before = sim().received.size();
    // Without the reset the wait below would end at once on the earlier list.
    listed.reset();
    device->enumerateEntriesWithHandler([&](const std::optional<TintoraEntryList>& list) { listed = list; });
    ASSERT_TRUE(waitUntil([&] { return listed.has_value(); }));
    EXPECT_EQ(**listed, TintoraEntryList{});
    // The count alone settles it: once the device reports no entries, no record request follows.
    EXPECT_EQ(receivedCodes(before), std::vector<uint16_t>{kTintoraCommandCode_NBR_OF_ENTRIES});
}

// The fault hits every record request, so the enumeration and the single fetch both fail. The
// enumeration then reports no list at all, which differs from the empty list of an empty history.
TEST_F(LinkTest, AFailedRecordFetchGivesNothing) {
    auto device = connectDevice();
    ASSERT_TRUE(device);
    sim().history = {SimulatedDevice::sampleMeasurement(1), SimulatedDevice::sampleMeasurement(2)};
    sim().faults.failCommands[kTintoraCommandCode_GET_RECORD_DATA] = kTintoraResultCode_DATA_FLASH;
    std::optional<std::optional<TintoraEntryList>> listed;
    device->enumerateEntriesWithHandler([&](const std::optional<TintoraEntryList>& list) { listed = list; });
    bool fetched = false;
    // Starts as a real entry, so the null found at the end must have come from the handler.
    TintoraEntryPtr single = std::make_shared<MVTintoraDeviceEntry>();
    device->entryAtIndex(0, [&](const TintoraEntryPtr& entry) {
        single = entry;
        fetched = true;
    });
    // Both requests are under way together, so the wait needs both handlers to have run.
    ASSERT_TRUE(waitUntil([&] { return listed.has_value() && fetched; }));
    EXPECT_FALSE(*listed);
    EXPECT_EQ(single, nullptr);
}

}  // namespace mv::test
