// The recorder's sessions, records and batches.
#include "betasdk/TFAirTrafficController.h"
#include "betasdk/TFLookAndFeel.h"

#include <algorithm>
#include <map>
#include <thread>

#include "betasdk/TFApplicationInformation.h"
#include "betasdk/TFCrypto.h"
#include "betasdk/TFDeviceInfo.h"
#include "betasdk/TFDictionaryEntries.h"
#include "betasdk/TFHTTPOperation.h"
#include "betasdk/TFInformationDictionaries.h"
#include "betasdk/TFLogDispatcher.h"
#include "betasdk/TFMessagePack.h"
#include "betasdk/TFNetworkManager.h"
#include "betasdk/TFSessionLogFiles.h"
#include "betasdk/TFStateFiles.h"
#include "betasdk/TrialFrameJSONDecoder.h"
#include "betasdk/TrialFrameJXArray.h"
#include "betasdk/TrialFrameJXDictionary.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FirstFrame.h"

namespace mv::betasdk {

namespace {

using Entries = TFEntries;

double unixTime() { return mv::Clock::current().now().unixSeconds(); }

// Compares the objects' addresses, not their text: another string that reads "log" is not the
// SDK's log type.
bool is(const JXRef& type, const char* name) { return type.get() == TFAirTrafficController::eventType(name).get(); }

// The dictionary of a JSON file in the cache folder, when it exists, is not empty and decodes.
JXRef readJSONDictionary(const std::filesystem::path& path) {
    const auto bytes = mv::readFile(path);
    if (!bytes || bytes->empty()) return nullptr;
    JXRef object = NSData_TrialFrame_JSONCoderDeserializing().objectFromJSONDataonNSData(*bytes);
    // Valid JSON of another kind, such as a list or a number, gives null just as a missing file
    // does, so callers have one case to handle.
    return object && object->kind() == JXKind::Dictionary ? object : nullptr;
}

// Copies the references out of the list under the key. A null dictionary, a missing key or a value
// that is no array gives an empty vector. The members' own kinds are not checked here.
std::vector<JXRef> listMembers(const JXRef& dictionary, const char* key) {
    const auto* d = dynamic_cast<const TrialFrameJXDictionary*>(dictionary.get());
    const auto* list = d ? dynamic_cast<const TrialFrameJXArray*>(d->objectForKey(key).get()) : nullptr;
    std::vector<JXRef> members;
    for (size_t i = 0; list && i < list->count(); ++i) members.push_back(list->objectAtIndex(i));
    return members;
}

}  // namespace

// The batch filter recognises exactly these objects.
const JXRef& TFAirTrafficController::eventType(const char* name) {
    // Filled once at first use and only read afterwards, so threads can share it without a lock.
    // One object per name is what makes the address comparison in is() work.
    static const std::map<std::string, JXRef, std::less<>> types = [] {
        std::map<std::string, JXRef, std::less<>> made;
        for (const char* type :
             {TFEventType::SessionStart, TFEventType::SessionEnd, TFEventType::SessionPause, TFEventType::SessionResume,
              TFEventType::Checkpoint, TFEventType::Log, TFEventType::Crash, TFEventType::Feedback,
              TFEventType::FeedbackCustom, TFEventType::Answer, TFEventType::LowMemory, TFEventType::Error})
            made.emplace(type, JXString::make(type));
        return made;
    }();
    // A name outside the table throws std::out_of_range, so a new event type has to be added to
    // the list above as well as to TFEventType.
    return types.at(name);
}

const std::shared_ptr<TFAirTrafficController>& TFAirTrafficController::sharedAirTrafficController() {
    static const std::shared_ptr<TFAirTrafficController> recorder = [] {
        // The connections to the network manager are made here, not in the constructor, because
        // the callback needs a shared pointer and none exists until make_shared returns. The
        // captured copy keeps the recorder alive as long as the callback is held.
        auto made = std::make_shared<TFAirTrafficController>();
        // A new home has none of the images: writing them (each with two waits for the disk) came
        // before the first frame. The screens that show them write what is missing themselves.
        afterFirstFrame(TFLookAndFeel::setupLookAndFeel);
        // The bodies the network thread sends again report back here too.
        TFNetworkManager::sharedNetworkManager().setUnsentDataCompletion(
            [made](const auto& operation) { made->finishedSending(operation); });
        return made;
    }();
    return recorder;
}

TFAirTrafficController::TFAirTrafficController() {
    // Making the recorder overrides an earlier choice; a caller that wants completions elsewhere
    // must say so after the first use of sharedAirTrafficController.
    setPerformNetworkCompletionsOnMainThread(true);
    const JXRef blackBox = readJSONDictionary(eventsJsonPath());
    const JXRef answers = readJSONDictionary(answersJsonPath());
    questionManifest_ = readJSONDictionary(questionManifestPath());
    // An empty dictionary stands in for a missing manifest, so questionManifest() is not null and
    // each checkpoint simply has no questions.
    if (!questionManifest_) questionManifest_ = tf_make_dictionary({});
    const JXRef previous = readJSONDictionary(previousAnswerURL());
    // Built even when there is nothing on disk, because checkForQuestion and recordQuestion
    // dereference it unchecked.
    answerManifest_ = tf_make_dictionary(tf_entries_of(previous), true);
    // Filled without the lists' locks, since no other thread can reach the recorder while it is
    // being constructed.
    eventData_.records = listMembers(blackBox, "events");
    answerData_.records = listMembers(answers, "answer");
}

// Must run before startSession: the handshake sends this token, and the URL it is posted to is
// built from the digest set here.
void TFAirTrafficController::setTeamToken(std::string token) {
    teamToken_ = std::move(token);
    // Turns the black box on already, before a handshake has been started.
    waitingForTeamToken_ = true;
    setTeamTokenSHA1(TFCrypto::sha1(teamToken_));
    // The file receives the digest, not the token itself.
    tf_write_raw_file(cachePath() / kTFTeamTokenFile, teamTokenSHA1());
    {
        std::lock_guard guard(informationLock_);
        bundleInfo_ = nullptr;
    }
    // Rebuilds the description and its file for the new token. The block above has to end first,
    // because bundleInformation takes informationLock_ again and a std::mutex locked twice by one
    // thread would deadlock.
    bundleInformation();
}

// Builds the description and writes its file in the same step, under the lock, so two threads
// asking at once do not both build it. The token is part of it, which is why setTeamToken clears
// it.
JXRef TFAirTrafficController::bundleInformation() {
    std::lock_guard guard(informationLock_);
    if (!bundleInfo_) {
        bundleInfo_ = tf_make_bundle_information(TFApplicationInformation::infoDictionary(), teamToken_);
        tf_pack_file(cachePath() / kTFBundleInformationFile, bundleInfo_);
    }
    return bundleInfo_;
}

// Keeps only the plain description. When custom values exist, each call assembles a fresh
// dictionary from the cached members, so a value added later appears in the next handshake or
// batch without a rebuild.
JXRef TFAirTrafficController::deviceInformation() {
    std::lock_guard guard(informationLock_);
    if (!deviceInfo_) {
        deviceInfo_ = tf_make_device_information(deviceIdentifier_);
        tf_pack_file(cachePath() / kTFDeviceInformationFile, deviceInfo_);
    }
    if (customEnvironmentInformation_.empty()) return deviceInfo_;
    // The custom values travel with every description but never enter the cache or its file.
    Entries members = tf_entries_of(deviceInfo_);
    Entries custom;
    for (const auto& [key, value] : customEnvironmentInformation_) custom.emplace_back(key, JXString::make(value));
    members.emplace_back("custom_environment", tf_make_dictionary(custom));
    return tf_make_dictionary(members);
}

// Call this before the first handshake or batch: deviceInformation reads the identifier only when
// it first builds the description, and setting it does not clear the cached one.
void TFAirTrafficController::setDeviceIdentifier(const std::string& identifier) {
    if (!TFApplicationInformation::allowDeviceIdentifier()) return;
    std::lock_guard guard(informationLock_);
    deviceIdentifier_ = identifier;
}

// Keeps keys unique and in order of first use: adding "tier" as "a", "lang" as "en" and then
// "tier" as "b" leaves tier "b" followed by lang "en". A missing value or key changes nothing, so
// an entry cannot be removed this way.
void TFAirTrafficController::addCustomEnvironmentInformation(const std::optional<std::string>& value,
                                                             const std::optional<std::string>& key) {
    if (!value || !key) return;
    std::lock_guard guard(informationLock_);
    for (auto& [existing, text] : customEnvironmentInformation_)
        if (existing == *key) {
            text = *value;
            return;
        }
    customEnvironmentInformation_.emplace_back(*key, *value);
}

TFSendPermissions TFAirTrafficController::sendPermissions() const {
    // Filled by position in the field order of TFSendPermissions. The four are all bool, so
    // reordering the fields would swap permissions without an error from the compiler.
    return {sendsSessions_, sendsCheckpoints_, sendsLogs_, sendsCrashes_};
}

// Counts the events not yet taken into a batch. Those already handed to the network thread are not
// included.
size_t TFAirTrafficController::queuedEventCount() {
    std::lock_guard guard(eventData_.lock);
    return eventData_.records.size();
}

void TFAirTrafficController::reportCommunicationError() const {
    tf_log("TrialFrame: Communication with TrialFrame is currently disabled, check earlier in your log for details");
}

// Opens a session in a fixed order: handshake, permissions, start time, identifier, then the first
// event. Each step sets something that a later one reads.
void TFAirTrafficController::startSession() {
    tf_write_raw_file(cachePath() / kTFSDKVersionFile, kTFSDKVersion);
    doApiHandshake();
    if (!blackBoxOn()) {
        reportCommunicationError();
        return;
    }
    // Everything is allowed until the reply says otherwise. Recording an event builds a batch at
    // once and drops what the permissions refuse, so session_start would be lost if they were
    // still off.
    sendsSessions_ = sendsCheckpoints_ = sendsLogs_ = sendsCrashes_ = true;
    // Set before the first event, whose duration is counted from it.
    startTime_ = unixTime();
    // Comes before the thread below, which reads the identifier to tell the running session's log
    // from earlier ones, and before session_start, which carries it.
    generateSessionId();
    // Earlier sessions' logs are joined and sent from a short thread of their own.
    std::thread([self = shared_from_this()] { self->checkForOldLogs(); }).detach();
    // The conversion drops the fraction: 1000.75 is written as 1000.
    tf_write_uint32_file(cachePath() / kTFSessionStartFile, uint32_t(startTime_.load()));
    recordEvent(TFEventType::SessionStart);
}

// Sets the identifier in memory for log paths and events, and writes the same text to the cache
// folder.
void TFAirTrafficController::generateSessionId() {
    const std::string session = mv::Uuid::generate().string();
    setCurrentSessionId(session);
    tf_write_raw_file(cachePath() / kTFSessionIdFile, session);
}

void TFAirTrafficController::endSession(bool) {
    if (blackBoxOn() && !isCrashing_)
        endSession();
    else
        reportCommunicationError();
}

void TFAirTrafficController::endSession() {
    // After crash() the session_end has already been recorded, so a second one is refused here.
    if (!blackBoxOn() || isCrashing_) {
        reportCommunicationError();
        return;
    }
    // Read before the event is recorded, because the log travels inside session_end. A null log is
    // left out by recordEvent, and the event goes out without it.
    const std::optional<mv::Data> log = getSystemLog();
    recordEvent(TFEventType::SessionEnd, {{"log", log ? std::make_shared<JXData>(*log) : nullptr}});
    // Closes the black box unless a handshake is still pending. It must come last, as recordEvent
    // would ignore session_end once the box is off.
    teamTokenValid_ = false;
}

// Joins the session's log files first and then reads the joined one. For a session "ab12" the
// parts are found through the cache path ending in "ab12", and the joined log is "ab12.log" beside
// it.
std::optional<mv::Data> TFAirTrafficController::getSystemLog() {
    const std::optional<std::filesystem::path> session = logPath();
    // Without a session there is nothing to join, and no log path is passed as the third argument.
    if (!session) return tf_get_system_log(cachePath() / ".log", shouldSendLogs(), std::nullopt);
    tf_join_log_files(*session);
    // The suffix is added to the text of the path; operator/ would make ".log" a separate
    // component.
    const std::filesystem::path log = session->string() + ".log";
    return tf_get_system_log(log, shouldSendLogs(), log);
}

// Records one session_end for each earlier log handed to the callback, under that log's own
// session identifier. startSession runs it on a separate thread whose reference keeps the recorder
// alive, which the captured this depends on.
void TFAirTrafficController::checkForOldLogs() {
    const std::optional<std::filesystem::path> session = logPath();
    const std::optional<std::filesystem::path> current =
        session ? std::optional<std::filesystem::path>(session->string() + ".log") : std::nullopt;
    tf_check_for_old_logs(cachePath(), shouldSendLogs(), current, [this](const std::string& id, const mv::Data& log) {
        // Uses the overload that takes a session, since the other would stamp the current
        // identifier. Timestamp and duration are still those of the pick-up, counted from the
        // current session's start.
        recordEvent(eventType(TFEventType::SessionEnd), {{"log", std::make_shared<JXData>(log)}}, id);
    });
}

// Rejects a missing or empty name with its own log line before looking at the black box, so a
// caller's mistake is reported even while recording is off.
void TFAirTrafficController::checkpointHit(const std::optional<std::string>& name, const JXRef& parameters) {
    if (!name) {
        tf_log("TrialFrame: checkpoint is nil unable to send to TrialFrame");
        return;
    }
    if (name->empty()) {
        tf_log("TrialFrame: checkpoint is empty unable to send to TrialFrame");
        return;
    }
    if (!blackBoxOn()) {
        reportCommunicationError();
        return;
    }
    // The event is recorded before questions are shown, so the checkpoint is queued ahead of the
    // answers it leads to. Null parameters are left out.
    recordEvent(TFEventType::Checkpoint, {{"checkpoint_id", JXString::make(*name)}, {"parameters", parameters}});
    checkForQuestion(*name);
}

void TFAirTrafficController::respondTofeedback(const std::string& text) { respondTofeedback(text, TFEventType::Feedback); }

// The type must be one of the TFEventType names, as eventType throws for others.
void TFAirTrafficController::respondTofeedback(const std::string& text, const char* feedbackType) {
    if (!blackBoxOn()) {
        reportCommunicationError();
        return;
    }
    recordEvent(feedbackType, {{"feedback_text", JXString::make(text)}});
}

// Takes the same path as plain feedback but under its own event type; an empty text is accepted,
// only a missing one is turned away.
void TFAirTrafficController::respondToFeedbackCustom(const std::optional<std::string>& text) {
    if (!text) {
        tf_log("TrialFrame: Custom Feedback was nil");
        return;
    }
    tf_log("TrialFrame: Submitting custom feedback: %s", text->c_str());
    respondTofeedback(*text, TFEventType::FeedbackCustom);
}

// Records the crash and then closes the session with its log, as two events. Unlike endSession it
// leaves teamTokenValid_ alone.
void TFAirTrafficController::crash(const JXRef& entries) {
    if (!blackBoxOn()) {
        reportCommunicationError();
        return;
    }
    // From here on both forms of endSession only report, so the session is not ended twice.
    isCrashing_ = true;
    recordEvent(TFEventType::Crash, tf_entries_of(entries));
    // Fetched after the crash event has been queued, so that event does not wait for the log files
    // to be joined and read.
    const std::optional<mv::Data> log = getSystemLog();
    recordEvent(TFEventType::SessionEnd, {{"log", log ? std::make_shared<JXData>(*log) : nullptr}});
}

// Returns silently while the black box is off, where the other entry points write a line to the
// log.
void TFAirTrafficController::error(const JXRef& entries) {
    if (!blackBoxOn()) return;
    recordEvent(TFEventType::Error, tf_entries_of(entries));
}

// Records no event itself; it only starts the memory monitor.
void TFAirTrafficController::lowMemoryWarning() { TFMemoryMonitor::startMemoryMonitor(); }

void TFAirTrafficController::recordEvent(const char* type) { recordEvent(type, {}); }

// Turns the name into the shared type object and adds the current session. A copy of the string in
// its place would fail the batch filter.
void TFAirTrafficController::recordEvent(const char* type, const Entries& entries) {
    recordEvent(eventType(type), entries, currentSessionId());
}

// Assembles the record: type first, the caller's entries without null values, then session,
// timestamp and duration. Without a session the session_id member is missing, not empty.
void TFAirTrafficController::recordEvent(const JXRef& type, const Entries& entries,
                                         const std::optional<std::string>& session) {
    if (!blackBoxOn()) return;
    // Read once so that timestamp and duration agree: with a start of 1000.0 and now at 1012.5,
    // the duration is 12.5.
    const double now = unixTime();
    std::vector<std::pair<JXRef, JXRef>> members = {{JXString::make("type"), type}};
    for (const auto& [key, value] : entries)
        if (value) members.emplace_back(JXString::make(key), value);
    if (session) members.emplace_back(JXString::make("session_id"), JXString::make(*session));
    members.emplace_back(JXString::make("timestamp"), JXNumber::makeDouble(now));
    members.emplace_back(JXString::make("duration"), JXNumber::makeDouble(now - startTime_));
    addAndQueueObject(JKDictionaryCreate(std::move(members), false), eventData_);
}

// Keeps the answer twice: in the manifest on disk, where checkForQuestion finds it as the previous
// answer, and as a record for the service. questionId must not be null, because its description
// becomes the key.
void TFAirTrafficController::recordQuestion(const JXRef& questionId, const JXRef& answer, const std::string& checkpoint) {
    if (!blackBoxOn()) return;
    auto& manifest = static_cast<TrialFrameJXDictionary&>(*answerManifest_);
    manifest.setObject(answer, JXString::make(questionId->description()));
    writeAnswerManifest();
    const std::optional<std::string> session = currentSessionId();
    // Answers carry no type and so are not filtered by permission; the address of the list sends
    // them to their own URL.
    addAndQueueObject(tf_make_dictionary({{"question_id", questionId},
                                      {"answer", answer},
                                      {"checkpoint_id", JXString::make(checkpoint)},
                                      {"session_id", session ? JXString::make(*session) : nullptr}}),
                      answerData_);
}

// Maps the type object to the permission that governs it; the four session types share one. A null
// type matches nothing and is refused.
bool TFAirTrafficController::isAllowedType(const JXRef& type, const TFSendPermissions& permissions) {
    if (is(type, TFEventType::SessionStart) || is(type, TFEventType::SessionEnd) || is(type, TFEventType::SessionPause) ||
        is(type, TFEventType::SessionResume))
        return permissions.sendsSessions;
    if (is(type, TFEventType::Checkpoint)) return permissions.sendsCheckpoints;
    if (is(type, TFEventType::Log)) return permissions.sendsLogs;
    if (is(type, TFEventType::Crash)) return permissions.sendsCrashes;
    // These four pass whatever the permissions say. A type that no test matched is refused.
    return is(type, TFEventType::Feedback) || is(type, TFEventType::FeedbackCustom) || is(type, TFEventType::Answer) ||
           is(type, TFEventType::LowMemory);
}

// Adds the record and at once tries to send everything in the list. The list must be one of the
// recorder's two, since its address decides both the batch's form and its URL.
void TFAirTrafficController::addAndQueueObject(JXRef record, TFRecordList& list) {
    std::optional<mv::Data> batch;
    {
        // The lock covers only the push. convertArrayToMsgPack locks the same mutex, so holding it
        // across that call would deadlock.
        std::lock_guard guard(list.lock);
        list.records.push_back(std::move(record));
    }
    batch = convertArrayToMsgPack(list);
    // There may be no batch: the record was refused, or another thread took it into its own batch
    // after the push.
    if (batch) send(*batch, &list == &answerData_ ? answersURL() : postURL());
}

void TFAirTrafficController::removeObjects(const std::vector<JXRef>& records, TFRecordList& list) {
    std::lock_guard guard(list.lock);
    // The address test also matches null with null; isEqual runs only when neither side is null.
    // If the first and third of three members equal the given record, both go and the second
    // stays.
    std::erase_if(list.records, [&](const JXRef& member) {
        return std::any_of(records.begin(), records.end(),
                           [&](const JXRef& record) { return member == record || (member && record && member->isEqual(*record)); });
    });
}

JXRef TFAirTrafficController::getQuestions() const { return tf_make_dictionary({}); }

// Takes the whole list in one step under its lock, so no record ends up in two batches. Returns
// nothing when no record qualifies, which spares the service an empty post.
std::optional<mv::Data> TFAirTrafficController::convertArrayToMsgPack(TFRecordList& list) {
    const bool events = &list == &eventData_;
    // The descriptions are fetched before the list is locked, so informationLock_ and the list's
    // lock are not held together here.
    std::vector<std::pair<JXRef, JXRef>> members = {{JXString::make("bundle_info"), bundleInformation()},
                                                   {JXString::make("device_info"), deviceInformation()},
                                                   {JXString::make("sdk_version"), JXString::make(kTFSDKVersion)}};
    std::vector<JXRef> taken;
    {
        std::lock_guard guard(list.lock);
        // Read once, so every event in the batch is judged by the same permissions.
        const TFSendPermissions permissions = sendPermissions();
        for (const JXRef& record : list.records) {
            const auto* d = dynamic_cast<const TrialFrameJXDictionary*>(record.get());
            // Answers are taken as they are; an event must be a dictionary of an allowed type.
            // With checkpoints allowed and logs not, a list of one each yields a batch with the
            // checkpoint alone.
            if (!events || (d && isAllowedType(d->objectForKey("type"), permissions))) taken.push_back(record);
        }
        // Clears the refused events too: they are dropped, not kept for a time when the permission
        // is on.
        list.records.clear();
    }
    if (taken.empty()) return std::nullopt;
    members.emplace_back(JXString::make(events ? "events" : "answers"), JKArrayCreate(std::move(taken), false));
    return TFMessagePack().convertDictionary(JKDictionaryCreate(std::move(members), false));
}

// Posts to the event URL whatever list it is given, so it suits eventData_, the one list it is
// called with.
void TFAirTrafficController::sendAllData(TFRecordList& list) {
    if (auto batch = convertArrayToMsgPack(list)) send(*batch, postURL());
}

// Hands the batch to the network manager. The callback's shared pointer keeps the recorder alive
// until the operation has finished.
void TFAirTrafficController::send(const mv::Data& batch, const std::string& url) {
    auto operation = TFHTTPOperation::initForMsgPackPostWithURL(url, batch);
    TFNetworkManager::sharedNetworkManager().addEventOperation(
        operation, [self = shared_from_this()](const auto& finished) { self->finishedSending(finished); });
}

// Must not put a failed batch back into its list, or its records would be sent twice.
void TFAirTrafficController::finishedSending(const std::shared_ptr<TFRunLoopOperation>&) {
    // The batch's records left their list when it was built; a failed body stays on disk and the
    // network thread's timer sends it again.
}

}  // namespace mv::betasdk
