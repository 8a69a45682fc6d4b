#pragma once
// Peers' requests that put a question to the user (palette and CMYK offers), each held by its
// session until its question ended and answered then, while the main loop goes on: one question
// at a time, the others waiting their turn in a short line, one place an address and a few a
// network, so that one address cannot shut out the other devices of its network (its IPv6 /64, or
// its link). A place is taken as the offer arrives, once its archive passed the structural check
// (while it is read on another thread it waits unready), and given back the moment its reply
// goes. Archives are read one at a time on a worker of their own, which rests after each read
// for as long as the read kept it busy, times kReadRestPerBusySecond, so that peers' archives take
// a share of one processor at most; the offer whose peer stands best is read first, the earliest
// of those, and one whose offer left the line before its turn is never read. A calibration's
// question waits its turn here as an offer does. The next asked is the waiting offer whose peer
// stands best (an address whose questions were answered before one that keeps offering, that one
// before one first seen a moment ago, and a new one before a network that withdrew one, or sent
// one that could not be read, lately; among those that keep offering, the one offering longest),
// the earliest of those, once the allowance lets it be asked; a newcomer that stands better than
// the worst offer waiting in a full line takes that one's place, which is declined (and its
// address's offering starts anew). The allowance's rules are applied again when an offer's turn
// comes: one that may no longer be asked is declined. An offer whose session ends is never asked
// and leaves its place at once; one whose archive was still to be read then pauses its network as
// an unreadable one does, so that closing cannot make reading free; one that was ready puts its
// network below new peers for a while, so that addresses that offer and go cannot keep a new
// peer out of a full line. All leave when the program is ending.
#include "app/PeerOfferAllowance.h"
#include "devicelink/MVServerSession.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Timer.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace mv {

class PeerQuestionLine {
public:
    // Archive reads running at once at most: whatever many peers send, reading takes one thread's
    // time, and the memory of one archive's tree (as the structural check bounds it).
    static constexpr size_t kMostReadsAtOnce = 1;
    // How long the reader rests for each second of processor time a read took: a third of a
    // processor at most goes to reading peers' archives.
    static constexpr double kReadRestPerBusySecond = 2.0;
    // Places of one network at most, shared by its addresses.
    static constexpr size_t kMostOffersOfANetwork = 2;

    struct Offer {
        PeerOrigin origin;
        std::string what;  // "palette from Anna", for the log
        std::shared_ptr<MVHeldReply> reply;
        // Its reply when it leaves the line without being asked.
        std::shared_ptr<NSHTTPMessage> unasked;
        // Puts its question once it is its turn and calls PeerQuestionLine::finish when done;
        // empty while the offer is not ready.
        std::function<void()> ask;
        // Reads its archive once its turn comes (readInTurn).
        std::function<std::function<void()>()> read;
        // Called once it left the line without being asked (its reply is sent by then).
        std::function<void()> leftUnasked;
        bool gone = false;  // answered, or left the line
        bool isOpen() const;
    };

    explicit PeerQuestionLine(PeerOfferAllowance& allowance);
    ~PeerQuestionLine();
    PeerQuestionLine(const PeerQuestionLine&) = delete;
    PeerQuestionLine& operator=(const PeerQuestionLine&) = delete;

    // Something else the user sees runs meanwhile (a calibration): no offer is asked until it
    // says no more.
    void setAskingElsewhere(std::function<bool()> busy) { askingElsewhere_ = std::move(busy); }

    // Why the peer's new offer is declined at once; nullptr when it takes a place (made for it by
    // declining a worse one waiting, when the line is full and `makingRoom`; otherwise only
    // whether it could). Offers whose sessions ended are to be dropped first (`dropClosed`), so
    // that their places are free.
    const char* reasonToDecline(const PeerOrigin& peer, bool makingRoom = true);
    // Takes a place for an offer; it is asked once `ready` gives it its question.
    std::shared_ptr<Offer> add(PeerOrigin origin, std::string what, std::shared_ptr<MVHeldReply> reply,
                               std::shared_ptr<NSHTTPMessage> unasked);
    void ready(const std::shared_ptr<Offer>& offer, std::function<void()> ask);
    // Runs `read` on the reader once the offer's turn to be read comes, and what it returns on
    // the main thread after it, unless the offer is gone by then (which then calls `ready` or
    // `finish`). What both hold is let go on the main thread.
    void readInTurn(const std::shared_ptr<Offer>& offer, std::function<std::function<void()>()> read);
    // The offer is done with: `reply` goes at once, and the next may be asked.
    void finish(const std::shared_ptr<Offer>& offer, std::shared_ptr<NSHTTPMessage> reply);

    // An offer's question is up, or what follows its YES runs.
    bool isAsking() const { return asking_ != nullptr; }
    bool isEmpty() const { return waiting_.empty() && !asking_; }
    size_t waitingCount() const { return waiting_.size(); }
    // Offers whose sessions ended leave the line now.
    void dropClosed();

private:
    void leaveUnasked(const std::shared_ptr<Offer>& offer, const char* reason);
    // The waiting offer whose peer stands best, the earliest of those, among those `eligible`.
    std::shared_ptr<Offer> best(const std::function<bool(const Offer&)>& eligible);
    void startReads();
    // Asks the next offer now, or looks again when it may be asked; in a later pass of the loop.
    void askNextLater(TimeInterval delay = 0);
    void askNext();

    PeerOfferAllowance& allowance_;
    std::deque<std::shared_ptr<Offer>> waiting_;  // in order of arrival
    std::shared_ptr<Offer> asking_;
    std::function<bool()> askingElsewhere_;
    std::shared_ptr<Timer> next_;
    std::shared_ptr<DispatchQueue> reader_;
    size_t readsRunning_ = 0;  // including those of offers that left the line
    std::shared_ptr<int> observations_ = std::make_shared<int>(0);
};

}  // namespace mv
