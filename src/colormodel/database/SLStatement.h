#pragma once
// One prepared statement as the statement cache keeps it, with how often it was used.

#include <string>

struct sqlite3_stmt;

namespace mv {

class SLStatement {
public:
    SLStatement() = default;
    explicit SLStatement(sqlite3_stmt* statement) : statement_(statement) {}
    ~SLStatement() { close(); }
    SLStatement(const SLStatement&) = delete;
    SLStatement& operator=(const SLStatement&) = delete;

    sqlite3_stmt* statement() const { return statement_; }
    void setStatement(sqlite3_stmt* statement) { statement_ = statement; }
    const std::string& query() const { return query_; }
    void setQuery(std::string query) { query_ = std::move(query); }
    long useCount() const { return useCount_; }
    void setUseCount(long count) { useCount_ = count; }

    // Finalizes the statement and forgets it.
    void close();
    void reset();
    std::string description() const;

private:
    sqlite3_stmt* statement_ = nullptr;
    std::string query_;
    long useCount_ = 0;
};

}  // namespace mv
