/*
 * Keeps one Lab-to-display transform behind a mutex, rebuilding it when the display profile
 * differs and dropping it on invalidate; callers already holding it keep their own reference.
 */
#include "colormodel/profile/DisplayTransform.h"

#include <mutex>

namespace mv {

namespace {

struct Shared {
    std::mutex mutex;
    std::shared_ptr<CLTransform> transform;
};

// Kept until the process ends: guides fill their display colours on background queues too.
Shared& shared() {
    static Shared& s = *new Shared;
    return s;
}

}  // namespace

std::shared_ptr<CLTransform> DisplayTransform::forDisplayProfile(const std::shared_ptr<CLProfile>& display) {
    if (!display) return nullptr;
    Shared& s = shared();
    std::lock_guard guard(s.mutex);
    // Compares profile objects by pointer, so an equal profile in another object also rebuilds. A
    // failed build leaves null here, and the next call tries again.
    if (!s.transform || s.transform->outputProfile() != display) {
        s.transform = CLTransform::initWithInputProfile(CLProfile::defaultLabProfile(), display,
                                                        kIntentAbsoluteColorimetric);
        if (s.transform) s.transform->setIsForDisplay(true);
    }
    return s.transform;
}

void DisplayTransform::invalidate() {
    Shared& s = shared();
    std::lock_guard guard(s.mutex);
    s.transform.reset();
}

}  // namespace mv
