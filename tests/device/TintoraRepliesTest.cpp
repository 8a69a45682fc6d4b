// Reply layouts parsed without a device: history records, multi-colour results, guide lists,
// GET_INFO texts, and the guide-name tables.
#include <gtest/gtest.h>

#include "device/DCData.h"
#include "device/MVTintoraDevice.h"
#include "device/TintoraDates.h"
#include "tintorasim/SimulatedDevice.h"

using mv::Data;
using mv::MVTintoraDeviceEntry;
using mv::sim::SimMeasurement;

TEST(TintoraReplies, HistoryRecord) {
    SimMeasurement m = mv::sim::SimulatedDevice::sampleMeasurement(7);
    m.a10 = {0xC8, 0x00, 0xFF};
    m.year = 2012, m.month = 1, m.day = 31, m.hour = 9, m.minute = 30, m.second = 15;
    const Data record = mv::sim::encodeRecord(m);
    const auto entry = MVTintoraDeviceEntry::entryFromData(record);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->rgbA10, (mv::TintoraRGBColor{200 / 255.0, 0, 1, 1}));
    EXPECT_EQ(entry->measurementTimestamp, mv::utcDate(2012, 1, 31, 9, 30, 15));
    // 15370 days of 86400 seconds make 1327968000, and 09:30:15 adds 34215, so the record's time
    // is taken as UTC.
    EXPECT_EQ(entry->measurementTimestamp->unixSeconds(), 1328002215.0);
    EXPECT_EQ(entry->fandeckName, "HUE CIRCLE");
    EXPECT_EQ(entry->colorName, "TNT 107 C");
    EXPECT_EQ(entry->matchScreenBottonRight, "B");
    EXPECT_EQ(entry->textTag, "tag");
    EXPECT_EQ(entry->audioFilename, "note7.wav");
    EXPECT_EQ(entry->measurementMode, 1);
    EXPECT_FALSE(entry->multiColorEntries());

    // Too short, cut before the mode byte, or cut inside a string: no entry.
    EXPECT_FALSE(MVTintoraDeviceEntry::entryFromData(std::nullopt));
    EXPECT_FALSE(MVTintoraDeviceEntry::entryFromData(Data(record.begin(), record.begin() + 15)));
    // One missing byte at the end refuses the whole record; no partly filled entry comes back.
    EXPECT_FALSE(MVTintoraDeviceEntry::entryFromData(Data(record.begin(), record.end() - 1)));
    EXPECT_FALSE(MVTintoraDeviceEntry::entryFromData(Data(record.begin(), record.begin() + 20)));
}

TEST(TintoraReplies, MultiColorResult) {
    // The sample's number shows up in its colour name, 101 and 102 here, which tells the two apart
    // after parsing.
    SimMeasurement first = mv::sim::SimulatedDevice::sampleMeasurement(1), second = mv::sim::SimulatedDevice::sampleMeasurement(2);
    first.d65 = {0xFF, 0xFF, 0x80};
    const auto two = MVTintoraDeviceEntry::multiColorResultFromData(mv::sim::encodeMultiColor({first, second}));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->rgbD6510.red, 1.0);  // 0xFF is 1.0, not a negative value
    EXPECT_EQ(two->colorName, "TNT 101 C");
    EXPECT_FALSE(two->measurementTimestamp);
    ASSERT_TRUE(two->multiColorEntries());
    // The first colour is the returned entry itself and the others hang from it, so two colours
    // give a list of one.
    ASSERT_EQ(two->multiColorEntries()->size(), 1u);
    EXPECT_EQ(two->multiColorEntries()->front()->colorName, "TNT 102 C");
    // With a single colour the list is absent, not empty.
    EXPECT_FALSE(MVTintoraDeviceEntry::multiColorResultFromData(mv::sim::encodeMultiColor({first}))->multiColorEntries());

    // The input must be used up exactly: one byte too many is refused just as one too few is.
    Data trailing = mv::sim::encodeMultiColor({first});
    trailing.push_back(0);
    Data version2 = mv::sim::encodeMultiColor({first});
    version2[1] = 2;
    Data truncated = mv::sim::encodeMultiColor({first});
    truncated.pop_back();
    // A result without colours is refused as well, since there would be no first colour to return.
    for (const Data& bad : {trailing, version2, truncated, mv::sim::encodeMultiColor({}), Data{0, 1, 0}})
        EXPECT_FALSE(MVTintoraDeviceEntry::multiColorResultFromData(bad));
}

TEST(TintoraReplies, GuideList) {
    const Data list = mv::sim::encodeGuideList(mv::sim::SimulatedDevice::sampleGuides());
    const auto guides = mv::MVTintoraDeviceFandeck::listFromData(list);
    ASSERT_TRUE(guides);
    ASSERT_EQ(guides->size(), 2u);
    EXPECT_EQ((*guides)[0]->name, "HUE CIRCLE");
    EXPECT_EQ((*guides)[0]->status, 2);
    EXPECT_EQ((*guides)[1]->fileName, "tcx.tdb");
    // This size does not fit in 16 bits, where it would come back as 64497, so the row also checks
    // the field's width.
    EXPECT_EQ((*guides)[1]->fileSize, 654321);

    Data version2 = list;
    version2[1] = 2;
    // Another version gives a list that is present but empty, whereas the multi-colour parser
    // returns nothing when its second byte is changed the same way.
    EXPECT_EQ(mv::MVTintoraDeviceFandeck::listFromData(version2)->size(), 0u);
    EXPECT_EQ(mv::MVTintoraDeviceFandeck::listFromData(mv::sim::encodeGuideList({}))->size(), 0u);
    // Here the result itself is absent, so a caller can tell a cut reply from one that holds no
    // guides.
    EXPECT_FALSE(mv::MVTintoraDeviceFandeck::listFromData(Data(list.begin(), list.end() - 2)));  // inside a file size
}

TEST(TintoraReplies, InfoTextsAndGuideNames) {
    using Texts = std::vector<std::string>;
    // The first four bytes are passed over, and each text counts only once its closing zero is
    // seen: "A" and "BC" are kept, the unfinished "D" is dropped.
    EXPECT_EQ(mv::MVTintoraDevice::infoStringsFromGETINFOBuffer(Data{0, 0, 0, 0, 'A', 0, 'B', 'C', 0, 'D'}),
              (Texts{"A", "BC"}));
    EXPECT_EQ(mv::MVTintoraDevice::infoStringsFromGETINFOBuffer(Data{0, 0, 0, 0}), Texts{});

    EXPECT_EQ(mv::MVTintoraDevice::tintoraFandeckNameFromVeltoraFandeckName("Hue Circle"), "HUE CIRCLE");
    EXPECT_EQ(mv::MVTintoraDevice::veltoraFandeckNameFromTintoraFandeckName("HUE CIRCLE"), "Hue Circle");
    // Two device names share one guide name, so the way back is not exact: "HUE CIRCLE 2" becomes
    // "Hue Circle", which maps to "HUE CIRCLE".
    EXPECT_EQ(mv::MVTintoraDevice::veltoraFandeckNameFromTintoraFandeckName("HUE CIRCLE 2"), "Hue Circle");
    // Names must match in case, and each direction accepts just its own side's spelling, so a name
    // that is already translated finds nothing.
    EXPECT_FALSE(mv::MVTintoraDevice::veltoraFandeckNameFromTintoraFandeckName("hue circle"));
    EXPECT_FALSE(mv::MVTintoraDevice::tintoraFandeckNameFromVeltoraFandeckName("HUE CIRCLE"));
}
