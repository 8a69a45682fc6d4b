/*
 * Keeps peers' offers in a line until each is asked about, declined or gone, and puts one question
 * at a time to the user. An offer enters through add; readInTurn has its archive read on the
 * reader queue, and ready gives it the question to ask. askNext then picks the best ranked offer
 * that is ready, and finish sends the reply and has the line look again. The line's state is
 * changed on the main thread; the reader queue only runs the reads and rests after them.
 */
#include "app/PeerQuestionLine.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <time.h>

namespace mv {

namespace {

// While an offer's question waits for something else asking the user, the line looks again this often.
constexpr TimeInterval kBusyRetryInterval = 0.5;

// Processor time of the calling thread, so a read that waits for the disk earns no rest for the
// waiting.
double threadBusySeconds() {
    timespec busy{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &busy);
    return double(busy.tv_sec) + double(busy.tv_nsec) / 1e9;
}

}  // namespace

bool PeerQuestionLine::Offer::isOpen() const {
    const auto& session = reply ? reply->session() : nullptr;
    return session && session->isOpen();
}

PeerQuestionLine::PeerQuestionLine(PeerOfferAllowance& allowance)
    : allowance_(allowance), reader_(DispatchQueue::serial("peer archives")) {
    auto& center = NotificationCenter::defaultCenter();
    // A session that ends gives its place back at once; the program ending gives back all.
    center.addObserver(observations_, MVServerSessionDidCloseNotification, nullptr,
                       [this](const Notification&) { askNextLater(); });
    center.addObserver(observations_, RunLoopWillEndNotification, nullptr, [this](const Notification&) {
        // Goes over a copy, as finish takes each offer out of waiting_. The offer being asked
        // about is not in waiting_ and is left to its question.
        for (const auto& offer : std::deque(waiting_)) leaveUnasked(offer, "the program is ending");
    });
}

PeerQuestionLine::~PeerQuestionLine() {
    NotificationCenter::defaultCenter().removeObserver(observations_.get());
    // The timer's block holds a bare pointer to the line, so it must not fire after this.
    if (next_) next_->invalidate();
}

// With makingRoom false this only tells whether a place could be had; with true it also removes
// the offer that gives way.
const char* PeerQuestionLine::reasonToDecline(const PeerOrigin& peer, bool makingRoom) {
    if (asking_ && asking_->isOpen() && asking_->origin.address == peer.address) return "its last offer is waiting";
    size_t ofItsNetwork = 0;
    for (const auto& offer : waiting_) {
        if (!offer->isOpen()) continue;
        if (offer->origin.address == peer.address) return "its last offer is waiting";
        if (offer->origin.network == peer.network) ++ofItsNetwork;
    }
    if (ofItsNetwork >= kMostOffersOfANetwork) return "its network's offers fill their places";
    if (waiting_.size() < PeerOfferAllowance::kMostWaitingOffers) return nullptr;
    // Full: the latest of the worst standing gives its place to a newcomer that stands better.
    const auto rank = allowance_.rankOf(peer);
    std::shared_ptr<Offer> worst;
    auto worstRank = rank;
    for (const auto& offer : waiting_)
        if (const auto its = allowance_.rankOf(offer->origin); its >= worstRank && its > rank) {
            worst = offer;
            worstRank = its;
        }
    if (!worst) return "too many offers are waiting";
    if (makingRoom) {
        // Else the address that gave way would, offering again, rank as offering since before
        // the newcomer came, and take a place in turn, and so on.
        allowance_.offeringStartsAnew(worst->origin.address);
        leaveUnasked(worst, "an offer of a peer that stands better took its place");
    }
    return nullptr;
}

// Checks no limits, so reasonToDecline must have been asked first. Until it is given a read or a
// question, the offer only holds its place.
std::shared_ptr<PeerQuestionLine::Offer> PeerQuestionLine::add(PeerOrigin origin, std::string what,
                                                               std::shared_ptr<MVHeldReply> reply,
                                                               std::shared_ptr<NSHTTPMessage> unasked) {
    auto offer = std::make_shared<Offer>();
    offer->origin = std::move(origin);
    offer->what = std::move(what);
    offer->reply = std::move(reply);
    offer->unasked = std::move(unasked);
    waiting_.push_back(offer);
    return offer;
}

// The question comes up from the timer and not inside this call.
void PeerQuestionLine::ready(const std::shared_ptr<Offer>& offer, std::function<void()> ask) {
    if (offer->gone) return;
    offer->ask = std::move(ask);
    askNextLater();
}

// `read` runs on the reader queue; the function it returns runs on the main thread, and must not
// be empty.
void PeerQuestionLine::readInTurn(const std::shared_ptr<Offer>& offer, std::function<std::function<void()>()> read) {
    if (offer->gone) return;
    offer->read = std::move(read);
    startReads();
}

// Only a strictly better rank replaces the choice, so among equals the one that came first wins.
std::shared_ptr<PeerQuestionLine::Offer> PeerQuestionLine::best(const std::function<bool(const Offer&)>& eligible) {
    std::shared_ptr<Offer> next;
    PeerOfferAllowance::Rank best;
    for (const auto& offer : waiting_)
        if (eligible(*offer))
            if (const auto rank = allowance_.rankOf(offer->origin); !next || rank < best) {
                next = offer;
                best = rank;
            }
    return next;
}

void PeerQuestionLine::startReads() {
    while (readsRunning_ < kMostReadsAtOnce) {
        const auto offer = best([](const Offer& o) { return bool(o.read); });
        if (!offer) return;
        // The place is held through the rest as well, so a costly archive delays the next read but
        // not its own result, which is sent before the rest.
        ++readsRunning_;
        // Everything the read holds goes back to the main thread whole and is let go there; the
        // reader rests after it before the line may start another.
        reader_->async([alive = std::weak_ptr<int>(observations_), this, offer = offer, read = std::move(offer->read)]() mutable {
            const double began = threadBusySeconds();
            std::function<void()> then = read();
            const double busy = threadBusySeconds() - began;
            DispatchQueue::main()->async([alive, this, offer = std::move(offer), read = std::move(read),
                                          then = std::move(then)]() mutable {
                read = nullptr;
                // The weak pointer tells whether the line still exists; an offer that finished
                // during its read has its result dropped.
                if (alive.lock() && !offer->gone) then();
                then = nullptr;
                offer = nullptr;
            });
            std::this_thread::sleep_for(std::chrono::duration<double>(busy * kReadRestPerBusySecond));
            DispatchQueue::main()->async([alive, this] {
                if (!alive.lock()) return;
                --readsRunning_;
                startReads();
            });
        });
        // A moved-from function may still test as set, and the loop would then pick this offer
        // again.
        offer->read = nullptr;
    }
}

void PeerQuestionLine::finish(const std::shared_ptr<Offer>& offer, std::shared_ptr<NSHTTPMessage> reply) {
    if (offer->gone) return;
    // Set first, so that a second finish, or a ready or a read's result that comes late, finds the
    // offer done and sends no second reply.
    offer->gone = true;
    offer->ask = nullptr;  // it holds the offer
    offer->read = nullptr;
    std::erase(waiting_, offer);
    const bool asked = asking_ == offer;
    if (asked) asking_.reset();
    offer->reply->send(std::move(reply));
    // Only an offer that was not being asked about gets this call; an asked one has its outcome
    // from the question.
    if (auto left = std::move(offer->leftUnasked); left && !asked) left();
    offer->leftUnasked = nullptr;
    askNextLater();
}

void PeerQuestionLine::leaveUnasked(const std::shared_ptr<Offer>& offer, const char* reason) {
    logSystemf("%s declined: %s", offer->what.c_str(), reason);
    finish(offer, offer->unasked);
}

// An offer whose session ended is never asked about. Once ready it costs nobody anything; one
// whose archive was still to be read (or being read) is charged to its network.
void PeerQuestionLine::dropClosed() {
    for (const auto& offer : std::deque(waiting_)) {
        if (offer->isOpen()) continue;
        // Without a question to ask, the offer's archive was not read to its end.
        if (!offer->ask) {
            logSystemf("%s declined: it went before its archive was read", offer->what.c_str());
            allowance_.unreadable(offer->origin.network);
        } else {
            logSystemf("%s declined: it went before it was asked", offer->what.c_str());
            allowance_.leftUnasked(offer->origin.network);
        }
        finish(offer, offer->unasked);
    }
}

// Keeps one timer, the earliest wanted: with a look due in 0.5 seconds, a call for 3 changes
// nothing and a call for 0 replaces it. A look that comes early does no harm, as askNext works out
// the wait afresh.
void PeerQuestionLine::askNextLater(TimeInterval delay) {
    if (next_ && next_->isValid() && next_->fireDate().secondsSinceReferenceDate <=
                                          Clock::current().now().secondsSinceReferenceDate + delay)
        return;
    if (next_) next_->invalidate();
    next_ = Timer::scheduledTimer(delay, false, [this](Timer&) {
        next_.reset();  // a look scheduled from here on is a new one
        askNext();
    });
}

void PeerQuestionLine::askNext() {
    dropClosed();
    startReads();
    // finish schedules the next look once the present question has ended.
    if (asking_ || RunLoop::main().isEnding()) return;
    if (askingElsewhere_ && askingElsewhere_()) {
        // The line looks again by itself, and only while there are offers to ask about.
        if (!waiting_.empty()) askNextLater(kBusyRetryInterval);
        return;
    }
    for (;;) {
        const auto next = best([](const Offer& o) { return bool(o.ask); });
        if (!next) return;
        // Other questions may have ended badly while this offer waited, so the rules are applied
        // again; a declined offer leaves the line and the next best is tried.
        if (const char* reason = allowance_.reasonToDecline(next->origin, false)) {
            leaveUnasked(next, reason);
            continue;
        }
        // When the best offer has to wait, those behind it wait too, and the whole choice is made
        // anew at the next look.
        if (const TimeInterval wait = allowance_.waitBeforeAsking(next->origin); wait > 0) {
            askNextLater(wait);
            return;
        }
        // The offer becomes asking_ before its question runs, so that a finish from within the
        // question counts it as asked.
        std::erase(waiting_, next);
        asking_ = next;
        // Moved out because finish clears the offer's own copy, which would destroy the function
        // while it runs.
        const auto ask = std::move(next->ask);
        next->ask = nullptr;
        ask();
        return;
    }
}

}  // namespace mv
