/*
 * Collects stored request bodies from a folder and turns them into data ready to be sent again.
 * File names are matched to an endpoint first, then the files are read and grouped by equal bundle
 * and device information, with one merged body written per group. The base class runs this
 * process, while its subclasses supply the file extension, the decoding and the encoding. Files
 * are deleted as they are taken in, so from then on the returned data is the only copy.
 */
#include "betasdk/TFDeserializer.h"

#include <cstdio>
#include <cstdlib>

#include "betasdk/TFAirTrafficController.h"
#include "betasdk/TFStoredBodies.h"
#include "betasdk/TrialFrameJSONDecoder.h"
#include "betasdk/TrialFrameJXArray.h"
#include "betasdk/TrialFrameJXDictionary.h"
#include "betasdk/TrialFrameJXSerializer.h"
#include "platform/foundation/FileManager.h"

namespace mv::betasdk {

namespace {

constexpr const char* kBundleInfoKey = "bundle_info";
constexpr const char* kDeviceInfoKey = "device_info";

void deleteFile(const std::filesystem::path& path) {
    mv::Error error;
    // Falls back to the C library when the file manager fails; a second failure is ignored.
    if (!FileManager::defaultManager().removeItemAtPath(path, &error)) std::remove(path.c_str());
}

// Compares through isEqual rather than by pointer, because each file is decoded into objects of
// its own. A null on either side never matches.
bool sameReference(const JXRef& reference, const JXRef& value) {
    return reference && value && reference->isEqual(*value);
}

}  // namespace

TFDeserializer::TFDeserializer() : path_(TFAirTrafficController::cachePath()) {}
TFDeserializer::TFDeserializer(std::filesystem::path path) : path_(std::move(path)) {}

// Gives nothing both when the folder cannot be listed and when no file qualifies. With the prefix
// "events" and the suffix ".json", "events-42.json" is taken as number 42.
std::optional<std::vector<std::filesystem::path>> TFDeserializer::getFilePaths(const std::string& endpointURL) const {
    const auto names = FileManager::defaultManager().contentsOfDirectoryAtPath(path_);
    if (!names) return std::nullopt;
    const std::string prefix = tf_last_path_component(endpointURL);
    // Comes from the subclass, so each reader finds only bodies in its own format.
    const std::string suffix = fileExtension();
    std::vector<std::filesystem::path> found;
    for (const std::string& name : *names) {
        // The length test leaves room for prefix, one separator and suffix, so the two cannot
        // overlap in a short name.
        if (name.size() < prefix.size() + 1 + suffix.size() || name.rfind(prefix, 0) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        // The decimal number after the endpoint name and its hyphen.
        const uint32_t number = uint32_t(std::strtoul(name.c_str() + prefix.size() + 1, nullptr, 10));
        // The function may be unset, and calling an empty std::function would throw.
        if (hashInUse_ && hashInUse_(number)) continue;
        found.push_back(path_ / name);
    }
    if (found.empty()) return std::nullopt;
    return found;
}

bool TFDeserializer::getEventDataPaths() {
    // An empty result replaces the old list, so paths from an earlier call do not linger.
    eventDataPaths_ = getFilePaths(TFAirTrafficController::postURL()).value_or(std::vector<std::filesystem::path>{});
    return !eventDataPaths_.empty();
}

bool TFDeserializer::getAnswerDataPaths() {
    answerDataPaths_ = getFilePaths(TFAirTrafficController::answersURL()).value_or(std::vector<std::filesystem::path>{});
    return !answerDataPaths_.empty();
}

bool TFDeserializer::getEventData() {
    if (getEventDataPaths()) eventDataArray_ = getDataFromPaths(eventDataPaths_, "events").value_or(std::vector<mv::Data>{});
    return !eventDataArray_.empty();
}

bool TFDeserializer::getAnswerData() {
    if (getAnswerDataPaths())
        answerDataArray_ = getDataFromPaths(answerDataPaths_, "answers").value_or(std::vector<mv::Data>{});
    return !answerDataArray_.empty();
}

bool TFDeserializer::getData() {
    // Both calls are made before the results are combined; a direct || would skip the answers
    // whenever events were found.
    const bool events = getEventData();
    const bool answers = getAnswerData();
    return events || answers;
}

// Each pass merges the files that match its first mergeable one and leaves the others for the
// next. With files A and C sharing their information and B differing, pass one yields A+C and pass
// two yields B. At least that first file leaves the work list each time, so the loop ends. The
// result stays unset when no body was added.
std::optional<std::vector<mv::Data>> TFDeserializer::getDataFromPaths(std::vector<std::filesystem::path> work,
                                                                      const std::string& key) {
    std::optional<std::vector<mv::Data>> result;
    auto add = [&result](mv::Data bytes) {
        if (!result) result.emplace();
        result->push_back(std::move(bytes));
    };
    while (!work.empty()) {
        JXRef bundleReference;
        JXRef deviceReference;
        std::vector<JXRef> merged;
        std::vector<std::filesystem::path> remaining;
        for (const std::filesystem::path& file : work) {
            const auto bytes = FileManager::defaultManager().contentsAtPath(file);
            if (!bytes) continue;  // unreadable: dropped from this tick's work, left on disk
            const JXRef decoded = deserialize(*bytes);
            // A null or non-dictionary object gives a null body, which makes both references null
            // and leads to the pass-through below. The pointer is valid only while decoded holds
            // the object.
            const auto* body = dynamic_cast<const TrialFrameJXDictionary*>(decoded.get());
            const JXRef bundle = body ? body->objectForKey(kBundleInfoKey) : nullptr;
            const JXRef device = body ? body->objectForKey(kDeviceInfoKey) : nullptr;
            // A body that cannot be merged (not a dictionary, or lacking either reference) goes on
            // unchanged; otherwise it would never match and the passes would not end.
            if (!bundle || !device) {
                add(*bytes);
                deleteFile(file);
                continue;
            }
            // Both references are set by the same file, the first mergeable one of the pass, which
            // therefore matches itself.
            if (!bundleReference) bundleReference = bundle;
            if (!deviceReference) deviceReference = device;
            if (!sameReference(bundleReference, bundle) || !sameReference(deviceReference, device)) {
                // Not deleted yet: a later pass reads the file again.
                remaining.push_back(file);
                continue;
            }
            // An entry that is missing or not an array adds no items.
            if (const auto* items = dynamic_cast<const TrialFrameJXArray*>(body->objectForKey(key).get()))
                for (size_t i = 0; i < items->count(); ++i) merged.push_back(items->objectAtIndex(i));
            deleteFile(file);
        }
        if (!merged.empty() && bundleReference && deviceReference) {
            const JXRef regrouped = JKDictionaryCreate({{JXString::make(kBundleInfoKey), bundleReference},
                                                        {JXString::make(kDeviceInfoKey), deviceReference},
                                                        {JXString::make(key), JKArrayCreate(std::move(merged), false)}},
                                                       false);
            if (auto bytes = serialize(regrouped)) add(std::move(*bytes));
        }
        // Only the files that did not match go into the next pass; when there are none, the loop
        // stops.
        work = std::move(remaining);
    }
    return result;
}

JXRef TFJSONDeserializer::deserialize(const mv::Data& bytes) {
    // Decoded objects are immutable, so they serve as their own deep copy.
    const JXRef object = NSData_TrialFrame_JSONCoderDeserializing().objectFromJSONDataonNSData(bytes);
    // Arrays and plain values also become null, so getDataFromPaths passes such bodies on as they
    // were.
    return object && object->kind() == JXKind::Dictionary ? object : nullptr;
}

std::optional<mv::Data> TFJSONDeserializer::serialize(const JXRef& dictionary) {
    return NSDictionary_TrialFrame_JSONCoderSerializing().JSONDataWithOptions(
        JXSerializeOptionEscapeNonASCII, &TFJSONDeserializer::customSerializations, nullptr, dictionary);
}

JXRef TFJSONDeserializer::customSerializations(const JXRef& object) {
    // Only an opaque value that holds a date becomes a number: one minute after the epoch gives
    // 60.0. Other opaque values fall through to the description.
    if (const auto* opaque = dynamic_cast<const JXOpaque*>(object.get()))
        if (const mv::Date* date = opaque->value().getDate()) return JXNumber::makeDouble(date->unixSeconds());
    return JXString::make(object->description());
}

}  // namespace mv::betasdk
