// The device's measurement history: fetch one entry, enumerate all, delete one or all.
#include "device/MVTintoraDevice.h"
#include "device/TintoraCodes.h"
#include "device/TintoraCompletions.h"

namespace mv {

namespace {

constexpr unsigned kRecordIndexBase = 0x8000;
// Has the same six-byte length as the single delete's parameters and differs from a delete of
// entry 0 only in its last four bytes, so those bytes alone tell the two requests apart.
const Data kDeleteAllParameters = {0x00, 0x00, 0xF4, 0x98, 0xC6, 0x82};

// The high byte goes first. Index 5 becomes 0x8005 and is sent as 0x80, 0x05. Callers must keep
// the index below 0x8000, because the casts drop anything above 16 bits.
Data recordParameters(unsigned index) {
    const unsigned wire = kRecordIndexBase + index;
    return {uint8_t(wire >> 8), uint8_t(wire)};
}

}  // namespace

void MVTintoraDevice::entryAtIndex(unsigned index, EntryHandler handler) {
    // The wire index is 0x8000 + i in 16 bits; a larger i would name another entry.
    if (index >= kRecordIndexBase) {
        if (handler) handler(nullptr);
        return;
    }
    // The error is not looked at here. A failed command is expected to show as missing or
    // malformed data, which entryFromData turns into a null entry.
    sendCommand(kTintoraCommandCode_GET_RECORD_DATA, recordParameters(index),
                [handler](const TintoraCommandPtr&, const std::optional<Data>& data, const std::optional<Error>&) {
                    if (handler) handler(MVTintoraDeviceEntry::entryFromData(data));
                });
}

// Walks the range one command at a time. Each completion requests the next index and hands on the
// list gathered so far, so requests never overlap and the order follows the index.
void MVTintoraDevice::entryAtIndex(unsigned index, unsigned untilIndex, std::optional<TintoraEntryList> currentEntries,
                                   EntriesHandler handler) {
    if (index >= kRecordIndexBase) {
        if (handler) handler(std::nullopt);
        return;
    }
    sendCommand(kTintoraCommandCode_GET_RECORD_DATA, recordParameters(index),
                [self = shared_from_this(), index, untilIndex, entries = std::move(currentEntries), handler](
                    const TintoraCommandPtr&, const std::optional<Data>& data, const std::optional<Error>& error) {
                    // A busy reply repeats the same index with the list unchanged, so no entry is
                    // skipped or added twice.
                    if (error && error->code == kTintoraResultCode_SYSTEM_BUSY) {
                        self->entryAtIndex(index, untilIndex, entries, handler);
                        return;
                    }
                    if (error) {
                        if (handler) handler(std::nullopt);
                        return;
                    }
                    TintoraEntryList list = entries.value_or(TintoraEntryList{});
                    // A record that cannot be decoded is left out and the walk goes on, so the
                    // list may be shorter than the range and a position in it need not equal the
                    // device index.
                    if (auto entry = MVTintoraDeviceEntry::entryFromData(data)) list.push_back(std::move(entry));
                    // The test comes after the fetch, which makes untilIndex inclusive: 0 and 2
                    // fetch three records.
                    if (index >= untilIndex) {
                        if (handler) handler(list);
                        return;
                    }
                    self->entryAtIndex(index + 1, untilIndex, std::move(list), handler);
                });
}

void MVTintoraDevice::enumerateEntriesWithHandler(EntriesHandler handler) {
    if (!handler) return;
    sendCommand(kTintoraCommandCode_NBR_OF_ENTRIES,
                [self = shared_from_this(), handler](const TintoraCommandPtr&, const std::optional<Data>& data,
                                                     const std::optional<Error>&) {
                    // Two bytes, high first: 0x01, 0x02 means 258. A missing or short reply counts
                    // as 0, so the caller then gets an empty list, not nullopt.
                    const unsigned count = data && data->size() >= 2 ? unsigned((*data)[0] << 8 | (*data)[1]) : 0;
                    if (count == 0) {
                        handler(TintoraEntryList{});
                        return;
                    }
                    // The zero case has already returned, so count - 1 cannot wrap around.
                    self->entryAtIndex(0, count - 1, std::nullopt, handler);
                });
}

void MVTintoraDevice::deleteEntryAtIndex(unsigned index, ErrorHandler handler) {
    sendCommand(kTintoraCommandCode_DELETE_RECORD_DATA, Data{uint8_t(index >> 8), uint8_t(index), 0, 0, 0, 0},
                passError(std::move(handler)));
}

void MVTintoraDevice::deleteAllEntriesWithHandler(ErrorHandler handler) {
    sendCommand(kTintoraCommandCode_DELETE_RECORD_DATA, kDeleteAllParameters, passError(std::move(handler)));
}

}  // namespace mv
