/*
 * Feeds simulated network states to NSNetwork and checks what it reports, what it posts and how it
 * counts network activity. Setting a state through NetworkReachability reaches the live NSNetwork
 * objects, which post a change notification that the tests observe. The activity count decides
 * whether the application's indicator shows, and that part is handed to the main thread when the
 * call comes from another one. The last test runs in a child process, because it depends on the
 * order of application start, early lookup and end of launch.
 */
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FirstFrame.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/view/Application.h"
#include "shell/NSNetwork.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLibraryInfo>

#include <fstream>
#include <thread>

namespace mv {
namespace {

using test::UITest;

class Reachability : public UITest {
protected:
    // The simulated state is set through a static call and outlives the test, so it is cleared
    // here before the next test can see it.
    void TearDown() override {
        NetworkReachability::simulateNetworkState(std::nullopt);
        UITest::TearDown();
    }
};

TEST_F(Reachability, OneLiveInstancePerHostWithItsFlagsPostedAtCreation) {
    NetworkReachability::simulateNetworkState(NetworkReachability::NetworkState{true, false});
    auto owner = std::make_shared<int>(0);
    std::vector<const void*> posted;
    // Listens without naming a sender, because the object that will post does not exist yet.
    NotificationCenter::defaultCenter().addObserver(owner, NSNetworkReachabilityChangedNotification, nullptr,
                                                    [&](const Notification& n) { posted.push_back(n.object.get()); });
    auto first = NSNetwork::networkWithHost("colours.example");
    ASSERT_TRUE(first);
    // One post, made during the factory call itself, with the new instance as its object.
    EXPECT_EQ(posted, (std::vector<const void*>{first.get()}));
    EXPECT_TRUE(first->canBeReached());
    EXPECT_EQ(first->hostname(), "colours.example");
    EXPECT_EQ(first->address(), "");
    EXPECT_EQ(NSNetwork::networkWithHost("colours.example"), first);
    // Shows that the lookup by host does not own what it returns: dropping the last outside
    // reference destroys the instance, and asking again makes another.
    std::weak_ptr<NSNetwork> weak = first;
    first.reset();
    EXPECT_TRUE(weak.expired());
    auto again = NSNetwork::networkWithHost("colours.example");
    EXPECT_NE(again.get(), nullptr);

    // Unusable input gives null instead of an object: an empty host name, and an address whose
    // first part, 300, is above the 255 an IPv4 part can hold.
    EXPECT_EQ(NSNetwork::networkWithHost(""), nullptr);
    EXPECT_EQ(NSNetwork::networkWithAddress("300.1.2.3"), nullptr);
    auto loopback = NSNetwork::networkWithAddress("127.0.0.1");
    ASSERT_TRUE(loopback);
    EXPECT_TRUE(loopback->isLocalAddress());
    EXPECT_TRUE(loopback->isDirect());
}

TEST_F(Reachability, ChangesArePostedAndCellularCountsAsReachable) {
    // The first flag is whether the network can be reached, the second whether that is over
    // cellular. Starting unreachable makes the next state a real change.
    NetworkReachability::simulateNetworkState(NetworkReachability::NetworkState{false, false});
    auto network = NSNetwork::networkWithAddress("0.0.0.0");
    ASSERT_TRUE(network);
    EXPECT_FALSE(network->canBeReached());
    auto owner = std::make_shared<int>(0);
    int changes = 0;
    // Listens to this one network, so posts from other instances would not be counted.
    NotificationCenter::defaultCenter().addObserver(owner, NSNetworkReachabilityChangedNotification, network.get(),
                                                    [&](const Notification&) { ++changes; });
    NetworkReachability::simulateNetworkState(NetworkReachability::NetworkState{true, true});
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(network->canBeReached());
    EXPECT_TRUE(network->canBeReachedViaCellNetwork());
    EXPECT_FALSE(network->connectionRequired());
    // The network stays reachable and just the cellular flag drops, which still counts as a
    // change.
    NetworkReachability::simulateNetworkState(NetworkReachability::NetworkState{true, false});
    EXPECT_EQ(changes, 2);
    std::string d = network->description();
    // Only the start and end of the text are compared. Without the cellular flag, the list at the
    // end holds the single reachable flag.
    EXPECT_EQ(d.rfind("<NSNetwork: ", 0), 0u);
    EXPECT_TRUE(d.ends_with(" {\n\tkSCNetworkReachabilityFlagsReachable\n}")) << d;
}

TEST_F(Reachability, ActivityCountShowsTheIndicatorFromTheFirstToTheLastOperation) {
    auto network = NSNetwork::networkWithHost("count.example");
    ASSERT_TRUE(network);
    auto& app = UIApplication::sharedApplication();
    std::vector<bool> shown;
    // The count goes 1, 2, 1, 0 and then stays 0, so the indicator is on for the first three
    // calls. The surplus last call must not take it to -1, or the single operation started below
    // would just bring it back to 0 and not show.
    for (bool on : {true, true, false, false, false}) {
        network->setNetworkActivityIndicatorVisible(on);
        shown.push_back(app.isNetworkActivityIndicatorVisible());
    }
    EXPECT_EQ(shown, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_FALSE(network->networkActivityIndicatorVisible());

    // From another thread the count changes at once, the indicator on the main thread.
    std::thread worker([&] { network->setNetworkActivityIndicatorVisible(true); });
    // After the join the count has been changed, but the main thread has not run its pending work;
    // turn() below lets it.
    worker.join();
    EXPECT_TRUE(network->networkActivityIndicatorVisible());
    EXPECT_FALSE(app.isNetworkActivityIndicatorVisible());
    turn();
    EXPECT_TRUE(app.isNetworkActivityIndicatorVisible());
    network->setNetworkActivityIndicatorVisible(false);
    EXPECT_FALSE(app.isNetworkActivityIndicatorVisible());
}

// Looks for the plugin directory in the list of files mapped into this process, which tells
// whether a plugin was really loaded. Where that list cannot be opened, the loop does not run and
// the answer is false.
bool networkPluginMapped() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/networkinformation/") != std::string::npos) return true;
    return false;
}

// The machine's network watcher opens its plugin (and GLib or the system bus under it) only once
// the first window is up; until then the interfaces answer. Run in a process of its own, since
// the watcher is made once per process.
TEST(ReachabilityDeathTest, TheBackendWaitsForTheFirstWindow) {
    // The child reports through its exit code: 1 when the lookup failed or the plugin backend was
    // in use before the launch ended, 2 when it was not in use afterwards, 0 when both steps went
    // right. The second check is skipped when no plugin file is installed, as the interfaces then
    // remain the backend. _Exit ends the child at once, without running destructors or exit
    // handlers.
    EXPECT_EXIT(
        {
            RunLoop::ensureApplication();
            FirstFrame::beginStart();
            auto network = NSNetwork::networkWithAddress("0.0.0.0");
            if (!network || NetworkReachability::backendName() != "interfaces" || networkPluginMapped()) std::_Exit(1);
            FirstFrame::launchEnded(false);
            const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/networkinformation";
            const bool available = !QDir(plugins).entryList(QDir::Files).isEmpty();
            if (available && (NetworkReachability::backendName() == "interfaces" || !networkPluginMapped())) std::_Exit(2);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace mv
