/*
 * Works out facts about the running build from the notes of the loaded ELF image, the information
 * dictionary and an embedded provisioning profile. The kind of build travels as a plain string
 * from distributionMethodForProfile through getDistributionMethod to allowInAppUpdate, which
 * compares it literally, so the spellings must stay in step. Nothing is cached here, and
 * classifying a profile also writes and removes a file in the SDK's folder.
 */
#include "betasdk/TFApplicationInformation.h"

#include <cstdio>
#include <cstring>
#include <elf.h>
#include <link.h>

#include "betasdk/TFAirTrafficController.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/InfoDictionary.h"
#include "platform/foundation/PropertyList.h"

namespace mv::betasdk {

namespace {

constexpr size_t kUuidBytes = 16;

struct BuildIdSearch {
    std::optional<std::array<uint8_t, kUuidBytes>> id;
};

// The first object dl_iterate_phdr reports is the executable itself.
int findBuildId(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<BuildIdSearch*>(data);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_NOTE) continue;
        const auto* at = reinterpret_cast<const uint8_t*>(info->dlpi_addr + segment.p_vaddr);
        const uint8_t* end = at + segment.p_memsz;
        // Notes lie end to end, each a header, a name and a descriptor. The walk stops when no
        // whole header fits or a note would run past the segment, so name and descriptor are read
        // only after the note's end was checked.
        while (at + sizeof(ElfW(Nhdr)) <= end) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
            const uint8_t* name = at + sizeof(ElfW(Nhdr));
            // Both parts are padded to 4 bytes: a length of 5 advances by 8, while 20 stays 20.
            const uint8_t* desc = name + ((note->n_namesz + 3) & ~3u);
            const uint8_t* next = desc + ((note->n_descsz + 3) & ~3u);
            if (next > end) break;
            // The name size of 4 counts the terminating zero, which memcmp compares too. A 20-byte
            // ID is cut to its first 16 bytes, and one shorter than 16 is passed over.
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0 &&
                note->n_descsz >= kUuidBytes) {
                search->id.emplace();
                std::memcpy(search->id->data(), desc, kUuidBytes);
                return 1;
            }
            at = next;
        }
    }
    // A non-zero result ends dl_iterate_phdr; with 0 it would go on to the shared libraries, and
    // the ID of one of them could be taken.
    return 1;  // only the executable counts
}

std::optional<std::string> stringEntry(const mv::Value& info, std::string_view key) {
    const std::string* text = info[key].getString();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// The result counts from the start of the bytes, not from `from`, so it can serve directly as the
// start of the next search.
size_t findText(const mv::Data& bytes, size_t from, std::string_view text) {
    if (from > bytes.size()) return std::string_view::npos;
    const std::string_view haystack(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return haystack.find(text, from);
}

}  // namespace

mv::Value TFApplicationInformation::infoDictionary() { return mv::mainBundleInfoDictionary(); }

std::optional<std::string> TFApplicationInformation::bundleUUID() {
    BuildIdSearch search;
    dl_iterate_phdr(findBuildId, &search);
    if (!search.id) return std::nullopt;
    mv::Uuid uuid;
    uuid.bytes = *search.id;
    return uuid.string();
}

std::string TFApplicationInformation::getApplicationVersion() { return applicationVersion(infoDictionary()); }

std::string TFApplicationInformation::applicationVersion(const mv::Value& info) {
    const auto shortVersion = stringEntry(info, "CFBundleShortVersionString");
    const auto version = stringEntry(info, "CFBundleVersion");
    if (shortVersion) return version ? *shortVersion + " (" + *version + ")" : *shortVersion;
    return version.value_or("unknown_version");
}

bool TFApplicationInformation::hasEncryptionSet(std::optional<std::string>*) { return false; }

std::string TFApplicationInformation::distributionMethodForProfile(const std::filesystem::path& profile) {
    const auto bytes = mv::readFile(profile);
    if (!bytes) return "unknown";
    // The signed profile wraps a property list; it is cut out and read through a file in the
    // SDK's folder, which is removed again.
    const size_t start = findText(*bytes, 1, "<?xml");
    // A missing start marker is handed on as npos, so the one test below covers both markers.
    const size_t end = start == std::string_view::npos ? start : findText(*bytes, start, "</plist>");
    if (end == std::string_view::npos) return "unknown";
    const std::filesystem::path extracted = TFAirTrafficController::cachePath() / kTFProvisioningFile;
    // The closing tag is included: with the markers at offsets 60 and 500 the span is 500 + 8 - 60
    // = 448 bytes long.
    const std::span<const uint8_t> plist(bytes->data() + start, end + std::strlen("</plist>") - start);
    if (!mv::writeFileAtomically(extracted, plist)) return "unknown";
    const auto written = mv::readFile(extracted);
    mv::Error ignored;
    // The content is already in `written`, so the file can go before parsing. A failed removal
    // does not change the answer.
    FileManager::defaultManager().removeItemAtPath(extracted, &ignored);
    const std::optional<mv::Value> dictionary = written ? mv::propertyListFromData(*written) : std::nullopt;
    if (!dictionary || !dictionary->isDictionary()) return "unknown";
    const mv::Value& devices = (*dictionary)["ProvisionedDevices"];
    // An empty device array counts like an absent one and gives "enterprise".
    return devices.isArray() && devices.size() > 0 ? "ad_hoc" : "enterprise";
}

std::string TFApplicationInformation::getDistributionMethod(std::optional<std::string>* encryption) {
    const bool encrypted = hasEncryptionSet(encryption);
    const std::filesystem::path profile = mv::pathForResource("embedded", "mobileprovision");
    if (!profile.empty()) return distributionMethodForProfile(profile);
    return encrypted ? "encrypted" : "not_encrypted";
}

// Each result of distributionMethodForProfile passes, "unknown" included, so the gate is open
// exactly when an embedded profile is found. The null argument is fine because hasEncryptionSet
// ignores it.
bool TFApplicationInformation::allowInAppUpdate() {
    const std::string method = getDistributionMethod(nullptr);
    return method == "ad_hoc" || method == "enterprise" || method == "unknown";
}

bool TFApplicationInformation::allowDeviceIdentifier() { return allowInAppUpdate(); }

}  // namespace mv::betasdk
