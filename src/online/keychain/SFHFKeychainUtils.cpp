/*
 * Reads, stores and deletes passwords through Keychain, turning its status codes into a result and
 * an optional Error. The functions share one pattern: refuse missing arguments, clear the caller's
 * error, make the call, then report any failing status. storeUsername is built on the others: it
 * reads first, removes an item it cannot read, and then adds, updates or leaves the item alone.
 */
#include "online/keychain/SFHFKeychainUtils.h"

#include "platform/keychain/Keychain.h"

namespace mv {

namespace {

// Returns false so that callers can report and return in one expression; error may be null.
bool fail(Error* error, int64_t code) {
    if (error) *error = Error(SFHFKeychainUtilsErrorDomain, code);
    return false;
}

// Keeps an error left from an earlier call from being taken for a failure of this one.
void clear(Error* error) {
    if (error) *error = Error();
}

bool hasError(const Error& error) {
    return !error.domain.empty() && error.code != 0;
}

}  // namespace

std::optional<std::string> SFHFKeychainUtils::getPasswordForUsername(const std::optional<std::string>& username,
                                                                     const std::optional<std::string>& serviceName,
                                                                     Error* error) {
    if (!username || !serviceName) {
        fail(error, SFHFKeychainErrorMissingArgument);
        return std::nullopt;
    }
    clear(error);
    // The first lookup asks for no data and only settles whether the item exists, so that a
    // missing item can return none without an error.
    OSStatus status = Keychain::copyMatching(*serviceName, *username, false, nullptr);
    if (status == errSecItemNotFound) return std::nullopt;
    if (status != errSecSuccess) {
        fail(error, status);
        return std::nullopt;
    }
    KeychainItem item;
    status = Keychain::copyMatching(*serviceName, *username, true, &item);
    // The item was there a moment ago, so being gone now, or having no data or empty data, counts
    // as unreadable rather than missing. storeUsername relies on that code to replace the item.
    if (status == errSecItemNotFound || (status == errSecSuccess && (!item.data || item.data->empty()))) {
        fail(error, SFHFKeychainErrorUnreadableItem);
        return std::nullopt;
    }
    if (status != errSecSuccess) {
        fail(error, status);
        return std::nullopt;
    }
    return item.data;
}

bool SFHFKeychainUtils::storeUsername(const std::optional<std::string>& username,
                                      const std::optional<std::string>& password,
                                      const std::optional<std::string>& serviceName, bool updateExisting, Error* error) {
    if (!username || !password || !serviceName) return fail(error, SFHFKeychainErrorMissingArgument);
    Error readError;
    const auto existing = getPasswordForUsername(username, serviceName, &readError);
    // The delete clears readError at its start. If it succeeds, the store goes on to add a new
    // item; if it fails, its status stays in readError and ends the store below.
    if (readError.code == SFHFKeychainErrorUnreadableItem) deleteItemForUsername(username, serviceName, &readError);
    if (hasError(readError)) {
        if (error) *error = readError;
        return false;
    }
    clear(error);
    OSStatus status;
    if (existing) {
        // An equal password needs no write. With updateExisting off, an item already there is kept
        // as it is and the call still succeeds.
        if (*existing == *password || !updateExisting) return true;
        status = Keychain::update(*serviceName, *username, *password);
    } else {
        status = Keychain::add(*serviceName, *username, *password);
    }
    return status == errSecSuccess || fail(error, status);
}

bool SFHFKeychainUtils::deleteItemForUsername(const std::optional<std::string>& username,
                                              const std::optional<std::string>& serviceName, Error* error) {
    if (!username || !serviceName) return fail(error, SFHFKeychainErrorMissingArgument);
    clear(error);
    const OSStatus status = Keychain::deleteItem(*serviceName, *username);
    // Unlike in a read, a missing item gets no special treatment here: any status but success
    // becomes the error.
    return status == errSecSuccess || fail(error, status);
}

bool SFHFKeychainUtils::deleteService(const std::optional<std::string>& serviceName, Error* error) {
    if (!serviceName) return fail(error, SFHFKeychainErrorMissingArgument);
    clear(error);
    const OSStatus status = Keychain::deleteService(*serviceName);
    return status == errSecSuccess || fail(error, status);
}

}  // namespace mv
