#pragma once
// One program a home: a second launch on the same home (the data root) brings the running
// program's window forward and ends, rather than run beside it, where each would write its
// palettes over the other's. The first holds an advisory lock on the home's folder (flock, which
// a read-only disk takes as well) for as long as it runs, and answers a request to show itself on
// a local socket inside the home, whose folder is the user's alone (0700): no other user can
// listen in its place. A home whose path is too long for a socket's name, or that cannot be
// written, is asked through the abstract namespace instead, named after the home; both ends check
// that the other is the same user's. The holder binds that name as well, as a claim on the home's
// path: a home folder replaced under a running copy (a restore) takes a new lock, but a launch
// that finds the name held by the same user's listener leaves the home to it. Only a home whose folder cannot be opened or locked leaves
// it unknown; the program then starts all the same, and says so. Where the lock cannot be had
// (a network disk without locks: ENOLCK), the name stands in for it on this machine: bound at
// once, by one process at most, and a launch that finds it held by the same user leaves the home
// to its holder.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace mv {

struct HomeClaim {
    enum class Held { Unknown, Here, Elsewhere } held = Held::Unknown;
    int error = 0;  // why it is unknown (an errno)
    bool named = false;  // unknown, but the home's name is this process's: it answers there
};

// Claims the home for this process: later calls answer the claim made, but for a home found held
// elsewhere, which is tried again (its holder may have ended since).
HomeClaim claimHome(const std::filesystem::path& home);
// The claim made, Unknown before any.
HomeClaim homeClaim();
// Asks the program holding the home to show its window and waits for its answer, `patience`
// seconds at most, never blocking longer (a holder that is stopped or busy does not answer);
// false when none answered, or one that is not the same user's.
bool askHomeHolderToShow(const std::filesystem::path& home, double patience = 1);
// Runs `show` on the main thread whenever another launch on the home asks, and answers it.
// Main thread, once the run loop exists; a later call replaces the earlier one.
void answerShowRequests(const std::filesystem::path& home, std::function<void()> show);
// Answers no more, and removes the socket inside the home (the program ends). Main thread.
void stopAnsweringShowRequests();
// For tests: the lock on a home failing with `errnum` (ENOLCK); 0 lets the lock be taken.
void setHomeLockFailureForTesting(int errnum);

// Another user's program listening at the home's name, where a launch asks the holder when the
// home's own folder cannot take the socket: the holder cannot answer there.
struct ShowNameTaken {
    int pid = 0;
    unsigned uid = 0;
    std::string name;  // its program's name, when it can be read
    bool onlyPlace = false;  // the home's path is too long for a socket inside it: the holder has no other
};
std::optional<ShowNameTaken> showNameTakenByAnotherUser(const std::filesystem::path& home);

// Who holds the lock on a home, as the kernel lists it (/proc/locks).
struct HomeHolder {
    int pid = 0;               // 0 when it cannot be known
    std::string name;          // its program's name, when it can be read
    bool sameProgram = false;  // its program file is this process's own
    bool stopped = false;      // stopped (SIGSTOP, Ctrl+Z, a debugger)
};
HomeHolder homeHolder(const std::filesystem::path& home);

}  // namespace mv
