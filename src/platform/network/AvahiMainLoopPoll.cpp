/*
 * Lets Avahi run on the main run loop instead of a loop of its own. Avahi gets a table of
 * functions: watches on file descriptors become descriptor sources, and time-outs become
 * single-shot Qt timers. When one fires, Avahi's callback is called from the run loop and may
 * update or free the very watch or time-out that called it.
 */
#include "platform/network/AvahiMainLoopPoll.h"

#include <algorithm>
#include <memory>

#include <QTimer>
#include <sys/time.h>

#include "platform/foundation/FileDescriptorSource.h"
#include "platform/foundation/RunLoop.h"

// Avahi only declares this type and leaves its contents to the poll, so it has to stand in the
// global namespace under this name; the same goes for the time-out.
struct AvahiWatch {
    int fd;
    AvahiWatchEvent events;
    AvahiWatchEvent happened = static_cast<AvahiWatchEvent>(0);
    AvahiWatchCallback callback;
    void* userdata;
    std::unique_ptr<mv::FileDescriptorSource> in, out;
};

struct AvahiTimeout {
    QTimer* timer;  // deleted later: Avahi may free a time-out from inside its own callback
};

namespace mv {

namespace {

void dispatch(AvahiWatch* watch, AvahiWatchEvent event) {
    // Set before the callback, which may ask for it through watchGetEvents().
    watch->happened = event;
    // The callback may free the watch.
    watch->callback(watch, watch->fd, event, watch->userdata);
}

// A source is made when its direction is first wanted and is afterwards only switched on or off,
// so repeated updates create nothing new.
void applyEvents(AvahiWatch* watch, AvahiWatchEvent events) {
    watch->events = events;
    if ((events & AVAHI_WATCH_IN) && !watch->in)
        watch->in = std::make_unique<FileDescriptorSource>(watch->fd, FileDescriptorSource::Event::Readable,
                                                           [watch] { dispatch(watch, AVAHI_WATCH_IN); });
    if ((events & AVAHI_WATCH_OUT) && !watch->out)
        watch->out = std::make_unique<FileDescriptorSource>(watch->fd, FileDescriptorSource::Event::Writable,
                                                            [watch] { dispatch(watch, AVAHI_WATCH_OUT); });
    if (watch->in) watch->in->setEnabled(events & AVAHI_WATCH_IN);
    if (watch->out) watch->out->setEnabled(events & AVAHI_WATCH_OUT);
}

AvahiWatch* watchNew(const AvahiPoll*, int fd, AvahiWatchEvent event, AvahiWatchCallback callback, void* userdata) {
    // Begins with no events; applyEvents() then makes the sources, which need the watch's address.
    auto* watch = new AvahiWatch{fd, static_cast<AvahiWatchEvent>(0), static_cast<AvahiWatchEvent>(0), callback,
                                 userdata, nullptr, nullptr};
    applyEvents(watch, event);
    return watch;
}

void watchUpdate(AvahiWatch* watch, AvahiWatchEvent event) { applyEvents(watch, event); }

// Gives the event that last happened, not the ones being waited for.
AvahiWatchEvent watchGetEvents(AvahiWatch* watch) { return watch->happened; }

void watchFree(AvahiWatch* watch) { delete watch; }

void arm(AvahiTimeout* timeout, const struct timeval* tv) {
    timeout->timer->stop();
    // No time means the time-out stays off until it is updated.
    if (tv == nullptr) return;
    timeval now{};
    gettimeofday(&now, nullptr);
    // Avahi gives a wall-clock moment, the timer wants a delay: from 4.9 s to 5.2 s is 1 * 1000 -
    // 700 = 300 ms. A moment already past gives 0, and the cap of a day keeps the value within an
    // int.
    const long long ms = (tv->tv_sec - now.tv_sec) * 1000LL + (tv->tv_usec - now.tv_usec) / 1000;
    timeout->timer->start(static_cast<int>(std::max(0LL, std::min(ms, 24LL * 3600 * 1000))));
}

AvahiTimeout* timeoutNew(const AvahiPoll*, const struct timeval* tv, AvahiTimeoutCallback callback, void* userdata) {
    RunLoop::ensureApplication();
    auto* timeout = new AvahiTimeout{new QTimer};
    timeout->timer->setSingleShot(true);
    // Touches nothing after the callback, which may have freed the time-out.
    QObject::connect(timeout->timer, &QTimer::timeout, [timeout, callback, userdata] { callback(timeout, userdata); });
    arm(timeout, tv);
    return timeout;
}

void timeoutUpdate(AvahiTimeout* timeout, const struct timeval* tv) { arm(timeout, tv); }

void timeoutFree(AvahiTimeout* timeout) {
    // Stopped at once, since the timer lives on until deleteLater() takes effect and its handler
    // still holds the pointer deleted here.
    timeout->timer->stop();
    timeout->timer->deleteLater();
    delete timeout;
}

}  // namespace

const AvahiPoll* mainLoopAvahiPoll() {
    // Static, because Avahi keeps the pointer for as long as the client lives.
    static const AvahiPoll poll = {nullptr, watchNew, watchUpdate, watchGetEvents, watchFree,
                                   timeoutNew, timeoutUpdate, timeoutFree};
    return &poll;
}

}  // namespace mv
