#pragma once
// A bound on the time the statements run on one connection may take: a database from outside may
// hold work that never ends, or steps that each cost anything (a comparison of megabyte texts), so
// counting steps bounds nothing; whoever asks must get an answer all the same.

#include <chrono>

struct sqlite3;

namespace mv {

// While it lives, a statement run on the connection is interrupted (SQLITE_INTERRUPT, so the
// query fails as any failed query does) once `mostSeconds` of real time have passed since the
// bound was made. Time is looked at every few steps of SQLite's machine.
class SLTimeBound {
public:
    SLTimeBound(sqlite3* db, double mostSeconds);
    ~SLTimeBound();
    SLTimeBound(const SLTimeBound&) = delete;
    SLTimeBound& operator=(const SLTimeBound&) = delete;

    // Whether a statement was interrupted for the bound.
    bool reached() const { return reached_; }

private:
    static int onProgress(void* bound);

    sqlite3* db_;
    std::chrono::steady_clock::time_point deadline_;
    bool reached_ = false;
};

}  // namespace mv
