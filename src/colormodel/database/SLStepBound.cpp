/*
 * Interrupts SQLite by counting its progress callbacks down to zero; reached_ then stays set, so
 * later statements on the connection are stopped too.
 */
#include "colormodel/database/SLStepBound.h"

#include <sqlite3.h>

namespace mv {

namespace {

// SQLite calls back after every this many steps.
constexpr int kStepsPerCheck = 1000;

}  // namespace

// The budget is counted in whole checks, at least one: 2500 steps give 2500 / 1000 + 1 = 3.
SLStepBound::SLStepBound(sqlite3* db, uint64_t mostSteps) : db_(db), checksLeft_(mostSteps / kStepsPerCheck + 1) {
    if (db_ != nullptr) sqlite3_progress_handler(db_, kStepsPerCheck, &SLStepBound::onProgress, this);
}

SLStepBound::~SLStepBound() {
    if (db_ != nullptr) sqlite3_progress_handler(db_, 0, nullptr, nullptr);
}

int SLStepBound::onProgress(void* bound) {
    auto* self = static_cast<SLStepBound*>(bound);
    if (self->checksLeft_ > 0) --self->checksLeft_;
    if (self->checksLeft_ == 0) self->reached_ = true;
    return self->reached_ ? 1 : 0;
}

}  // namespace mv
