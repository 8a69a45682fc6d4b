/*
 * Keeps one model for the whole process, built under a lock by the first request and handed to
 * later callers as a pointer that the holder still owns.
 */
#include "engine/linearhue/LinearHueModelCache.h"

#include "engine/core/Status.h"

#include <atomic>
#include <new>

namespace mv::engine {

namespace {

// Constant-initialised, so it exists before any code runs and lives until exit.
struct Holder {
    std::unique_ptr<cLinearHueModel> model;
    std::atomic<int> option{0};
    std::mutex mutex;
};

constinit Holder gHolder;

Holder& holder() { return gHolder; }

}  // namespace

void cLinearHueModelCache::SetOption(int option) { holder().option = option; }

int cLinearHueModelCache::GetModel(const cLinearHueModel** out) {
    Holder& h = holder();
    const std::lock_guard<std::mutex> lock(h.mutex);
    if (!h.model) {
        try {
            h.model = std::make_unique<cLinearHueModel>();
        } catch (const std::bad_alloc&) {
            // The holder stays empty and *out is not written, so the next call tries to build
            // again.
            return kStatusNoMemory;
        }
    }
    *out = h.model.get();
    return kStatusOK;
}

}  // namespace mv::engine
