#pragma once
// A bound on the work of the statements run on one connection: a database from outside may hold
// a query that never ends (a view over an endless recursive query), and whoever asks must get
// an answer all the same.

#include <cstdint>

struct sqlite3;

namespace mv {

// While it lives, a statement run on the connection is interrupted (SQLITE_INTERRUPT, so the
// query fails as any failed query does) once the statements together have run `mostSteps`
// steps of SQLite's virtual machine. Counting steps, not time, the bound is the same on any
// machine.
class SLStepBound {
public:
    SLStepBound(sqlite3* db, uint64_t mostSteps);
    ~SLStepBound();
    SLStepBound(const SLStepBound&) = delete;
    SLStepBound& operator=(const SLStepBound&) = delete;

    // Whether a statement was interrupted for the bound.
    bool reached() const { return reached_; }

private:
    static int onProgress(void* bound);

    sqlite3* db_;
    uint64_t checksLeft_;
    bool reached_ = false;
};

}  // namespace mv
