#include "app/PeerOfferAllowance.h"

#include <algorithm>
#include <cmath>

namespace mv {

namespace {

// Peers remembered at most; those with nothing against them, and no question answered (only the
// user's answers make those), are forgotten first.
constexpr size_t kMostPeers = 1024;

double now() { return Clock::current().now().secondsSinceReferenceDate; }

}  // namespace

PeerOfferAllowance::Share& PeerOfferAllowance::shareOf(const std::string& peer) {
    const double time = now();
    if (shares_.size() >= kMostPeers && !shares_.contains(peer))
        std::erase_if(shares_, [&](const auto& entry) {
            const Share& share = entry.second;
            return !share.answered && share.declinedUntil <= time && share.lastWithdrawn < time - kDeclinedQuestionsWindow &&
                   share.work + (time - share.updated) * kWorkPerSecond >= kMostSavedWork;
        });
    auto [it, added] = shares_.try_emplace(peer);
    Share& share = it->second;
    if (added) share.updated = time;
    share.work = std::min(kMostSavedWork, share.work + std::max(0.0, time - share.updated) * kWorkPerSecond);
    share.updated = time;
    return share;
}

const char* PeerOfferAllowance::reasonToDecline(const std::string& peer, bool countingWork) {
    const double time = now();
    while (!declinedQuestions_.empty() && declinedQuestions_.front() <= time - kDeclinedQuestionsWindow)
        declinedQuestions_.pop_front();
    const Share& share = shareOf(peer);
    if (!share.accepted && declinedQuestions_.size() >= kMostDeclinedQuestions)
        return "too many questions were declined lately";
    if (!share.accepted && time < quietUntil_) return "a question went unanswered lately";
    if (time < share.declinedUntil) return "its last offer was declined or could not be read";
    if (countingWork && share.work < 0) return "it sends too much";
    return nullptr;
}

void PeerOfferAllowance::pause(const std::string& peer) { shareOf(peer).declinedUntil = now() + kDeclinedPause; }

PeerOfferAllowance::Standing PeerOfferAllowance::standingOf(const std::string& peer) {
    const Share& share = shareOf(peer);
    if (share.lastWithdrawn > now() - kDeclinedQuestionsWindow) return Standing::Withdrew;
    return share.answered ? Standing::Answered : Standing::New;
}

TimeInterval PeerOfferAllowance::waitBeforeAsking(const std::string& peer) {
    const double time = now();
    switch (standingOf(peer)) {
    case Standing::Answered:
        return std::max(0.0, lastWithdrawn_ + kFirstWithdrawnWait - time);
    case Standing::New:
        return std::max(0.0, lastWithdrawn_ + kNewPeerWithdrawnWait - time);
    case Standing::Withdrew:
        return std::max({0.0, lastWithdrawn_ + kNewPeerWithdrawnWait - time, askableFrom_ - time});
    }
    return 0;
}

bool PeerOfferAllowance::wasAccepted(const std::string& peer) { return shareOf(peer).accepted; }

void PeerOfferAllowance::accepted(const std::string& peer) {
    Share& share = shareOf(peer);
    share.answered = true;
    share.accepted = true;
}

void PeerOfferAllowance::declined(const std::string& peer, QuestionEnd end) {
    const double time = now();
    switch (end) {
    case QuestionEnd::NeverShown:
        return;
    case QuestionEnd::Withdrawn: {
        pause(peer);
        shareOf(peer).lastWithdrawn = time;
        if (time - lastWithdrawn_ > kDeclinedQuestionsWindow) withdrawnInARow_ = 0;
        const double wait = std::min(kLongestWithdrawnWait, kFirstWithdrawnWait * std::exp2(std::min(withdrawnInARow_, 16)));
        ++withdrawnInARow_;
        lastWithdrawn_ = time;
        askableFrom_ = std::max(askableFrom_, time + wait);
        return;
    }
    case QuestionEnd::Unanswered:
        quietUntil_ = time + kDeclinedPause;
        [[fallthrough]];
    case QuestionEnd::Answered:
        pause(peer);
        shareOf(peer).accepted = false;
        if (end == QuestionEnd::Answered) shareOf(peer).answered = true;
        withdrawnInARow_ = 0;
        declinedQuestions_.push_back(time);
        if (declinedQuestions_.size() > kMostDeclinedQuestions) declinedQuestions_.pop_front();
        return;
    }
}

void PeerOfferAllowance::unreadable(const std::string& peer) { pause(peer); }

void PeerOfferAllowance::spend(const std::string& peer, double bytes) { shareOf(peer).work -= bytes; }

}  // namespace mv
