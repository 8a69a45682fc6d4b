#include "PulseInputWatch.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

namespace mv {

PulseInputWatch::PulseInputWatch(std::function<void(bool taken)> changed) : changed_(std::move(changed)) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "myVELTORA input watch");
    if (!context_) return;
    pa_context_set_state_callback(context_, [](pa_context* context, void* self) {
        if (pa_context_get_state(context) != PA_CONTEXT_READY) return;
        pa_context_set_subscribe_callback(context, [](pa_context*, pa_subscription_event_type_t, uint32_t, void* self) {
            static_cast<PulseInputWatch*>(self)->query();
        }, self);
        pa_operation_unref(pa_context_subscribe(
            context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER), nullptr, nullptr));
        static_cast<PulseInputWatch*>(self)->query();
    }, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
    pa_threaded_mainloop_start(loop_);
}

PulseInputWatch::~PulseInputWatch() {
    if (loop_) pa_threaded_mainloop_stop(loop_);
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_) pa_threaded_mainloop_free(loop_);
}

// The default input's name comes with the server's information; then the input's own state.
void PulseInputWatch::query() {
    pa_operation* operation = pa_context_get_server_info(context_, [](pa_context* context, const pa_server_info* server, void* self) {
        if (!server || !server->default_source_name) {
            static_cast<PulseInputWatch*>(self)->report(true);
            return;
        }
        pa_operation* lookup = pa_context_get_source_info_by_name(context, server->default_source_name,
            [](pa_context*, const pa_source_info* source, int end, void* self) {
                static_cast<PulseInputWatch*>(self)->sourceFound(source, end);
            }, self);
        if (lookup) pa_operation_unref(lookup);
    }, this);
    if (operation) pa_operation_unref(operation);
}

void PulseInputWatch::sourceFound(const pa_source_info* source, int end) {
    if (source) report(source->state == PA_SOURCE_SUSPENDED);
    else if (end < 0) report(true);  // the default input is gone
}

void PulseInputWatch::report(bool taken) {
    const bool first = !taken_;
    if (taken_ == taken) return;
    taken_ = taken;
    if (first) return;
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, [changed = changed_, taken] { changed(taken); }, Qt::QueuedConnection);
}

}  // namespace mv
