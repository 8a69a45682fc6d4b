#pragma once
// What peers' offers (palettes, CMYK sets, and a display calibration's request, which asks as
// they do) may still cost the user and the program. After the user declined an offer (NO, or no
// answer in time), or an offer could not be read, that peer's next offers are declined at once
// for a while, so that a refused peer cannot put the question up again and again, nor make the
// program read archive after archive; and the work its uploads make (bytes read, pixels of photos
// decoded) is bounded per second: a peer that has used its share is declined until the share has
// come back. Peers are told apart by their networks (networkOfHost: one machine holds many
// addresses of its IPv6 network). Besides, questions the user declined count against all peers
// together: past a few in a minute every offer is declined until the oldest is a minute old, and
// after a question nobody answered (the user is away) none is asked for a while, so that a flood
// from many addresses cannot keep the question up either.
#include "platform/foundation/Clock.h"

#include <deque>
#include <map>
#include <string>

namespace mv {

class PeerOfferAllowance {
public:
    static constexpr TimeInterval kDeclinedPause = 30.0;
    // Bytes of work per second one peer's uploads may make, and how much unused work it keeps.
    static constexpr double kWorkPerSecond = 16.0 * 1024 * 1024;
    static constexpr double kMostSavedWork = 64.0 * 1024 * 1024;
    // Declined questions, of all peers together, within the window, past which none is asked.
    static constexpr size_t kMostDeclinedQuestions = 3;
    static constexpr TimeInterval kDeclinedQuestionsWindow = 60.0;

    // Why the peer (a network, networkOfHost) may not be asked now; nullptr when it may.
    const char* reasonToDecline(const std::string& peer);
    // The user declined the peer's question: `answered` NO, or else left it to its time-out.
    void declined(const std::string& peer, bool answered);
    // The peer's offer could not be read: it pauses the peer as a declined question does.
    void unreadable(const std::string& peer);
    // Counts work done for the peer's upload; the share may go below nothing.
    void spend(const std::string& peer, double bytes);

private:
    struct Share {
        double work = kMostSavedWork;
        double updated = 0;
        double declinedUntil = 0;
    };
    Share& shareOf(const std::string& peer);
    void pause(const std::string& peer);

    std::map<std::string, Share> shares_;
    // When the user declined each of the latest questions, oldest first.
    std::deque<double> declinedQuestions_;
    // No peer is asked before then: a question went unanswered.
    double quietUntil_ = 0;
};

}  // namespace mv
