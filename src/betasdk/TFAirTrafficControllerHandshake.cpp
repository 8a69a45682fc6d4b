// The recorder's handshake with the service, and what it does with the reply: send permissions,
// the upgrade offer, the questions of checkpoints and the previous answers.
#include "betasdk/TFAirTrafficController.h"

#include "betasdk/TFApplicationInformation.h"
#include "betasdk/TFDictionaryEntries.h"
#include "betasdk/TFFeedbackViewController.h"
#include "betasdk/TFHTTPOperation.h"
#include "betasdk/TFLogDispatcher.h"
#include "betasdk/TFNetworkManager.h"
#include "betasdk/TrialFrameJSONDecoder.h"
#include "betasdk/TrialFrameJXArray.h"
#include "betasdk/TrialFrameJXDictionary.h"
#include "betasdk/TrialFrameJXSerializer.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/UserDefaults.h"

namespace mv::betasdk {

namespace {

constexpr const char* kSkipNextVersionKey = "TrialFrame: Skip Next Version";

// A number's boolean value; NO when absent or not a number.
bool flag(const JXRef& reply, const char* key) {
    const JXNumber* number = tf_number_for_key(reply, key);
    // Fractions are tested as doubles so that 0.5 counts as YES instead of depending on a
    // conversion to a whole number.
    return number != nullptr && (number->isFloatingPoint() ? number->doubleValue() != 0 : number->longLongValue() != 0);
}

void writeJSON(const std::filesystem::path& path, const JXRef& dictionary) {
    // When the dictionary cannot be turned into text, the file already on disk is left as it was.
    if (auto text = NSDictionary_TrialFrame_JSONCoderSerializing().JSONDataonNSDictionary(dictionary))
        mv::writeFileAtomically(path, *text);
}

}  // namespace

// Posts the token with the device and bundle descriptions; the reply comes back through
// finishedHandshake. The callback holds a shared pointer to the recorder, so the recorder must be
// owned by a shared_ptr before this is called.
void TFAirTrafficController::doApiHandshake() {
    // Set before the request goes out: it turns the black box on, so startSession can record its
    // first event without waiting for the reply.
    waitingForTeamToken_ = true;
    const JXRef request = tf_make_dictionary({{"team_token", JXString::make(teamToken_)},
                                              {"device_info", deviceInformation()},
                                              {"bundle_info", bundleInformation()}});
    const auto body = NSDictionary_TrialFrame_JSONCoderSerializing().JSONDataonNSDictionary(request);
    // A request that could not be serialised is still posted, with an empty body.
    auto operation = TFHTTPOperation::initForJSONPostWithURL(tokenURL(), body.value_or(mv::Data{}));
    TFNetworkManager::sharedNetworkManager().addEventOperation(
        operation, [self = shared_from_this()](const auto& finished) { self->finishedHandshake(finished); });
}

// Sorts the outcome into three: a transport error or an empty reply keeps the black box on as if
// still waiting, and a reply with a body is left to applyHandshakeReply.
void TFAirTrafficController::finishedHandshake(const std::shared_ptr<TFRunLoopOperation>& finished) {
    waitingForTeamToken_ = false;
    const auto* operation = dynamic_cast<const TFHTTPOperation*>(finished.get());
    if (operation == nullptr) return;
    if (operation->error()) {
        teamTokenValid_ = false;
        // Undoes the reset at the top. With both flags false blackBoxOn() would be false, and
        // events recorded while offline would be dropped.
        waitingForTeamToken_ = true;  // the black box stays on until the next handshake
        return;
    }
    const std::optional<mv::Data> body = operation->responseBody();
    if (!body || body->empty()) {
        teamTokenValid_ = false;
        waitingForTeamToken_ = true;
        tf_log("TrialFrame: Communication error has occurred");
        return;
    }
    applyHandshakeReply(*body);
}

void TFAirTrafficController::applyHandshakeReply(const mv::Data& body) {
    const JXRef reply = NSData_TrialFrame_JSONCoderDeserializing().objectFromJSONDataonNSData(body);
    // Leaves teamTokenValid_ and the permissions as they were. After finishedHandshake the waiting
    // flag is already off, so the black box then stays on only if an earlier reply had accepted
    // the token. Past this point the reply is known to be a dictionary, which the static_cast
    // below relies on.
    if (tf_number_for_key(reply, "valid") == nullptr) return;
    teamTokenValid_ = flag(reply, "valid");
    if (teamTokenValid_) {
        tf_log("TrialFrame: Team Token is recognized");
        sendsSessions_ = true;
        sendsLogs_ = flag(reply, "send_logs");
        sendsCrashes_ = flag(reply, "send_crashes");
        sendsCheckpoints_ = flag(reply, "send_checkpoints");
        // Must follow the permissions: building the batch filters the queued events by them and
        // empties the list, so an event refused under outdated permissions would be lost.
        sendAllData(eventData_);
    } else {
        tf_log("TrialFrame: Team Token Error  - Your Team Token is not recognized");
        {
            // A refused token discards the queued events; answerData_ is not touched.
            std::lock_guard guard(eventData_.lock);
            eventData_.records.clear();
        }
        sendsSessions_ = sendsCheckpoints_ = sendsLogs_ = sendsCrashes_ = false;
    }
    // Reached for an accepted and a refused token alike, as are the questions and previous answers
    // below.
    offerUpgrade(reply);
    const auto* d = static_cast<const TrialFrameJXDictionary*>(reply.get());
    // The new manifest replaces the old one whole. If the key is absent or of another kind, the
    // manifest read from the cache folder stays in use.
    if (JXRef questions = d->objectForKey("questions"); questions && questions->kind() == JXKind::Dictionary) {
        questionManifest_ = questions;
        writeJSON(questionManifestPath(), questionManifest_);
    }
    if (JXRef previous = d->objectForKey("previous_answers"); previous && previous->kind() == JXKind::Dictionary) {
        // Copied into a mutable dictionary because recordQuestion later adds answers to it in
        // place.
        answerManifest_ = tf_make_dictionary(tf_entries_of(previous), true);
        writeAnswerManifest();
    }
}

void TFAirTrafficController::offerUpgrade(const JXRef& reply) {
    if (disableInAppUpdates_ || !TFApplicationInformation::allowInAppUpdate()) return;
    TFUpgradeOffer offer;
    offer.title = tf_text_for_key(reply, "title");
    offer.version = tf_text_for_key(reply, "version");
    offer.releaseNotes = tf_text_for_key(reply, "release_notes");
    offer.plistUrl = tf_text_for_key(reply, "plist_url");
    offer.iconUrl = tf_text_for_key(reply, "icon_url");
    offer.releaseDate = tf_text_for_key(reply, "release_date");
    offer.companyName = tf_text_for_key(reply, "company_name");
    offer.size = tf_text_for_key(reply, "size");
    offer.builtFor = tf_text_for_key(reply, "built_for");
    offer.forceUpgrade = flag(reply, "force_upgrade");
    // A title is the least an offer needs. A forced upgrade ignores the skipped version: with
    // "2.1" skipped, an offer of "2.1" shows only when force_upgrade is set.
    if (offer.title && (offer.forceUpgrade || !skipThisUpgrade(offer.version)))
        TFFeedbackViewController::showUpgradeView(offer);
}

// When no version was skipped, or the offer names none, the answer is false and the offer is
// shown.
bool TFAirTrafficController::skipThisUpgrade(const std::optional<std::string>& version) {
    const auto skipped = mv::UserDefaults::standardUserDefaults().stringForKey(kSkipNextVersionKey);
    return skipped && version && *skipped == *version;
}

// Looks up the checkpoint's name in the question manifest and asks for one view per question, in
// list order. A missing manifest, an unknown checkpoint or a value that is no array leaves
// questions null, and the loop does not run. The raw pointers borrow from questionManifest_, which
// must not be replaced meanwhile.
void TFAirTrafficController::checkForQuestion(const std::string& checkpoint) {
    const auto* manifest = dynamic_cast<const TrialFrameJXDictionary*>(questionManifest_.get());
    const auto* questions =
        manifest ? dynamic_cast<const TrialFrameJXArray*>(manifest->objectForKey(checkpoint).get()) : nullptr;
    // Cast without a check: answerManifest_ is built as a dictionary both in the constructor and
    // from a reply, and must stay one.
    const auto& answers = static_cast<const TrialFrameJXDictionary&>(*answerManifest_);
    for (size_t i = 0; questions && i < questions->count(); ++i) {
        const auto* question = dynamic_cast<const TrialFrameJXDictionary*>(questions->objectAtIndex(i).get());
        if (question == nullptr) continue;
        TFQuestionRequest request;
        request.type = question->objectForKey("type");
        request.prompt = question->objectForKey("prompt");
        request.questionId = question->objectForKey("question_id");
        request.possibleAnswers = question->objectForKey("possible_answers");
        // The key is the identifier's description, the same text recordQuestion stores the answer
        // under; the two must change together.
        if (request.questionId) request.previousAnswer = answers.objectForKey(request.questionId->description());
        request.checkpointId = checkpoint;
        TFFeedbackViewController::showViewWithQuestionType(request);
    }
}

// Tells the log when the black box is off; recordQuestion makes the same test but returns
// silently.
void TFAirTrafficController::respondToQuestionWithId(const JXRef& questionId, const JXRef& answer,
                                                     const std::string& checkpoint) {
    if (!blackBoxOn()) {
        reportCommunicationError();
        return;
    }
    recordQuestion(questionId, answer, checkpoint);
}

// Rewrites the whole manifest at the path the constructor reads, so previous answers outlive the
// process.
void TFAirTrafficController::writeAnswerManifest() { writeJSON(previousAnswerURL(), answerManifest_); }

}  // namespace mv::betasdk
