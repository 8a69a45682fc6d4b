#pragma once
// One program a home: a second launch on the same home (the data root) brings the running
// program's window forward and ends, rather than run beside it, where each would write its
// palettes over the other's. The first holds an advisory lock on the home's folder (flock, which
// a read-only disk takes as well) for as long as it runs, and answers a request to show itself on
// a local socket in the abstract namespace named after the home (no file to leave behind, and
// none to make in a home that cannot be written). Only a home whose folder cannot be opened or
// locked leaves it unknown; the program then starts all the same, and says so.
#include <filesystem>
#include <functional>

namespace mv {

struct HomeClaim {
    enum class Held { Unknown, Here, Elsewhere } held = Held::Unknown;
    int error = 0;  // why it is unknown (an errno)
};

// Claims the home for this process, once: later calls answer the first claim.
HomeClaim claimHome(const std::filesystem::path& home);
// The claim made, Unknown before any.
HomeClaim homeClaim();
// Asks the program holding the home to show its window; false when none answered.
bool askHomeHolderToShow(const std::filesystem::path& home);
// Runs `show` on the main thread whenever another launch on the home asks. Main thread, once the
// run loop exists; a later call replaces the earlier one.
void answerShowRequests(const std::filesystem::path& home, std::function<void()> show);

}  // namespace mv
