#include "platform/keychain/Keychain.h"

#include "platform/foundation/Module.h"
#include "platform/foundation/RunLoop.h"
#include "platform/keychain/KeychainModule.h"

namespace mv {

namespace {

KeychainModule& keyring() {
    // qtkeychain's jobs run on an event loop of the application.
    RunLoop::ensureApplication();
    return openModule<KeychainModule>("keychain");
}

}  // namespace

OSStatus Keychain::copyMatching(std::string_view service, std::string_view account, bool returnData,
                                KeychainItem* item) {
    return keyring().copyMatching(service, account, returnData, item);
}

OSStatus Keychain::add(std::string_view service, std::string_view account, std::string_view data) {
    return keyring().add(service, account, data);
}

OSStatus Keychain::update(std::string_view service, std::string_view account, std::string_view data) {
    return keyring().update(service, account, data);
}

OSStatus Keychain::deleteItem(std::string_view service, std::string_view account) {
    return keyring().deleteItem(service, account);
}

OSStatus Keychain::deleteService(std::string_view service) { return keyring().deleteService(service); }

}  // namespace mv
