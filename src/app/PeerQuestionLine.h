#pragma once
// Peers' requests that put a question to the user (palette and CMYK offers), each held by its
// session until its question ended and answered then, while the main loop goes on: one question
// at a time, the others waiting their turn in a short line, one place a network. A place is taken
// as the offer arrives (while its archive is read on another thread it waits unready), and given
// back the moment its reply goes. The next is the waiting offer whose peer stands best (a peer
// whose questions were answered before a new one, a new one before a network that withdrew one
// lately), the earliest of those, once the allowance lets it be asked; a newcomer that stands
// better than the worst offer waiting in a full line takes that one's place, which is declined.
// The allowance's rules are applied again when an offer's turn comes: one that may no longer be
// asked is declined. An offer whose session ends is never asked and leaves its place at once; so
// do all when the program is ending.
#include "app/PeerOfferAllowance.h"
#include "devicelink/MVServerSession.h"
#include "platform/foundation/Timer.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace mv {

class PeerQuestionLine {
public:
    struct Offer {
        std::string network;
        std::string what;  // "palette from Anna", for the log
        std::shared_ptr<MVHeldReply> reply;
        // Its reply when it leaves the line without being asked.
        std::shared_ptr<NSHTTPMessage> unasked;
        // Puts its question once it is its turn and calls PeerQuestionLine::finish when done;
        // empty while the offer is not ready.
        std::function<void()> ask;
        bool gone = false;  // answered, or left the line
        bool isOpen() const;
    };

    explicit PeerQuestionLine(PeerOfferAllowance& allowance);
    ~PeerQuestionLine();
    PeerQuestionLine(const PeerQuestionLine&) = delete;
    PeerQuestionLine& operator=(const PeerQuestionLine&) = delete;

    // Something else asks the user meanwhile (a calibration's question): no offer is asked
    // until it says no more.
    void setAskingElsewhere(std::function<bool()> busy) { askingElsewhere_ = std::move(busy); }

    // Why the network's new offer is declined at once; nullptr when it takes a place (made for
    // it by declining a worse one waiting, when the line is full).
    const char* reasonToDecline(const std::string& network);
    // Takes a place for an offer; it is asked once `ready` gives it its question.
    std::shared_ptr<Offer> add(std::string network, std::string what, std::shared_ptr<MVHeldReply> reply,
                               std::shared_ptr<NSHTTPMessage> unasked);
    void ready(const std::shared_ptr<Offer>& offer, std::function<void()> ask);
    // The offer is done with: `reply` goes at once, and the next may be asked.
    void finish(const std::shared_ptr<Offer>& offer, std::shared_ptr<NSHTTPMessage> reply);

    // An offer's question is up, or what follows its YES runs.
    bool isAsking() const { return asking_ != nullptr; }
    bool isEmpty() const { return waiting_.empty() && !asking_; }
    size_t waitingCount() const { return waiting_.size(); }

private:
    void leaveUnasked(const std::shared_ptr<Offer>& offer, const char* reason);
    void dropClosed();
    // Asks the next offer now, or looks again when it may be asked; in a later pass of the loop.
    void askNextLater(TimeInterval delay = 0);
    void askNext();

    PeerOfferAllowance& allowance_;
    std::deque<std::shared_ptr<Offer>> waiting_;  // in order of arrival
    std::shared_ptr<Offer> asking_;
    std::function<bool()> askingElsewhere_;
    std::shared_ptr<Timer> next_;
    std::shared_ptr<int> observations_ = std::make_shared<int>(0);
};

}  // namespace mv
