// The machine and build descriptions: reachability rules, version texts, digests, version
// comparison, the build's kind and the probe that prints them.
#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "betasdk/TFAirTrafficController.h"
#include "betasdk/TFApplicationInformation.h"
#include "betasdk/TFCompability.h"
#include "betasdk/TFCrypto.h"
#include "betasdk/TFDeviceInfo.h"
#include "betasdk/TFReachability.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/network/NetworkReachability.h"

using namespace mv::betasdk;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 36 characters: upper-case hexadecimal digits in groups of 8-4-4-4-12.
bool isUuidText(std::string_view text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])) || std::islower(text[i])) return false;
    }
    return true;
}

}  // namespace

TEST(TFReachability, FlagRowsGiveTheNetworkAndWiFiStatus) {
    struct Row {
        uint32_t flags;
        int network;
        int wifi;
    };
    const Row rows[] = {
        {kTFReachable | kTFIsWWAN, 2, 0},
        {kTFReachable, 1, 0},
        {kTFReachable | kTFConnectionRequired | kTFConnectionOnDemand, 1, 0},
        {kTFReachable | kTFConnectionRequired | kTFConnectionOnTraffic, 1, 0},
        {kTFReachable | kTFConnectionRequired | kTFConnectionOnDemand | kTFInterventionRequired, 0, 0},
        {kTFReachable | kTFConnectionRequired, 0, 0},
        {kTFIsWWAN | kTFIsDirect | kTFConnectionOnDemand, 0, 0},
        {0, 0, 0},
        {kTFReachable | kTFIsDirect, 1, 1},
        {kTFIsDirect, 0, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(TFReachability::networkStatusForFlags(row.flags), row.network) << std::hex << row.flags;
        EXPECT_EQ(TFReachability::localWiFiStatusForFlags(row.flags), row.wifi) << std::hex << row.flags;
    }
}

TEST(TFReachability, MachineStateGivesTheConnectivityTextAndChangesAreAnnounced) {
    mv::RunLoop::ensureApplication();
    struct Case {
        mv::NetworkReachability::NetworkState state;
        const char* text;
    };
    for (const Case& c : {Case{{true, true}, "Cellular Active"}, Case{{true, false}, "Wifi Active"},
                          Case{{false, false}, "No Connection"}}) {
        mv::NetworkReachability::simulateNetworkState(c.state);
        EXPECT_EQ(TFDeviceInfo::connectivityState(), c.text);
    }
    auto watcher = TFReachability::tfReachabilityForInternetConnection();
    ASSERT_TRUE(watcher);
    auto owner = std::make_shared<int>(0);
    int heard = 0;
    mv::NotificationCenter::defaultCenter().addObserver(owner, kTFNetworkReachabilityChangedNotification, watcher.get(),
                                                        [&](const mv::Notification&) { ++heard; });
    ASSERT_TRUE(watcher->startTFNotifier());
    mv::NetworkReachability::simulateNetworkState(mv::NetworkReachability::NetworkState{true, false});
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(watcher->currentTFReachabilityStatus(), TFReachableViaWiFi);
    watcher->stopTFNotifier();
    mv::NetworkReachability::simulateNetworkState(mv::NetworkReachability::NetworkState{false, false});
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(watcher->currentTFReachabilityStatus(), TFNotReachable);
    EXPECT_FALSE(TFReachability::tfReachabilityWithHostName(""));
    mv::NetworkReachability::simulateNetworkState(std::nullopt);
}

TEST(TFApplicationInformation, VersionTextsFromTheInformationDictionary) {
    using D = mv::Value::Dictionary;
    EXPECT_EQ(TFApplicationInformation::applicationVersion(D{{"CFBundleShortVersionString", "1.2"}, {"CFBundleVersion", "45"}}),
              "1.2 (45)");
    EXPECT_EQ(TFApplicationInformation::applicationVersion(D{{"CFBundleShortVersionString", "1.2"}}), "1.2");
    EXPECT_EQ(TFApplicationInformation::applicationVersion(D{{"CFBundleVersion", "45"}}), "45");
    EXPECT_EQ(TFApplicationInformation::applicationVersion(D{{"CFBundleVersion", 45}}), "unknown_version");
    EXPECT_EQ(TFApplicationInformation::applicationVersion(D{}), "unknown_version");
    // The bundle's own information is read from its resources.
    EXPECT_EQ(TFApplicationInformation::getApplicationVersion(), "1.0 (1)");
}

TEST(TFCrypto, DigestsTheTextUpToItsFirstZeroByte) {
    EXPECT_EQ(TFCrypto::sha1(std::nullopt), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(TFCrypto::sha1(""), TFCrypto::sha1(std::nullopt));
    EXPECT_EQ(TFCrypto::sha1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(TFCrypto::sha1(std::string_view("abc\0def", 7)), TFCrypto::sha1("abc"));
}

TEST(TFCompability, SystemVersionsCompareNumerically) {
    struct Row {
        const char* version;
        const char* minimum;
        bool atLeast;
    };
    const Row rows[] = {{"4.0", "4.0", true},      {"4.3.5", "4.0", true}, {"3.1.3", "4.0", false},
                        {"10.0", "4.0", true},     {"3.1.3", "3.1.3", true}, {"3.1", "3.1.3", false},
                        {"4", "4.0", true},        {"12", "3.2", true},    {"", "3.0", false}};
    for (const Row& row : rows)
        EXPECT_EQ(TFCompability::isVersionAtLeast(row.version, row.minimum), row.atLeast) << row.version << " vs " << row.minimum;
}

TEST(TFDeviceInfo, DescribesThisMachine) {
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(TFDeviceInfo::machine(), names.machine);
#if defined(__x86_64__)
    EXPECT_EQ(TFDeviceInfo::architecture(), "x86_64");
#endif
    EXPECT_FALSE(TFDeviceInfo::carrier());
    const auto address = mv::linkLayerAddress();
    if (address) {
        std::string text;
        for (size_t i = 0; i < 12; i += 2) text += (i ? ":" : "") + address->substr(i, 2);
        EXPECT_EQ(TFDeviceInfo::macAddressSha1(), TFCrypto::sha1(text));
    } else {
        EXPECT_EQ(TFDeviceInfo::macAddressSha1(), "if_nametoindex failure");
    }
    const auto uuid = TFApplicationInformation::bundleUUID();
    ASSERT_TRUE(uuid);
    EXPECT_TRUE(isUuidText(*uuid)) << *uuid;
}

TEST(TFDeviceInfo, OsReleaseFieldsAndLocaleFromTheEnvironment) {
    const std::string text = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
                             "ID=debian\nEMPTY=\n";
    EXPECT_EQ(TFDeviceInfo::osReleaseField(text, "NAME"), "Debian GNU/Linux");
    EXPECT_EQ(TFDeviceInfo::osReleaseField(text, "VERSION_ID"), "12");
    EXPECT_EQ(TFDeviceInfo::osReleaseField(text, "ID"), "debian");
    EXPECT_FALSE(TFDeviceInfo::osReleaseField(text, "EMPTY"));
    EXPECT_FALSE(TFDeviceInfo::osReleaseField(text, "VERSION"));

    const char* saved = std::getenv("LANG");
    const std::string keep = saved ? saved : "";
    setenv("LANG", "de_CH.UTF-8@euro", 1);
    EXPECT_EQ(TFDeviceInfo::locale(), "de_CH");
    EXPECT_EQ(TFDeviceInfo::language(), "de");
    setenv("LANG", "C.UTF-8", 1);
    EXPECT_EQ(TFDeviceInfo::locale(), "en_US_POSIX");
    EXPECT_EQ(TFDeviceInfo::language(), "en");
    if (saved) setenv("LANG", keep.c_str(), 1); else unsetenv("LANG");
}

TEST(TFApplicationInformation, AnEmbeddedProfileDecidesTheBuildsKind) {
    const fs::path resources = fs::path(std::getenv("MYVELTORA_HOME")) / "resources";
    fs::create_directories(resources);
    setenv("MYVELTORA_RESOURCES", resources.c_str(), 1);
    const std::string adHoc = "\x30\x82signed<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ProvisionedDevices</key>"
                              "<array><string>abc</string></array></dict></plist>trailer";
    const std::string enterprise = "XX<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Name</key><string>x</string>"
                                   "</dict></plist>";
    struct Case {
        std::optional<std::string> profile;
        const char* method;
        bool allowed;
    };
    const Case cases[] = {{std::nullopt, "not_encrypted", false},
                          {adHoc, "ad_hoc", true},
                          {enterprise, "enterprise", true},
                          {std::string("<?xml no property list"), "unknown", true},
                          {std::string("X<?xml version=\"1.0\"?><plist>broken</plist>"), "unknown", true}};
    for (const Case& c : cases) {
        fs::remove(resources / "embedded.mobileprovision");
        if (c.profile) std::ofstream(resources / "embedded.mobileprovision", std::ios::binary) << *c.profile;
        std::optional<std::string> encryption;
        EXPECT_EQ(TFApplicationInformation::getDistributionMethod(&encryption), c.method);
        EXPECT_FALSE(encryption);
        EXPECT_EQ(TFApplicationInformation::allowInAppUpdate(), c.allowed) << c.method;
        EXPECT_EQ(TFApplicationInformation::allowDeviceIdentifier(), c.allowed) << c.method;
        EXPECT_FALSE(fs::exists(TFAirTrafficController::cachePath() / kTFProvisioningFile));
    }
    unsetenv("MYVELTORA_RESOURCES");
}

TEST(WireProbe, SdkInfoPrintsThisMachinesDeviceAndBundleInformation) {
    const fs::path out = fs::path(std::getenv("MYVELTORA_HOME")) / "sdk-info.json";
    const std::string command = std::string(std::getenv("MV_BUILD_DIR")) + "/bin/wireprobe sdk-info > '" + out.string() + "'";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    const std::string json = slurp(out);
    for (const char* expected : {"\"device_info\"", "\"bundle_info\"", "\"app_version\": \"1.0 (1)\"",
                                 "\"distribution_method\": \"not_encrypted\"", "\"carrier\": null", "\"firmware\": \"\""})
        EXPECT_NE(json.find(expected), std::string::npos) << expected << "\n" << json;
    EXPECT_NE(json.find("\"device_model\": \"" + TFDeviceInfo::machine() + "\""), std::string::npos) << json;
    const size_t uuid = json.find("\"uuid\": \"");
    ASSERT_NE(uuid, std::string::npos) << json;
    EXPECT_TRUE(isUuidText(json.substr(uuid + 9, 36))) << json;
}
