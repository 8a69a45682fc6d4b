#pragma once
// The keyring libraries (qtkeychain, libsecret) are the module "keychain"
// (platform/foundation/Module.h), opened with the first keychain call: a start without an
// account to read maps neither. The calls are those of Keychain.h.
#include "platform/keychain/Keychain.h"

namespace mv {

class KeychainModule {
public:
    virtual OSStatus copyMatching(std::string_view service, std::string_view account, bool returnData,
                                  KeychainItem* item) = 0;
    virtual OSStatus add(std::string_view service, std::string_view account, std::string_view data) = 0;
    virtual OSStatus update(std::string_view service, std::string_view account, std::string_view data) = 0;
    virtual OSStatus deleteItem(std::string_view service, std::string_view account) = 0;
    virtual OSStatus deleteService(std::string_view service) = 0;

protected:
    ~KeychainModule() = default;
};

}  // namespace mv
