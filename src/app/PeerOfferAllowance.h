#pragma once
// What one peer's offers may still cost the user and the program. After the user declined an
// offer (NO, or no answer in time) that peer's next offers are declined at once for a while, so
// that a refused peer cannot put the question up again and again; and the work its uploads make
// (bytes read, pixels of photos decoded) is bounded per second: a peer that has used its share
// is declined until the share has come back. Peers are told apart by their addresses.
#include "platform/foundation/Clock.h"

#include <map>
#include <string>

namespace mv {

class PeerOfferAllowance {
public:
    static constexpr TimeInterval kDeclinedPause = 30.0;
    // Bytes of work per second one peer's uploads may make, and how much unused work it keeps.
    static constexpr double kWorkPerSecond = 16.0 * 1024 * 1024;
    static constexpr double kMostSavedWork = 64.0 * 1024 * 1024;

    // The peer may be asked now.
    bool mayOffer(const std::string& peer);
    void declined(const std::string& peer);
    // Counts work done for the peer's upload; the share may go below nothing.
    void spend(const std::string& peer, double bytes);

private:
    struct Share {
        double work = kMostSavedWork;
        double updated = 0;
        double declinedUntil = 0;
    };
    Share& shareOf(const std::string& peer);

    std::map<std::string, Share> shares_;
};

}  // namespace mv
