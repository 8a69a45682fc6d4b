/*
 * Follows the sound server's inputs on a PulseAudio thread of its own. Once the connection is
 * ready, each event about a source or the server starts a fresh walk over all sources, and its
 * result goes to report(). That stores the state under the mutex, wakes those waiting in state()
 * and queues the callback to the main thread if the state differs from an earlier one.
 */
#include "PulseInputWatch.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <pulse/context.h>
#include <pulse/def.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <string>
#include <utility>

namespace mv {

namespace {

// One walk over the server's sources, begun with the default input's name.
struct SourceWalk {
    // Made on the heap in query(), as it must outlive the call that starts the listing; the
    // listing's last callback deletes it.
    PulseInputWatch* watch;
    std::string defaultName;
    PulseInputWatch::State state;
    bool defaultSeen = false;
};

}  // namespace

PulseInputWatch::PulseInputWatch(std::function<void(State before, State now)> changed) : changed_(std::move(changed)) {
    loop_ = pa_threaded_mainloop_new();
    if (loop_) context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "myVELTORA input watch");
    if (!context_) {
        giveUp();
        return;
    }
    // Set before connecting and before the thread starts, so no change of state is missed and no
    // lock on the loop is needed here.
    pa_context_set_state_callback(context_, [](pa_context* context, void* self) {
        auto* watch = static_cast<PulseInputWatch*>(self);
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) watch->giveUp();
        if (state != PA_CONTEXT_READY) return;
        pa_context_set_subscribe_callback(context, [](pa_context*, pa_subscription_event_type_t, uint32_t, void* self) {
            static_cast<PulseInputWatch*>(self)->query();
        }, self);
        // Subscribed before the first query, so that a change during that query brings another
        // one. The unref gives up only this reference; the operation goes on.
        pa_operation_unref(pa_context_subscribe(
            context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER), nullptr, nullptr));
        watch->query();
    }, this);
    // Without autospawn, looking for inputs does not start a sound server where none runs.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 || pa_threaded_mainloop_start(loop_) < 0)
        giveUp();
}

PulseInputWatch::~PulseInputWatch() {
    // Stopping joins the thread, so none of its callbacks can run while the context is taken down.
    if (loop_) pa_threaded_mainloop_stop(loop_);
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_) pa_threaded_mainloop_free(loop_);
}

std::optional<PulseInputWatch::State> PulseInputWatch::state(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Returns early on an answer or on giving up; a wait that times out before any answer gives
    // none.
    answered_.wait_for(lock, timeout, [this] { return state_ || unreachable_; });
    return state_;
}

// The default input's name comes with the server's information; then every source, for whether
// any is an input and for the default one's state.
void PulseInputWatch::query() {
    pa_operation* operation = pa_context_get_server_info(context_, [](pa_context* context, const pa_server_info* server, void* self) {
        auto* walk = new SourceWalk{static_cast<PulseInputWatch*>(self),
                                    server && server->default_source_name ? server->default_source_name : "", {}};
        pa_operation* list = pa_context_get_source_info_list(context, [](pa_context*, const pa_source_info* source, int end, void* data) {
            auto* walk = static_cast<SourceWalk*>(data);
            if (source) {
                // A source that monitors no sink is a real input.
                if (source->monitor_of_sink == PA_INVALID_INDEX) walk->state.hasInput = true;
                if (source->name && walk->defaultName == source->name) {
                    walk->defaultSeen = true;
                    walk->state.defaultTaken = source->state == PA_SOURCE_SUSPENDED;
                }
                return;
            }
            // The list ends with a call without a source: positive when complete, negative on an
            // error, which reports nothing and leaves the last state standing.
            if (end > 0) {
                if (!walk->defaultSeen) walk->state.defaultTaken = true;  // no default input, or it is gone
                walk->watch->report(walk->state);
            }
            delete walk;
        }, walk);
        if (list) pa_operation_unref(list);
        else delete walk;
    }, this);
    if (operation) pa_operation_unref(operation);
}

void PulseInputWatch::report(State state) {
    std::optional<State> before;
    {
        std::lock_guard lock(mutex_);
        // Many events change neither flag; they stop here.
        if (state_ == state) return;
        before = std::exchange(state_, state);
    }
    answered_.notify_all();
    // The first state is only an answer for state(), not a change.
    if (!before) return;
    // The callback is copied into the queued call, which therefore does not touch this object when
    // it runs.
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, [changed = changed_, before = *before, state] { changed(before, state); },
                                  Qt::QueuedConnection);
}

void PulseInputWatch::giveUp() {
    {
        // Set under the mutex, so that a waiter cannot check the flag and then sleep through the
        // notification.
        std::lock_guard lock(mutex_);
        unreachable_ = true;
    }
    answered_.notify_all();
}

}  // namespace mv
