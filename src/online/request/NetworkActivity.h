// The network-activity count that requests raise while they run. The count and the status bar's
// indicator belong to the application shell's network watcher, which lives in a higher layer:
// the application hands its setter in at launch (NSNetwork::defaultNetwork()'s
// setNetworkActivityIndicatorVisible). Until then requests count nowhere.
#pragma once

#include <functional>

namespace mv {

void setNetworkActivityIndicatorHandler(std::function<void(bool visible)> handler);
// YES: one more request runs; NO: one fewer.
void setNetworkActivityIndicatorVisible(bool visible);

}  // namespace mv
