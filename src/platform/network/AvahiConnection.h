#pragma once
// The process's one connection to the Avahi daemon, made on first use and driven from the main
// run loop. It is made even while the daemon is down and connects once the daemon appears;
// publishers and browsers listen to its state to (re)start their work.

#include <cstdint>
#include <functional>
#include <map>

#include <avahi-client/client.h>

namespace mv {

class AvahiConnection {
public:
    using StateListener = std::function<void(AvahiClientState)>;

    static AvahiConnection& shared();

    // nullptr only when the client library could not be set up at all.
    AvahiClient* client() const { return client_; }
    AvahiClientState state() const { return state_; }
    bool isRunning() const { return state_ == AVAHI_CLIENT_S_RUNNING; }
    int lastError() const { return error_; }

    uint64_t addStateListener(StateListener listener);
    void removeStateListener(uint64_t token);

private:
    AvahiConnection();
    static void stateChanged(AvahiClient* client, AvahiClientState state, void* userdata);

    AvahiClient* client_ = nullptr;
    AvahiClientState state_ = AVAHI_CLIENT_CONNECTING;
    int error_ = 0;
    uint64_t nextToken_ = 1;
    std::map<uint64_t, StateListener> listeners_;
};

}  // namespace mv
