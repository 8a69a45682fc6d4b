#pragma once
// Peers' requests that put a question to the user (palette and CMYK offers), each held by its
// session until its question ended and answered then, while the main loop goes on: one question
// at a time, the others waiting their turn in a short line, one place a network. A place is taken
// as the offer arrives (while its archive is read on another thread it waits unready), and given
// back the moment its reply goes. Archives are read a few at a time in all, in order of arrival;
// one whose offer left the line before its turn is never read. The next asked is the waiting
// offer whose peer stands best (a peer whose questions were answered before a new one, a new one
// before a network that withdrew one lately), the earliest of those, once the allowance lets it
// be asked; a newcomer that stands better than the worst offer waiting in a full line takes that
// one's place, which is declined. The allowance's rules are applied again when an offer's turn
// comes: one that may no longer be asked is declined. An offer whose session ends is never asked
// and leaves its place at once; one whose archive was still to be read then pauses its network as
// an unreadable one does, so that closing cannot make reading free. All leave when the program
// is ending.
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
    // Archive reads running at once at most, and the bytes they read together (a larger one
    // runs alone): whatever many peers send, reading takes a few threads' time, and the memory
    // of one large archive's tree (up to a node, some 70 bytes, for each byte read).
    static constexpr size_t kMostReadsAtOnce = 2;
    static constexpr size_t kMostBytesReadAtOnce = 4 * 1024 * 1024;

    struct Offer {
        std::string network;
        std::string what;  // "palette from Anna", for the log
        std::shared_ptr<MVHeldReply> reply;
        // Its reply when it leaves the line without being asked.
        std::shared_ptr<NSHTTPMessage> unasked;
        // Puts its question once it is its turn and calls PeerQuestionLine::finish when done;
        // empty while the offer is not ready.
        std::function<void()> ask;
        // Reads its archive once its turn comes (readInTurn), and how many bytes it reads.
        std::function<std::function<void()>()> read;
        size_t readBytes = 0;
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
    // it by declining a worse one waiting, when the line is full). Offers whose sessions ended
    // are to be dropped first (`dropClosed`), so that their places are free.
    const char* reasonToDecline(const std::string& network);
    // Takes a place for an offer; it is asked once `ready` gives it its question.
    std::shared_ptr<Offer> add(std::string network, std::string what, std::shared_ptr<MVHeldReply> reply,
                               std::shared_ptr<NSHTTPMessage> unasked);
    void ready(const std::shared_ptr<Offer>& offer, std::function<void()> ask);
    // Runs `read` on a background queue once the offer's turn to be read comes, and what it
    // returns on the main thread after it, unless the offer is gone by then (which then calls
    // `ready` or `finish`). What both hold is let go on the main thread.
    void readInTurn(const std::shared_ptr<Offer>& offer, size_t bytes, std::function<std::function<void()>()> read);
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
    void startReads();
    // Asks the next offer now, or looks again when it may be asked; in a later pass of the loop.
    void askNextLater(TimeInterval delay = 0);
    void askNext();

    PeerOfferAllowance& allowance_;
    std::deque<std::shared_ptr<Offer>> waiting_;  // in order of arrival
    std::shared_ptr<Offer> asking_;
    std::function<bool()> askingElsewhere_;
    std::shared_ptr<Timer> next_;
    size_t readsRunning_ = 0;  // including those of offers that left the line
    size_t bytesReading_ = 0;
    std::shared_ptr<int> observations_ = std::make_shared<int>(0);
};

}  // namespace mv
