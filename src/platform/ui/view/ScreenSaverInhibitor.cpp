/*
 * Turns an on or off wish into asynchronous calls on the session bus, with at most one hold being
 * asked for at a time. setInhibited records the wish and calls only if no answer is pending and
 * the cookie disagrees with it; the answer then stores the cookie and looks at the wish again. On,
 * off and on again during one pending call therefore sends a single Inhibit and keeps its cookie.
 */
#include "platform/ui/view/ScreenSaverInhibitor.h"

#include "platform/foundation/Log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

namespace mv {

namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";

QDBusMessage screenSaverCall(const char* method) { return QDBusMessage::createMethodCall(kService, kPath, kInterface, method); }

}  // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor() : state_(std::make_shared<State>()) {}

void ScreenSaverInhibitor::setInhibited(bool on) {
    state_->wanted = on;
    if (state_->pending) return;  // the answer to the running call settles it
    if (on && !state_->cookie) inhibit(state_);
    else if (!on && state_->cookie) release(state_);
}

void ScreenSaverInhibitor::inhibit(const std::shared_ptr<State>& state) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // One flag serves both failures, so only the first is logged; a later request still tries
        // again.
        if (!std::exchange(state->warned, true)) logSystem("No session bus: the screen saver cannot be held off");
        return;
    }
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty()) name = QStringLiteral("myVELTORA");
    QDBusMessage call = screenSaverCall("Inhibit");
    call << name << QStringLiteral("The application keeps the screen on");
    state->pending = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // The state is captured by shared pointer, so an answer that comes after the inhibitor is gone
    // still finds it.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [state](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        state->pending = false;
        QDBusPendingReply<uint32_t> reply = *done;
        if (reply.isError()) {
            if (!std::exchange(state->warned, true))
                logSystem("The screen saver cannot be held off: " + reply.error().message().toStdString());
            return;
        }
        state->cookie = reply.value();
        // Released, or released and asked again, while the hold was being granted.
        if (!state->wanted) release(state);
    });
}

void ScreenSaverInhibitor::release(const std::shared_ptr<State>& state) {
    QDBusMessage call = screenSaverCall("UnInhibit");
    call << *state->cookie;
    // Forgotten at once, so that a new request asks for a new hold.
    state->cookie.reset();
    QDBusConnection::sessionBus().asyncCall(call);
}

}  // namespace mv
