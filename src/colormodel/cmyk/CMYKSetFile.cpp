#include "colormodel/cmyk/CMYKSetFile.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include "colormodel/database/SLDatabase.h"
#include "colormodel/database/SLStepBound.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Paths.h"

namespace mv {

namespace {

constexpr std::string_view kSQLiteHeader{"SQLite format 3\0", 16};

Error setError(CMYKSetError code, const std::string& description) {
    return Error::withDescription(kCMYKSetErrorDomain, code, description);
}

// A scratch copy of the received bytes for SQLite to examine; removed with its journal files.
class ScratchFile {
public:
    ScratchFile() {
        std::string pattern = (cachesDirectory() / "incoming-cmyk-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd >= 0) {
            close(fd);
            path_ = pattern;
        } else {
            error_ = posixError(errno, cachesDirectory());
        }
    }
    ~ScratchFile() {
        if (path_.empty()) return;
        std::error_code ignored;
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(path_ + suffix, ignored);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return path_; }
    // Why there is no path.
    const Error& error() const { return error_; }

private:
    std::string path_;
    Error error_;
};

}  // namespace

Error cmykSetNotWritten(const std::string& what, const Error& cause) {
    Error error = setError(kCMYKSetNotWritten, what + cause.localizedDescription());
    error.userInfo.emplace(kUnderlyingErrorKey,
                           Value(Value::Dictionary{{"domain", Value(cause.domain)}, {"code", Value(cause.code)}}));
    return error;
}

bool isValidCMYKSetName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::optional<Error> checkCMYKSetData(const Data& bytes) {
    if (bytes.size() < kSQLiteHeader.size() ||
        !std::equal(kSQLiteHeader.begin(), kSQLiteHeader.end(), bytes.begin())) {
        return setError(kCMYKSetNotDatabase, "The CMYK set is not a SQLite database.");
    }
    ScratchFile scratch;
    Error writeError = scratch.error();
    if (scratch.path().empty() || !writeFileAtomically(scratch.path(), bytes, &writeError)) {
        return cmykSetNotWritten("The CMYK set could not be examined: ", writeError);
    }
    const auto db = SLDatabase::databaseWithPath(scratch.path());
    // Read-write on the scratch copy, so that a set in write-ahead-log mode opens as well.
    if (!db->openWithFlags(SQLITE_OPEN_READWRITE)) {
        return setError(kCMYKSetDamaged, "The CMYK set cannot be opened: " + db->lastErrorMessage());
    }
    const std::optional<std::string> check = db->stringForQuery("PRAGMA quick_check");
    if (check != "ok") {
        const std::string reason = check ? *check : db->lastErrorMessage();
        db->close();
        return setError(kCMYKSetDamaged, "The CMYK set is a damaged database: " + reason);
    }
    const std::optional<std::string> problem = cmykSetShapeProblem(*db);
    db->close();
    if (problem) return setError(kCMYKSetNoValues, "The CMYK set " + *problem + ".");
    return std::nullopt;
}

std::optional<std::string> cmykSetShapeProblem(SLDatabase& db) {
    // Reading the schema runs nothing of the set's; the bound is for a schema of millions of rows.
    const SLStepBound bound(db.sqliteHandle(), kMostCMYKSetQuerySteps);
    const auto schema = db.executeQuery("SELECT type, name, rootpage FROM sqlite_master");
    if (!schema) return "cannot be read: " + db.lastErrorMessage();
    bool table = false;
    while (schema->next()) {
        const std::string type = schema->stringForColumnIndex(0).value_or("");
        if (type == "view" || type == "trigger") return "holds a " + type + ", which reading it could run";
        // A virtual table has no pages of its own: a module of the reader's answers for it.
        if (type == "table" && schema->longLongIntForColumnIndex(2) == 0) return "holds a virtual table";
        const std::string name = schema->stringForColumnIndex(1).value_or("");
        if (type == "table" && sqlite3_stricmp(name.c_str(), "cmyk") == 0) table = true;
    }
    schema->close();
    if (bound.reached()) return "has a schema too large to read";
    const char* noValues = "has no table \"cmyk\" with the columns number, c, m, y and k";
    if (!table || !db.validateSQL("SELECT number, c, m, y, k FROM cmyk")) return noValues;
    // A computed column would run its expression at each lookup.
    const auto columns = db.executeQuery("SELECT name FROM pragma_table_xinfo('cmyk') WHERE hidden != 0");
    if (!columns) return noValues;
    const bool computed = columns->next();
    columns->close();
    if (computed) return "has a computed column in its table \"cmyk\"";
    return std::nullopt;
}

}  // namespace mv
