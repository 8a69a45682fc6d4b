#include "colormodel/database/SLTimeBound.h"

#include <sqlite3.h>

namespace mv {

namespace {

// SQLite calls back after every this many steps: few enough that steps of costly values still
// end near the bound, many enough that the clock is not the work.
constexpr int kStepsPerCheck = 100;

}  // namespace

SLTimeBound::SLTimeBound(sqlite3* db, double mostSeconds)
    : db_(db),
      deadline_(std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(mostSeconds))) {
    if (db_ != nullptr) sqlite3_progress_handler(db_, kStepsPerCheck, &SLTimeBound::onProgress, this);
}

SLTimeBound::~SLTimeBound() {
    if (db_ != nullptr) sqlite3_progress_handler(db_, 0, nullptr, nullptr);
}

int SLTimeBound::onProgress(void* bound) {
    auto* self = static_cast<SLTimeBound*>(bound);
    if (!self->reached_ && std::chrono::steady_clock::now() >= self->deadline_) self->reached_ = true;
    return self->reached_ ? 1 : 0;
}

}  // namespace mv
