/*
 * Settles what a launch does when another process holds its home: in turns it asks the holder to
 * show itself and tries to claim the home, until one succeeds or waiting has no more use. The last
 * holder found is then turned into words, which go to stderr and into an alert that is all this
 * launch shows. The result tells the caller either to end with status 0 or 1, or to start as
 * usual.
 */
#include "app/HomeHeldElsewhere.h"

#include "platform/foundation/HomeClaim.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/view/Window.h"
#include "platform/web/WebApplicationMain.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace mv {

namespace {

// How long a copy that runs may take to start listening on a busy machine.
constexpr auto kStartingCopyPatience = std::chrono::seconds(30);

// A window that only says why this launch does not start; its button ends the launch.
class HomeHeldNotice : public UIApplicationDelegate, public UIAlertViewDelegate,
                       public std::enable_shared_from_this<HomeHeldNotice> {
public:
    explicit HomeHeldNotice(HomeHeldWords words) : words_(std::move(words)) {}
    // The members keep the window and the alert alive after this returns. weak_from_this yields a
    // usable delegate only because a shared_ptr owns the notice, which is why it is made with
    // make_shared.
    bool applicationDidFinishLaunchingWithOptions(UIApplication&, const Value::Dictionary&) override {
        window_ = std::make_shared<UIWindow>();
        window_->makeKeyAndVisible();
        alert_ = std::make_shared<UIAlertView>(words_.title, words_.message, weak_from_this(), "Quit");
        alert_->show();
        return true;
    }
    void alertViewClickedButtonAtIndex(UIAlertView&, int) override { UIApplication::sharedApplication().quitWithoutAsking(); }

private:
    HomeHeldWords words_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIAlertView> alert_;
};

}  // namespace

// The order of the cases matters. A pid of 0 is tested before sameProgram, or an unknown holder
// would be named as "process 0". A stopped copy with pid 4321 skips the first case even when
// `taken` is set, and gets the words with "kill -CONT 4321".
HomeHeldWords homeHeldWords(const HomeHolder& holder, const std::string& home, const std::optional<ShowNameTaken>& taken) {
    const std::string folder = "the folder \"" + home + "\", where myVELTORA keeps your palettes";
    const std::string process = "(process " + std::to_string(holder.pid) + ")";
    if (taken && holder.sameProgram && !holder.stopped)
        return {"myVELTORA Cannot Be Asked",
                "A copy of myVELTORA " + process + " holds " + folder +
                    ", but it cannot be asked to show its window: another user's program, \"" +
                    (taken->name.empty() ? "unknown" : taken->name) + "\" (process " + std::to_string(taken->pid) +
                    ", user " + std::to_string(taken->uid) +
                    "), listens where it would answer. Switch to its window, or quit it and start myVELTORA again."};
    if (holder.pid == 0)
        return {"myVELTORA Cannot Start",
                "A program that cannot be known holds " + folder +
                    ", and no copy of myVELTORA there answers. Quit the program that uses the folder, then start "
                    "myVELTORA again."};
    if (!holder.sameProgram)
        return {"myVELTORA Cannot Start", "Another program, \"" + (holder.name.empty() ? "unknown" : holder.name) + "\" " +
                                              process + ", holds " + folder +
                                              ". Quit that program, then start myVELTORA again."};
    if (holder.stopped)
        return {"myVELTORA Is Stopped", "A copy of myVELTORA " + process + " holds " + folder +
                                            ", but it is stopped and cannot show its window. Let it go on (kill -CONT " +
                                            std::to_string(holder.pid) + ") or end it, then start myVELTORA again."};
    return {"myVELTORA Does Not Answer", "A copy of myVELTORA " + process + " holds " + folder +
                                             ", but it does not answer. It may be busy: wait a moment, then start myVELTORA "
                                             "again."};
}

std::optional<int> handOverToHomeHolder(int argc, char** argv) {
    const auto home = dataRootDirectory();
    const auto giveUp = std::chrono::steady_clock::now() + kStartingCopyPatience;
    HomeHolder holder;
    std::optional<ShowNameTaken> taken;
    for (;;) {
        if (askHomeHolderToShow(home)) return 0;
        // Tried in every round, so that a home freed during the wait is taken at the next one. Any
        // result but Elsewhere lets this launch go on.
        if (claimHome(home).held != HomeClaim::Held::Elsewhere) return std::nullopt;
        // Read anew in each round, as the home may have changed hands since the last. A holder
        // with pid 0 does not end the wait by itself, so it can last until the deadline.
        holder = homeHolder(home);
        taken = showNameTakenByAnotherUser(home);
        // A copy that runs may still be starting; anything else is said at once, as is a copy
        // whose only place to answer another user took.
        if ((holder.pid != 0 && !holder.sameProgram) || holder.stopped || (taken && taken->onlyPlace) ||
            std::chrono::steady_clock::now() >= giveUp)
            break;
        // At 200 ms a round, the 30 seconds allow about 150 rounds at most, fewer when the calls
        // above take long.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    auto words = homeHeldWords(holder, home.string(), taken);
    // Printed before the window is made, so the words are out even if no window can be shown.
    std::fprintf(stderr, "myveltora: %s\n", words.message.c_str());
    WebApplicationMain(argc, argv, [words] { return std::make_shared<HomeHeldNotice>(words); });
    return 1;
}

}  // namespace mv
