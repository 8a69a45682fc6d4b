// Keychain items in the real desktop keyring (the private gnome-keyring daemon that
// scripts/start-services runs the tests under), and the line-broken Base64 of the image upload.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "online/Base64.h"
#include "online/keychain/SFHFKeychainUtils.h"
#include "platform/keychain/Keychain.h"
#include "platform/keychain/KeychainSchema.h"

namespace mv {
namespace {

// Test processes run side by side in one keyring: each uses services of its own.
std::string uniqueService(const char* name) {
    return std::string("com.veltora.test.") + name + "." + std::to_string(getpid());
}

// An item of the keyring library's schema whose secret is empty, as another program might leave.
void storeItemWithoutData(const std::string& service, const std::string& account) {
    GError* error = nullptr;
    secret_password_store_sync(keychainItemSchema(), SECRET_COLLECTION_DEFAULT, service.c_str(), "", nullptr, &error, "user",
                               account.c_str(), "server", service.c_str(), "type", "plaintext", nullptr);
    ASSERT_EQ(error, nullptr) << error->message;
}

TEST(KeychainTest, StoreReadAndDeleteFollowTheirStatusRules) {
    const std::string service = uniqueService("rows");
    const std::optional<std::string> none;
    Error error;

    // Missing arguments and missing items.
    EXPECT_FALSE(SFHFKeychainUtils::getPasswordForUsername(none, service, &error));
    EXPECT_EQ(error, Error(SFHFKeychainUtilsErrorDomain, -2000));
    EXPECT_FALSE(SFHFKeychainUtils::storeUsername("anna", none, service, true, &error));
    EXPECT_EQ(error.code, -2000);
    EXPECT_FALSE(SFHFKeychainUtils::getPasswordForUsername("anna", service, &error));
    EXPECT_EQ(error, Error());
    EXPECT_FALSE(SFHFKeychainUtils::deleteService(service, &error));
    EXPECT_EQ(error, Error(SFHFKeychainUtilsErrorDomain, errSecItemNotFound));

    // Store, store again (same or other password, with and without update).
    struct Row {
        const char* password;
        bool update;
        const char* stored;
    } rows[] = {
        {"first", false, "first"},
        {"first", true, "first"},
        {"second", false, "first"},
        {"second", true, "second"},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(SFHFKeychainUtils::storeUsername("anna", row.password, service, row.update, &error)) << row.password;
        EXPECT_EQ(error, Error());
        EXPECT_EQ(SFHFKeychainUtils::getPasswordForUsername("anna", service, &error), row.stored) << row.password;
    }
    KeychainItem item;
    ASSERT_EQ(Keychain::copyMatching(service, "anna", false, &item), errSecSuccess);
    EXPECT_EQ(item.label, service);
    EXPECT_FALSE(item.data);

    // An item without data reads as -1999 and is replaced by the store.
    storeItemWithoutData(service, "bert");
    EXPECT_FALSE(SFHFKeychainUtils::getPasswordForUsername("bert", service, &error));
    EXPECT_EQ(error.code, -1999);
    EXPECT_TRUE(SFHFKeychainUtils::storeUsername("bert", "fresh", service, false, &error));
    EXPECT_EQ(SFHFKeychainUtils::getPasswordForUsername("bert", service, &error), "fresh");

    // Deleting one item, then the service with what is left.
    EXPECT_TRUE(SFHFKeychainUtils::deleteItemForUsername("anna", service, &error));
    EXPECT_FALSE(SFHFKeychainUtils::deleteItemForUsername("anna", service, &error));
    EXPECT_EQ(error.code, errSecItemNotFound);
    EXPECT_TRUE(SFHFKeychainUtils::deleteService(service, &error));
    EXPECT_FALSE(SFHFKeychainUtils::getPasswordForUsername("bert", service, &error));
    EXPECT_FALSE(SFHFKeychainUtils::deleteService(service, &error));
    EXPECT_EQ(error.code, errSecItemNotFound);
}

TEST(KeychainTest, WithoutAKeyringDaemonCallsReportNotAvailableWithinTheTimeOut) {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Keychain::copyMatching("com.veltora.test.none", "anna", true, nullptr), errSecNotAvailable);
    EXPECT_EQ(Keychain::add("com.veltora.test.none", "anna", "x"), errSecNotAvailable);
    EXPECT_EQ(Keychain::deleteService("com.veltora.test.none"), errSecNotAvailable);
    Error error;
    EXPECT_FALSE(SFHFKeychainUtils::storeUsername("anna", "x", "com.veltora.test.none", true, &error));
    EXPECT_EQ(error.code, errSecNotAvailable);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(KeychainTest, Base64BreaksEvery72CharactersWithCRLF) {
    struct Row {
        size_t bytes;
        size_t characters;
        const char* ending;
    } rows[] = {{54, 74, "\r\n"}, {55, 78, "=="}, {3, 4, "AAAA"}, {0, 0, ""}};
    for (const Row& row : rows) {
        const Data input(row.bytes, 0);
        const auto text = MV_EncodeBase64ToString(input);
        ASSERT_TRUE(text) << row.bytes;
        EXPECT_EQ(text->size(), row.characters) << row.bytes;
        EXPECT_EQ(Base64EncodedLength(row.bytes), row.characters);
        EXPECT_TRUE(text->ends_with(row.ending)) << row.bytes;
        EXPECT_EQ(MV_EncodeBase64ToData(input)->size(), row.characters);
    }
    EXPECT_EQ(MV_EncodeBase64ToString(Data{'M', 'a', 'n'}), "TWFu");
    EXPECT_EQ(MV_EncodeBase64ToString(Data(55, 0))->substr(72, 2), "\r\n");
}

}  // namespace
}  // namespace mv
