#pragma once
// What peers' offers (palettes, CMYK sets, and a display calibration's request, which asks as
// they do) may still cost the user and the program. After the user declined an offer (NO, or no
// answer in time), or an offer could not be read, that peer's next offers are declined at once
// for a while, so that a refused peer cannot put the question up again and again, nor make the
// program read archive after archive; and the work its uploads make (bytes read, pixels of photos
// decoded) is bounded per second: a peer that has used its share is declined until the share has
// come back. Peers are paced by their networks (networkOfHost: one machine holds many addresses
// of its IPv6 network), but the user's answers belong to the address the user answered: a YES to
// one device of a network (a link, where every device's link-local address lies) spares no other
// address of it. Besides, the user is asked a few questions a minute at most by peers other
// than those whose last question was answered YES: past a few declined in a minute a peer that
// stands below new ones (its own declines put it there) is declined at once, a new one waits its
// turn until the oldest is a minute old. An address that keeps offering (an offer of it came a
// few seconds or more after its first, whether declined at once or not) rises above addresses
// first seen a moment ago, the one offering longest first; those take fewer of the questions a
// minute allows, and come a while apart once one was declined, so that a device offering steadily
// is asked within seconds whatever fresh addresses arrive, and pestering neighbours cannot keep a
// device the user has not met yet from being asked. After a question nobody answered (the user
// is away) no peer but
// one answered YES is asked for a while. These rules hold for offers already waiting their turn
// as well as for new ones. A question withdrawn while shown (its peer went, its session ended)
// says nothing of the user: it pauses that peer only, and the next question waits a moment, so
// that a tap meant for the one withdrawn does not land on it. Who bears the longer waits is told
// by the peer's standing: a peer whose last question was answered YES waits the moment only; a
// new one waits a few seconds after any withdrawal, so that however many addresses ask and go no
// question flashes more often than that; and a network that withdrew within the minute waits the
// longer the more were withdrawn in a row. A network that withdrew one, let one leave the line
// before it was asked, sent one that could not be read, or had one declined, within the minute,
// stands below new peers. An address's offering starts anew once it is asked, once its offer gave
// its place in the line to a better one, or after a minute without an offer.
#include "platform/foundation/Clock.h"

#include <deque>
#include <map>
#include <string>
#include <utility>

namespace mv {

// Where a peer's request comes from: its address, and the network it is paced by.
struct PeerOrigin {
    std::string address;
    std::string network;
};

// How a question put to the user about a peer's offer ended, short of YES.
enum class QuestionEnd {
    Answered,    // NO
    Unanswered,  // left to its time-out while shown (or the program ended)
    Withdrawn,   // its session ended while it was shown
    NeverShown,  // its session ended before it could be shown
};

class PeerOfferAllowance {
public:
    static constexpr TimeInterval kDeclinedPause = 30.0;
    // Bytes of work per second one peer's uploads may make, and how much unused work it keeps.
    static constexpr double kWorkPerSecond = 16.0 * 1024 * 1024;
    static constexpr double kMostSavedWork = 64.0 * 1024 * 1024;
    // Declined questions, of all peers together, within the window, past which no peer but one
    // answered YES is asked (one standing below new ones is declined, a new one waits), and past
    // which an address first seen a moment ago waits its turn.
    static constexpr size_t kMostDeclinedQuestions = 3;
    static constexpr size_t kMostDeclinedQuestionsOfFreshPeers = 2;
    static constexpr TimeInterval kDeclinedQuestionsWindow = 60.0;
    // The wait before the next question after a withdrawn one: for a peer whose last question
    // was answered, for a new one, and for a network that withdrew lately, that wait doubled
    // for each further one withdrawn in a row, up to the longest; a question the user declined
    // or left to its time-out, or a window without withdrawals, starts the row again.
    static constexpr TimeInterval kFirstWithdrawnWait = 1.0;
    static constexpr TimeInterval kNewPeerWithdrawnWait = 3.0;
    static constexpr TimeInterval kLongestWithdrawnWait = kDeclinedPause;
    // The wait of a new peer's question after a new peer's question was declined: addresses the
    // user has not met are all asked in time, however many, but never in a row.
    static constexpr TimeInterval kNewPeerDeclinedWait = 10.0;
    // Offers waiting their turn at most, one a network; past them the newest is declined.
    static constexpr size_t kMostWaitingOffers = 4;
    // An address seen offering again this long after it was first seen keeps offering; one
    // silent for the window starts anew.
    static constexpr TimeInterval kKeepsOfferingAfter = 5.0;

    // How a peer stands, by how its questions ended: the better, the sooner it is asked. Answered:
    // the user said YES to its address's last question. Offering: a new one that keeps offering.
    // Wary: its network withdrew a question, let an offer leave the line unasked, sent one that
    // could not be read, or had one declined, within the minute.
    enum class Standing { Answered, Offering, New, Wary };
    // Its standing, and among those offering, since when: the lower, the better.
    using Rank = std::pair<Standing, double>;

    // Why the peer may not be asked now; nullptr when it may. An offer that waits its turn has
    // paid its work already: `countingWork` false leaves that out.
    const char* reasonToDecline(const PeerOrigin& peer, bool countingWork = true);
    // How long the peer's question may not be shown yet; 0 when it may.
    TimeInterval waitBeforeAsking(const PeerOrigin& peer);
    Standing standingOf(const PeerOrigin& peer);
    Rank rankOf(const PeerOrigin& peer);
    // The address offers (whatever becomes of the offer).
    void offered(const std::string& address);
    // Its offer gave its place in the line to a better one: its offering starts anew.
    void offeringStartsAnew(const std::string& address);
    // The address's last question was answered YES: the rules on all peers together spare it.
    bool wasAccepted(const std::string& address);
    // The peer's question was answered YES.
    void accepted(const PeerOrigin& peer);
    // The peer's question ended without YES.
    void declined(const PeerOrigin& peer, QuestionEnd end);
    // The network's offer could not be read: it pauses the network as a declined question does.
    void unreadable(const std::string& network);
    // The network's offer left the line before it was asked (its session ended): no pause, but
    // the network stands below new peers for the minute.
    void leftUnasked(const std::string& network);
    // Counts work done for the network's upload; the share may go below nothing.
    void spend(const std::string& network, double bytes);

private:
    struct Share {
        double work = kMostSavedWork;
        double updated = 0;
        double declinedUntil = 0;
        // Or an offer could not be read, left the line unasked, or was declined.
        double lastWithdrawn = -kDeclinedQuestionsWindow - 1;
    };
    // How the user answered an address: only answers make these.
    struct Answers {
        bool accepted = false;  // its last question answered YES
    };
    // Since when an address offers, and when it last did.
    struct Offering {
        double since = 0, last = 0;
    };
    Share& shareOf(const std::string& network);
    // The address's offering, when it keeps on.
    const Offering* keepsOffering(const std::string& address) const;
    // How long until fewer than `most` declined questions are within the window.
    TimeInterval waitForDeclinedBelow(size_t most) const;
    Answers& answersOf(const std::string& address);
    void pause(const std::string& network);

    std::map<std::string, Share> shares_;
    std::map<std::string, Answers> answers_;
    std::map<std::string, Offering> offering_;
    // When the user declined each of the latest questions, oldest first.
    std::deque<double> declinedQuestions_;
    // No peer is asked before then: a question went unanswered.
    double quietUntil_ = 0;
    // No question of a network that withdrew lately is shown before then, and how many were
    // withdrawn in a row, the last when.
    double askableFrom_ = 0;
    int withdrawnInARow_ = 0;
    double lastWithdrawn_ = -kDeclinedQuestionsWindow - 1;
    // When a new peer's question was last declined.
    double lastNewDeclined_ = -kNewPeerDeclinedWait - 1;
};

}  // namespace mv
