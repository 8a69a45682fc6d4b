#pragma once
// Imports the tab-separated colour list of one guide into a base database: one `fandeck` row per
// guide, one `chip` row per line (empty places as spacer chips) with its book order and ISCC-NBS
// centroid, and the guide's colour count and colours per page. Only tools use it; the application
// reads guide database files of another schema.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace mv {

class SLDatabase;

// The texts with leading and trailing white space and line breaks removed, in the same order.
std::vector<std::string> trimmedArray(const std::vector<std::string>& texts);

class MVDatabaseUpdater {
public:
    // A "Row" value above this is not taken as the page size: padding the last page to it would
    // write that many spacer chips.
    static constexpr int kMaxColorsPerPage = 1000;

    // Opens the base database at `path`, first copying the bundle's empty "base_database.db" there
    // when no file exists; errors of its statements are logged.
    explicit MVDatabaseUpdater(const std::filesystem::path& path);
    ~MVDatabaseUpdater();
    MVDatabaseUpdater(const MVDatabaseUpdater&) = delete;
    MVDatabaseUpdater& operator=(const MVDatabaseUpdater&) = delete;

    // Imports one colour list as the guide named after the file; false when the file is not UTF-8
    // text of at least two lines, or the guide's chips cannot be counted.
    bool updateFromFilename(const std::filesystem::path& path);
    // The guide's `fid`, its colour count reset to 0; a new guide row when there is none; −1 on failure.
    int updateFandeckName(const std::string& name);
    // One line (column title → field text) as chip columns, with the next book order, the company
    // and, for a colour with Lab values, its centroid.
    Value::Dictionary convertCSVInfoIntoDatabaseFormat(const std::map<std::string, std::string>& info);
    // Inserts the chip, or updates the chip of its `dbid` when the row has one.
    void updateDatabaseWithInfo(const Value::Dictionary& info);

    int bookOrder() const { return bookOrder_; }
    int colorsPerPage() const { return colorsPerPage_; }
    int numLines() const { return numLines_; }
    const std::shared_ptr<SLDatabase>& db() const { return db_; }

private:
    void addSpacer(int fid);

    int32_t bookOrder_ = 0;
    int32_t colorsPerPage_ = 0;
    int32_t numLines_ = 0;
    std::shared_ptr<SLDatabase> db_;
};

}  // namespace mv
