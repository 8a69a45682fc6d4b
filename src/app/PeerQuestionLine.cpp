#include "app/PeerQuestionLine.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>

namespace mv {

namespace {

// While an offer's question waits for something else asking the user, the line looks again this often.
constexpr TimeInterval kBusyRetryInterval = 0.5;

}  // namespace

bool PeerQuestionLine::Offer::isOpen() const {
    const auto& session = reply ? reply->session() : nullptr;
    return session && session->isOpen();
}

PeerQuestionLine::PeerQuestionLine(PeerOfferAllowance& allowance) : allowance_(allowance) {
    auto& center = NotificationCenter::defaultCenter();
    // A session that ends gives its place back at once; the program ending gives back all.
    center.addObserver(observations_, MVServerSessionDidCloseNotification, nullptr,
                       [this](const Notification&) { askNextLater(); });
    center.addObserver(observations_, RunLoopWillEndNotification, nullptr, [this](const Notification&) {
        for (const auto& offer : std::deque(waiting_)) leaveUnasked(offer, "the program is ending");
    });
}

PeerQuestionLine::~PeerQuestionLine() {
    NotificationCenter::defaultCenter().removeObserver(observations_.get());
    if (next_) next_->invalidate();
}

const char* PeerQuestionLine::reasonToDecline(const std::string& network) {
    for (const auto& offer : waiting_)
        if (offer->network == network && offer->isOpen()) return "its last offer is waiting";
    if (asking_ && asking_->network == network && asking_->isOpen()) return "its last offer is waiting";
    if (waiting_.size() < PeerOfferAllowance::kMostWaitingOffers) return nullptr;
    // Full: the latest of the worst standing gives its place to a newcomer that stands better.
    const auto standing = allowance_.standingOf(network);
    std::shared_ptr<Offer> worst;
    auto worstStanding = standing;
    for (const auto& offer : waiting_)
        if (const auto its = allowance_.standingOf(offer->network); its >= worstStanding && its > standing) {
            worst = offer;
            worstStanding = its;
        }
    if (!worst) return "too many offers are waiting";
    leaveUnasked(worst, "an offer of a peer that stands better took its place");
    return nullptr;
}

std::shared_ptr<PeerQuestionLine::Offer> PeerQuestionLine::add(std::string network, std::string what,
                                                               std::shared_ptr<MVHeldReply> reply,
                                                               std::shared_ptr<NSHTTPMessage> unasked) {
    auto offer = std::make_shared<Offer>();
    offer->network = std::move(network);
    offer->what = std::move(what);
    offer->reply = std::move(reply);
    offer->unasked = std::move(unasked);
    waiting_.push_back(offer);
    return offer;
}

void PeerQuestionLine::ready(const std::shared_ptr<Offer>& offer, std::function<void()> ask) {
    if (offer->gone) return;
    offer->ask = std::move(ask);
    askNextLater();
}

void PeerQuestionLine::readInTurn(const std::shared_ptr<Offer>& offer, size_t bytes,
                                  std::function<std::function<void()>()> read) {
    if (offer->gone) return;
    offer->read = std::move(read);
    offer->readBytes = bytes;
    startReads();
}

void PeerQuestionLine::startReads() {
    for (const auto& offer : waiting_) {
        if (!offer->read) continue;
        if (readsRunning_ > 0 &&
            (readsRunning_ >= kMostReadsAtOnce || bytesReading_ + offer->readBytes > kMostBytesReadAtOnce))
            return;  // in order of arrival: none overtakes the one waiting for room
        ++readsRunning_;
        bytesReading_ += offer->readBytes;
        // Everything the read holds goes back to the main thread whole and is let go there.
        DispatchQueue::global()->async([alive = std::weak_ptr<int>(observations_), this, offer = offer,
                                        read = std::move(offer->read)]() mutable {
            std::function<void()> then = read();
            DispatchQueue::main()->async([alive, this, offer = std::move(offer), read = std::move(read),
                                          then = std::move(then)]() mutable {
                read = nullptr;
                if (alive.lock()) {
                    --readsRunning_;
                    bytesReading_ -= offer->readBytes;
                    if (!offer->gone) then();
                    startReads();
                }
                then = nullptr;
                offer = nullptr;
            });
        });
        offer->read = nullptr;
    }
}

void PeerQuestionLine::finish(const std::shared_ptr<Offer>& offer, std::shared_ptr<NSHTTPMessage> reply) {
    if (offer->gone) return;
    offer->gone = true;
    offer->ask = nullptr;  // it holds the offer
    offer->read = nullptr;
    std::erase(waiting_, offer);
    if (asking_ == offer) asking_.reset();
    offer->reply->send(std::move(reply));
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
        if (!offer->ask) {
            logSystemf("%s went before its archive was read", offer->what.c_str());
            allowance_.unreadable(offer->network);
        }
        finish(offer, offer->unasked);
    }
}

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
    if (asking_ || RunLoop::main().isEnding()) return;
    if (askingElsewhere_ && askingElsewhere_()) {
        if (!waiting_.empty()) askNextLater(kBusyRetryInterval);
        return;
    }
    for (;;) {
        std::shared_ptr<Offer> next;
        auto best = PeerOfferAllowance::Standing::Withdrew;
        for (const auto& offer : waiting_)
            if (offer->ask)
                if (const auto standing = allowance_.standingOf(offer->network); !next || standing < best) {
                    next = offer;
                    best = standing;
                }
        if (!next) return;
        if (const char* reason = allowance_.reasonToDecline(next->network, false)) {
            leaveUnasked(next, reason);
            continue;
        }
        if (const TimeInterval wait = allowance_.waitBeforeAsking(next->network); wait > 0) {
            askNextLater(wait);
            return;
        }
        std::erase(waiting_, next);
        asking_ = next;
        const auto ask = std::move(next->ask);
        next->ask = nullptr;
        ask();
        return;
    }
}

}  // namespace mv
