/*
 * Finalizes or rewinds one prepared SQLite statement; both calls accept a null statement, so a
 * closed object can be closed or reset again.
 */
#include "colormodel/database/SLStatement.h"

#include <cstdio>

#include <sqlite3.h>

namespace mv {

void SLStatement::close() {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
}

void SLStatement::reset() {
    if (statement_ != nullptr) sqlite3_reset(statement_);
}

std::string SLStatement::description() const {
    char head[64];
    std::snprintf(head, sizeof head, "<SLStatement: %p> %ld hit(s) for query ", static_cast<const void*>(this), useCount_);
    return head + query_;
}

}  // namespace mv
