#include "platform/foundation/EndBound.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/UnsavedChanges.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <thread>

#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

namespace mv {

namespace {

std::atomic<bool> watching{false};
// When the end must be over, in CLOCK_MONOTONIC nanoseconds; 0 while no end has begun.
std::atomic<int64_t> deadline{0};
std::atomic<bool> unsavedNamed{false};
std::atomic<bool> quitting{false};
// Where the last try to save is, for the words of an end held past its bound.
enum class LastTry { NotBegun, UnderWay, Over };
std::atomic<LastTry> lastTry{LastTry::NotBegun};
std::atomic<const char*> step{nullptr};
// What the end keeps for itself after the last flush it gave up on: the lost logged, the program
// ended by its main thread rather than by the watch.
constexpr int64_t kEndMargin = 300000000;
sem_t wake;
std::atomic<void (*)()> lastStep{nullptr};
sem_t lastStepDone;
// What the last step may take: a local disk's answer, many times over.
constexpr int64_t kLastStepMoment = 200000000;

int64_t now() {
    timespec time{};
    ::clock_gettime(CLOCK_MONOTONIC, &time);
    return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

void arm() {
    int64_t none = 0;
    deadline.compare_exchange_strong(none, now() + int64_t(kEndBound * 1e9));
}

// Once an end; from the watch through logSystemWithoutWaiting, as it waits on nobody.
void nameUnsaved(void (*log)(std::string_view)) {
    if (unsavedNamed.exchange(true)) return;
    UnsavedChanges::endBegins();
    const auto subjects = UnsavedChanges::usersUnsaved();
    if (subjects.empty()) return;
    std::string list;
    for (const auto& subject : subjects) list += (list.empty() ? "" : ", ") + subject;
    log("Unsaved as the program ends: " + list);
}

// What held the end past its bound, in the log's words.
std::string heldBy() {
    const std::string bound = stringWithFormat("%g s", kEndBound);
    if (const char* what = step.load()) return "The program ends: its end took more than " + bound + ", held by " + what;
    switch (lastTry.load()) {
    case LastTry::NotBegun: return "The program ends: its end took more than " + bound + ", before its last try to save";
    case LastTry::UnderWay: break;
    case LastTry::Over: return "The program ends: its end took more than " + bound + ", after its last try to save";
    }
    return "The program ends: its last try to save took more than " + bound;
}

// On a thread of its own, waited on a moment at most: a disk that does not answer holds that thread only.
void runLastStep() {
    if (lastStep.load() == nullptr) return;
    pthread_t thread;
    const auto run = [](void*) -> void* {
        lastStep.load()();
        ::sem_post(&lastStepDone);
        return nullptr;
    };
    if (::pthread_create(&thread, nullptr, run, nullptr) != 0) return;
    ::pthread_detach(thread);
    const int64_t due = now() + kLastStepMoment;
    const timespec until{time_t(due / 1000000000), long(due % 1000000000)};
    while (::sem_clockwait(&lastStepDone, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR) {
    }
}

// Nothing here takes a lock that another thread may hold while it waits, nor waits on a write:
// the state of the unsaved is read under a lock held only for reading, and the lines go out
// without waiting.
[[noreturn]] void watch() {
    for (;;) {
        const int64_t due = deadline.load();
        if (due == 0) {
            while (::sem_wait(&wake) != 0 && errno == EINTR) {
            }
            continue;
        }
        // Begun by a signal while the main thread may be held: named from here, also when the
        // signal came before this thread first looked.
        nameUnsaved(logSystemWithoutWaiting);
        const timespec until{time_t(due / 1000000000), long(due % 1000000000)};
        if (::sem_clockwait(&wake, CLOCK_MONOTONIC, &until) == 0 || errno != ETIMEDOUT || deadline.load() != due) continue;
        // Once the last try is over, its lost were logged by the main thread.
        if (lastTry.load() != LastTry::Over)
            for (const auto& line : UnsavedChanges::lostLines()) logSystemWithoutWaiting(line);
        logSystemWithoutWaiting(heldBy());
        runLastStep();
        ::_exit(0);
    }
}

}  // namespace

void watchTheEnd() {
    if (watching.exchange(true)) return;
    ::sem_init(&wake, 0, 0);
    ::sem_init(&lastStepDone, 0, 0);
    std::thread(watch).detach();
}

void beginTheEnd() {
    arm();
    lastTry = LastTry::UnderWay;
    nameUnsaved(logSystem);
    if (watching) ::sem_post(&wake);
}

void beginQuitting() {
    quitting = true;
    nameUnsaved(logSystem);
}

void endTheEnd(bool ended) {
    if (ended) {
        UnsavedChanges::logLost();
        lastTry = LastTry::Over;
        // The program ends: what follows the last try is bounded as well, until the process is gone.
        if (watching) return;
    }
    quitting = false;
    lastTry = LastTry::NotBegun;
    deadline.store(0);
    unsavedNamed.store(false);
    UnsavedChanges::endBegins(false);
    if (watching) ::sem_post(&wake);
}

void endBegun() {
    if (!watching) return;
    arm();
    nameUnsaved(logSystem);
    ::sem_post(&wake);
}

void endSignalled() {
    if (!watching) return;
    arm();
    ::sem_post(&wake);
}

void atTheBound(void (*step)()) { lastStep.store(step); }

EndStep::EndStep(const char* what) : before_(step.exchange(what)) {}
EndStep::~EndStep() { step.store(before_); }

std::chrono::steady_clock::time_point flushGivenUpAt(std::chrono::steady_clock::time_point begun) {
    using Steady = std::chrono::steady_clock;
    const int64_t due = deadline.load();
    if (due == 0 && !quitting) return Steady::time_point::max();
    auto at = begun + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(kEndBound));
    // steady_clock is CLOCK_MONOTONIC, the clock of the deadline.
    if (due != 0) at = std::min(at, Steady::time_point(std::chrono::nanoseconds(due - kEndMargin)));
    return at;
}

}  // namespace mv
