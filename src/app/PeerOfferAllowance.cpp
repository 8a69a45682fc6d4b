/*
 * Decides from what peers did lately whether an offer is declined at once, how long its question
 * waits and which offer goes first. Shares of work and pauses are kept by network, answers and
 * offering times by address, and a few times are common to all peers. The outcomes reported
 * through accepted, declined, unreadable, leftUnasked and spend change that state, and
 * reasonToDecline, waitBeforeAsking and rankOf read it. Nothing runs on a timer: shares refill and
 * old entries lapse when they are next looked at.
 */
#include "app/PeerOfferAllowance.h"

#include <algorithm>
#include <cmath>

namespace mv {

namespace {

// Networks, and answered addresses, remembered at most; networks with nothing against them are
// forgotten first, and addresses whose last answer was not YES.
constexpr size_t kMostPeers = 1024;

double now() { return Clock::current().now().secondsSinceReferenceDate; }

}  // namespace

// Brings the share up to date before handing it out: 16 MB come back per second up to 64 MB, so a
// share at -16 MB stands at 16 MB two seconds later. Each reader and writer of a share goes
// through here, else it would see a stale amount.
PeerOfferAllowance::Share& PeerOfferAllowance::shareOf(const std::string& network) {
    const double time = now();
    if (shares_.size() >= kMostPeers && !shares_.contains(network))
        std::erase_if(shares_, [&](const auto& entry) {
            const Share& share = entry.second;
            // Such an entry equals a fresh one in all that the rules look at, so forgetting it
            // changes no decision.
            return share.declinedUntil <= time && share.lastWithdrawn < time - kDeclinedQuestionsWindow &&
                   share.work + (time - share.updated) * kWorkPerSecond >= kMostSavedWork;
        });
    auto [it, added] = shares_.try_emplace(network);
    Share& share = it->second;
    if (added) share.updated = time;
    // The elapsed time is held at 0 or more, so a clock set back takes no work away.
    share.work = std::min(kMostSavedWork, share.work + std::max(0.0, time - share.updated) * kWorkPerSecond);
    share.updated = time;
    return share;
}

PeerOfferAllowance::Answers& PeerOfferAllowance::answersOf(const std::string& address) {
    if (answers_.size() >= kMostPeers && !answers_.contains(address)) {
        std::erase_if(answers_, [](const auto& entry) { return !entry.second.accepted; });
        // When every remembered answer is a YES, the first address in the map's order gives way,
        // whatever its age.
        if (answers_.size() >= kMostPeers) answers_.erase(answers_.begin());
    }
    return answers_[address];
}

const char* PeerOfferAllowance::reasonToDecline(const PeerOrigin& peer, bool countingWork) {
    const double time = now();
    while (!declinedQuestions_.empty() && declinedQuestions_.front() <= time - kDeclinedQuestionsWindow)
        declinedQuestions_.pop_front();
    // A YES spares the address the two rules on all peers together; its network's pause and share
    // of work bind it still.
    const bool accepted = wasAccepted(peer.address);
    // A new peer waits its turn instead (waitBeforeAsking).
    if (!accepted && standingOf(peer) == Standing::Wary && declinedQuestions_.size() >= kMostDeclinedQuestions)
        return "too many questions were declined lately";
    const Share& share = shareOf(peer.network);
    if (!accepted && time < quietUntil_) return "a question went unanswered lately";
    if (time < share.declinedUntil) return "its last offer was declined or could not be read";
    if (countingWork && share.work < 0) return "it sends too much";
    return nullptr;
}

void PeerOfferAllowance::pause(const std::string& network) { shareOf(network).declinedUntil = now() + kDeclinedPause; }

PeerOfferAllowance::Standing PeerOfferAllowance::standingOf(const PeerOrigin& peer) {
    // This comes before the YES, so an address answered YES is Wary too while its network has a
    // mark from the last minute.
    if (shareOf(peer.network).lastWithdrawn > now() - kDeclinedQuestionsWindow) return Standing::Wary;
    if (wasAccepted(peer.address)) return Standing::Answered;
    return keepsOffering(peer.address) ? Standing::Offering : Standing::New;
}

PeerOfferAllowance::Rank PeerOfferAllowance::rankOf(const PeerOrigin& peer) {
    const Standing standing = standingOf(peer);
    // Pairs compare by standing first, then by time: of two offering addresses, one since 100
    // ranks before one since 160.
    return {standing, standing == Standing::Offering ? keepsOffering(peer.address)->since : 0.0};
}

// Offers at 0 and 3 seconds are not enough; one more at 6 makes the address keep offering, until
// it has been silent for over a minute.
const PeerOfferAllowance::Offering* PeerOfferAllowance::keepsOffering(const std::string& address) const {
    const auto it = offering_.find(address);
    if (it == offering_.end() || it->second.last - it->second.since < kKeepsOfferingAfter ||
        it->second.last < now() - kDeclinedQuestionsWindow)
        return nullptr;
    return &it->second;
}

void PeerOfferAllowance::offered(const std::string& address) {
    const double time = now();
    if (offering_.size() >= kMostPeers && !offering_.contains(address)) {
        std::erase_if(offering_, [&](const auto& entry) { return entry.second.last < time - kDeclinedQuestionsWindow; });
        // If all have offered within the window, the one silent longest gives way.
        if (offering_.size() >= kMostPeers)
            offering_.erase(std::min_element(offering_.begin(), offering_.end(), [](const auto& a, const auto& b) {
                return a.second.last < b.second.last;
            }));
    }
    auto [it, added] = offering_.try_emplace(address, Offering{time, time});
    if (!added && it->second.last < time - kDeclinedQuestionsWindow) it->second.since = time;
    it->second.last = time;
}

void PeerOfferAllowance::offeringStartsAnew(const std::string& address) { offering_.erase(address); }

// Needs `most` of at least 1, and times in ascending order. With declines at 10, 30 and 50, `most`
// 2 and the time 55, the one at 30 counts: 30 + 60 - 55 gives 35 seconds, after which only the one
// at 50 is left.
TimeInterval PeerOfferAllowance::waitForDeclinedBelow(size_t most) const {
    const size_t within = size_t(std::count_if(declinedQuestions_.begin(), declinedQuestions_.end(),
                                               [time = now()](double when) { return when > time - kDeclinedQuestionsWindow; }));
    if (within < most) return 0;
    // The oldest of the latest `most` leaves the window then.
    return declinedQuestions_[declinedQuestions_.size() - most] + kDeclinedQuestionsWindow - now();
}

// The waits run side by side, so the longest counts and not their sum. For a new peer 1 second
// after a withdrawal and 4 after a new peer's decline, 2 and 6 seconds are left, and the answer is
// 6 unless the declined questions ask for more.
TimeInterval PeerOfferAllowance::waitBeforeAsking(const PeerOrigin& peer) {
    const double time = now();
    switch (standingOf(peer)) {
    case Standing::Answered:
        return std::max(0.0, lastWithdrawn_ + kFirstWithdrawnWait - time);
    case Standing::Offering:
        return std::max({0.0, lastWithdrawn_ + kNewPeerWithdrawnWait - time, waitForDeclinedBelow(kMostDeclinedQuestions)});
    case Standing::New:
        return std::max({0.0, lastWithdrawn_ + kNewPeerWithdrawnWait - time, lastNewDeclined_ + kNewPeerDeclinedWait - time,
                         waitForDeclinedBelow(kMostDeclinedQuestionsOfFreshPeers)});
    case Standing::Wary:
        return std::max({0.0, lastWithdrawn_ + kNewPeerWithdrawnWait - time, askableFrom_ - time});
    }
    return 0;
}

bool PeerOfferAllowance::wasAccepted(const std::string& address) {
    const auto it = answers_.find(address);
    return it != answers_.end() && it->second.accepted;
}

void PeerOfferAllowance::accepted(const PeerOrigin& peer) {
    answersOf(peer.address).accepted = true;
    offeringStartsAnew(peer.address);
}

void PeerOfferAllowance::declined(const PeerOrigin& peer, QuestionEnd end) {
    const double time = now();
    // Read before the marks below, which would turn the peer Wary and lose the fact that it was
    // new.
    const bool wasNew = standingOf(peer) == Standing::New || standingOf(peer) == Standing::Offering;
    if (end != QuestionEnd::NeverShown) offeringStartsAnew(peer.address);
    switch (end) {
    case QuestionEnd::NeverShown:
        leftUnasked(peer.network);
        return;
    case QuestionEnd::Withdrawn: {
        pause(peer.network);
        shareOf(peer.network).lastWithdrawn = time;
        if (time - lastWithdrawn_ > kDeclinedQuestionsWindow) withdrawnInARow_ = 0;
        // The row gives 1, 2, 4, 8 and 16 seconds, then 30, as 32 is over the longest wait.
        const double wait = std::min(kLongestWithdrawnWait, kFirstWithdrawnWait * std::exp2(std::min(withdrawnInARow_, 16)));
        ++withdrawnInARow_;
        lastWithdrawn_ = time;
        // A later, shorter wait must not cut short one already set.
        askableFrom_ = std::max(askableFrom_, time + wait);
        return;
    }
    case QuestionEnd::Unanswered:
        quietUntil_ = time + kDeclinedPause;
        [[fallthrough]];
    case QuestionEnd::Answered:
        pause(peer.network);
        shareOf(peer.network).lastWithdrawn = time;
        // NO makes an entry for the address; silence only takes back a YES already there, so
        // unanswered addresses do not fill the map.
        if (end == QuestionEnd::Answered) answersOf(peer.address).accepted = false;
        else if (const auto it = answers_.find(peer.address); it != answers_.end()) it->second.accepted = false;
        withdrawnInARow_ = 0;
        if (wasNew) lastNewDeclined_ = time;
        declinedQuestions_.push_back(time);
        if (declinedQuestions_.size() > kMostDeclinedQuestions) declinedQuestions_.pop_front();
        return;
    }
}

// The pause ends after 30 seconds, but the network stays Wary for the full minute.
void PeerOfferAllowance::unreadable(const std::string& network) {
    pause(network);
    shareOf(network).lastWithdrawn = now();
}

void PeerOfferAllowance::leftUnasked(const std::string& network) { shareOf(network).lastWithdrawn = now(); }

// Spending 80 MB from a full share leaves -16 MB, so the network is declined for one second, until
// the share is back at 0.
void PeerOfferAllowance::spend(const std::string& network, double bytes) { shareOf(network).work -= bytes; }

}  // namespace mv
