// Feeds arbitrary bytes to the recorder as the service's handshake reply: whatever arrives, the
// recorder keeps a consistent state and writes only well-formed manifests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "betasdk/TFAirTrafficController.h"
#include "platform/foundation/RunLoop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace mv::betasdk;
    static const bool ready = [] {
        mv::RunLoop::ensureApplication();  // the device description reads reachability
        return true;
    }();
    (void)ready;
    static auto recorder = std::make_shared<TFAirTrafficController>();
    recorder->applyHandshakeReply(mv::Data(data, data + size));
    // A valid token always comes with sessions allowed; an invalid one leaves every permission off.
    if (recorder->teamTokenValid() && !recorder->sendPermissions().sendsSessions) std::abort();
    if (!recorder->questionManifest() || !recorder->answerManifest()) std::abort();
    return 0;
}
