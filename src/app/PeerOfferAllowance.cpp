#include "app/PeerOfferAllowance.h"

#include <algorithm>

namespace mv {

namespace {

// Peers remembered at most; those with nothing against them are forgotten first.
constexpr size_t kMostPeers = 1024;

}  // namespace

PeerOfferAllowance::Share& PeerOfferAllowance::shareOf(const std::string& peer) {
    const double now = Clock::current().now().secondsSinceReferenceDate;
    if (shares_.size() >= kMostPeers && !shares_.contains(peer))
        std::erase_if(shares_, [&](const auto& entry) {
            const Share& share = entry.second;
            return share.declinedUntil <= now &&
                   share.work + (now - share.updated) * kWorkPerSecond >= kMostSavedWork;
        });
    auto [it, added] = shares_.try_emplace(peer);
    Share& share = it->second;
    if (added) share.updated = now;
    share.work = std::min(kMostSavedWork, share.work + std::max(0.0, now - share.updated) * kWorkPerSecond);
    share.updated = now;
    return share;
}

bool PeerOfferAllowance::mayOffer(const std::string& peer) {
    const Share& share = shareOf(peer);
    return share.work >= 0 && Clock::current().now().secondsSinceReferenceDate >= share.declinedUntil;
}

void PeerOfferAllowance::declined(const std::string& peer) {
    shareOf(peer).declinedUntil = Clock::current().now().secondsSinceReferenceDate + kDeclinedPause;
}

void PeerOfferAllowance::spend(const std::string& peer, double bytes) { shareOf(peer).work -= bytes; }

}  // namespace mv
