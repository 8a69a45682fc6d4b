/*
 * Forwards each keychain call to the module "keychain" and returns the module's status unchanged.
 * Every function asks keyring() for the module first; when that gives null the answer is
 * errSecNotAvailable, the same status as for a keyring that does not answer, so callers need no
 * separate case. The application object has to exist before the module runs a job, which is why
 * keyring() ensures it ahead of opening. No state is kept here between calls.
 */
#include "platform/keychain/Keychain.h"

#include "platform/foundation/Module.h"
#include "platform/foundation/RunLoop.h"
#include "platform/keychain/KeychainModule.h"

namespace mv {

namespace {

// Null when the module cannot be opened: the keychain is then not available.
KeychainModule* keyring() {
    // qtkeychain's jobs run on an event loop of the application.
    RunLoop::ensureApplication();
    return openModule<KeychainModule>("keychain");
}

}  // namespace

// Without the module, item is left untouched, so read it only after errSecSuccess.
OSStatus Keychain::copyMatching(std::string_view service, std::string_view account, bool returnData,
                                KeychainItem* item) {
    auto* module = keyring();
    return module ? module->copyMatching(service, account, returnData, item) : errSecNotAvailable;
}

OSStatus Keychain::add(std::string_view service, std::string_view account, std::string_view data) {
    auto* module = keyring();
    return module ? module->add(service, account, data) : errSecNotAvailable;
}

OSStatus Keychain::update(std::string_view service, std::string_view account, std::string_view data) {
    auto* module = keyring();
    return module ? module->update(service, account, data) : errSecNotAvailable;
}

OSStatus Keychain::deleteItem(std::string_view service, std::string_view account) {
    auto* module = keyring();
    return module ? module->deleteItem(service, account) : errSecNotAvailable;
}

OSStatus Keychain::deleteService(std::string_view service) {
    auto* module = keyring();
    return module ? module->deleteService(service) : errSecNotAvailable;
}

}  // namespace mv
