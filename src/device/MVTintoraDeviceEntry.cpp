/*
 * Decodes two kinds of binary reply into measurement entries: a history record with its time and
 * texts, and a multi-colour result. Both decoders move a DCData cursor through the bytes, so the
 * order of the reads is the wire format and must not be changed. A reply that is too short or has
 * an unterminated string gives a null pointer, never a half-filled entry. In a multi-colour result
 * the first colour is the returned entry and owns the others.
 */
#include "device/MVTintoraDeviceEntry.h"

#include <cstdio>

#include "device/DCData.h"
#include "device/TintoraDates.h"

namespace mv {

namespace {

constexpr size_t kRecordMinimumSize = 16;
constexpr size_t kRecordStringsOffset = 15;

// Takes three bytes without a size check, so callers make sure that they are there. A byte of 51
// becomes 0.2.
TintoraRGBColor readColor(DCData& in) {
    TintoraRGBColor c;
    c.red = in.readByte() / 255.0;
    c.green = in.readByte() / 255.0;
    c.blue = in.readByte() / 255.0;
    return c;
}

// Reads `count` UTF-16LE strings; false as soon as one has no terminator.
bool readStrings(DCData& in, std::initializer_list<std::string*> fields) {
    // Fields read before a failure keep their new text, so callers must drop the whole entry when
    // this returns false.
    for (std::string* field : fields) {
        auto text = in.readUTF16LEString();
        if (!text) return false;
        *field = std::move(*text);
    }
    return true;
}

}  // namespace

void MVTintoraDeviceEntry::addMultiColorEntry(std::shared_ptr<MVTintoraDeviceEntry> entry) {
    multiColorEntries_.push_back(std::move(entry));
}

std::optional<std::vector<std::shared_ptr<MVTintoraDeviceEntry>>> MVTintoraDeviceEntry::multiColorEntries() const {
    if (multiColorEntries_.empty()) return std::nullopt;
    return multiColorEntries_;
}

std::string MVTintoraDeviceEntry::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "MVTintoraDeviceEntry <" + std::string(address) + "> { name: " + colorName + ", fandeck: " + fandeckName + " }";
}

std::shared_ptr<MVTintoraDeviceEntry> MVTintoraDeviceEntry::entryFromData(const std::optional<Data>& data) {
    if (!data || data->size() < kRecordMinimumSize) return nullptr;
    DCData in(*data, true);
    in.setOffset(2);
    // Without the cast a year field with its top bit set would come out negative.
    const int year = uint16_t(in.readShort());
    int fields[5];
    for (int& f : fields) f = in.readByte();
    auto entry = std::make_shared<MVTintoraDeviceEntry>();
    entry->measurementTimestamp = utcDate(year, fields[0], fields[1], fields[2], fields[3], fields[4]);
    entry->rgbA10 = readColor(in);
    entry->rgbD6510 = readColor(in);
    // The fixed part ends here: 2 skipped bytes, 2 for the year, 5 for the rest of the time and 6
    // for the colours make 15. The minimum size of 16 covers all these reads.
    in.setOffset(kRecordStringsOffset);
    std::string secondLine, bottomLeft, bottomRight, metadata, textTag;
    if (!readStrings(in, {&entry->fandeckName, &entry->colorName, &entry->fandeckPageName, &entry->fandeckRowName,
                          &entry->fandeckColumnName, &secondLine, &bottomLeft, &bottomRight, &metadata, &textTag}))
        return nullptr;
    auto audio = in.readASCIIString();
    // The measurement mode is the byte after the audio name, so one more byte must remain.
    if (!audio || !in.canReadSize(1)) return nullptr;
    entry->matchScreenSecondLine = std::move(secondLine);
    entry->matchScreenBottomLeft = std::move(bottomLeft);
    entry->matchScreenBottonRight = std::move(bottomRight);
    entry->metadata = std::move(metadata);
    entry->textTag = std::move(textTag);
    entry->audioFilename = std::move(*audio);
    entry->measurementMode = in.readByte();
    return entry;
}

std::shared_ptr<MVTintoraDeviceEntry> MVTintoraDeviceEntry::multiColorResultFromData(const std::optional<Data>& data) {
    if (!data) return nullptr;
    DCData in(*data, true);
    // The size test must come first, since it covers both this short and the count after it.
    if (!in.canReadSize(4) || in.readShort() != 1) return nullptr;
    const int count = uint16_t(in.readShort());
    if (count == 0) return nullptr;
    std::shared_ptr<MVTintoraDeviceEntry> result;
    for (int i = 0; i < count; ++i) {
        // Six bytes are two colours of three channels each.
        if (!in.canReadSize(6)) return nullptr;
        auto entry = std::make_shared<MVTintoraDeviceEntry>();
        entry->rgbA10 = readColor(in);
        entry->rgbD6510 = readColor(in);
        if (!readStrings(in, {&entry->fandeckName, &entry->colorName, &entry->fandeckPageName, &entry->fandeckRowName,
                              &entry->fandeckColumnName}) ||
            !in.canReadSize(1))
            return nullptr;
        entry->measurementMode = in.readByte();
        // With a count of 3, the first entry becomes the result and the other two are added to it.
        if (result) result->addMultiColorEntry(std::move(entry));
        else result = std::move(entry);
    }
    // The reply ends exactly after the last entry.
    return in.endOfFile() ? result : nullptr;
}

}  // namespace mv
