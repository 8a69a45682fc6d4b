#include "app/PeerQuestionLine.h"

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
    dropClosed();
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

void PeerQuestionLine::finish(const std::shared_ptr<Offer>& offer, std::shared_ptr<NSHTTPMessage> reply) {
    if (offer->gone) return;
    offer->gone = true;
    offer->ask = nullptr;  // it holds the offer
    std::erase(waiting_, offer);
    if (asking_ == offer) asking_.reset();
    offer->reply->send(std::move(reply));
    askNextLater();
}

void PeerQuestionLine::leaveUnasked(const std::shared_ptr<Offer>& offer, const char* reason) {
    logSystemf("%s declined: %s", offer->what.c_str(), reason);
    finish(offer, offer->unasked);
}

// An offer whose session ended is never asked about, and costs nobody anything.
void PeerQuestionLine::dropClosed() {
    std::erase_if(waiting_, [](const auto& offer) {
        if (offer->isOpen()) return false;
        offer->gone = true;
        offer->ask = nullptr;
        offer->reply->send(offer->unasked);
        return true;
    });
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
