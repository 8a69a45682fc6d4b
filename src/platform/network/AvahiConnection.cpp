/*
 * Keeps one Avahi client for the process and passes each change of its state to the registered
 * listeners. The library calls stateChanged(), which stores the client, state and error before any
 * listener runs, so a listener may read them from the connection.
 */
#include "platform/network/AvahiConnection.h"

#include <vector>

#include <avahi-common/error.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/network/AvahiMainLoopPoll.h"

namespace mv {

AvahiConnection& AvahiConnection::shared() {
    // Never destroyed: the daemon connection lives as long as the process.
    static AvahiConnection* connection = new AvahiConnection;
    return *connection;
}

AvahiConnection::AvahiConnection() {
    // The client's poll sets up timers, which need the application to exist.
    RunLoop::ensureApplication();
    client_ = avahi_client_new(mainLoopAvahiPoll(), AVAHI_CLIENT_NO_FAIL, &AvahiConnection::stateChanged, this, &error_);
    if (client_ == nullptr) {
        state_ = AVAHI_CLIENT_FAILURE;
        logSystemf("Avahi client could not be created: %s", avahi_strerror(error_));
    }
}

void AvahiConnection::stateChanged(AvahiClient* client, AvahiClientState state, void* userdata) {
    auto* self = static_cast<AvahiConnection*>(userdata);
    self->client_ = client;  // the first call comes from inside avahi_client_new
    self->state_ = state;
    if (state == AVAHI_CLIENT_FAILURE) {
        self->error_ = avahi_client_errno(client);
        logSystemf("Avahi client failed: %s", avahi_strerror(self->error_));
    }
    // Called over copies, since a listener may add or remove listeners, which would disturb a walk
    // over the map.
    std::vector<StateListener> listeners;
    for (const auto& [token, listener] : self->listeners_) listeners.push_back(listener);
    for (const auto& listener : listeners) listener(state);
}

// The listener is not told the present state; a caller that needs it reads state().
uint64_t AvahiConnection::addStateListener(StateListener listener) {
    listeners_[nextToken_] = std::move(listener);
    return nextToken_++;
}

void AvahiConnection::removeStateListener(uint64_t token) { listeners_.erase(token); }

}  // namespace mv
