#pragma once
// The alerts the application delegate shows for screens that need a network they do not have:
// screens reach them through the application's delegate.
#include "platform/ui/view/Application.h"

#include <memory>

namespace mv {

class MVNetworkAlerts {
public:
    virtual ~MVNetworkAlerts() = default;
    // "No Network Connection".
    virtual void _showNoNetworkAlert() = 0;
    // "Wi-Fi Connection Required".
    virtual void _showNoWirelessNetworkAlert() = 0;
};

// The application delegate's alerts; none when the delegate shows none.
inline MVNetworkAlerts* applicationNetworkAlerts() {
    return dynamic_cast<MVNetworkAlerts*>(UIApplication::sharedApplication().delegate().get());
}

}  // namespace mv
