/*
 * Creates a database that holds only a schema: a table of guides, a table of their chips and an
 * index for reading a guide in book order. The statements run inside writeDatabaseFile, which
 * supplies the transaction and the replacement of the old file.
 */
#include "BaseDatabase.h"

#include "GuideWriter.h"
#include "colormodel/database/SLDatabase.h"

namespace mv::guidegen {

namespace {

// `spacer` is never NULL, so that counting it counts every chip of a guide.
const char* const kSchema[] = {
    "CREATE TABLE fandeck(fid INTEGER PRIMARY KEY, name TEXT UNIQUE, colorcount INTEGER DEFAULT 0, "
    "colorsperpage INTEGER DEFAULT 0)",
    "CREATE TABLE chip(dbid INTEGER PRIMARY KEY, fid INTEGER REFERENCES fandeck(fid), number TEXT, name TEXT, "
    "page TEXT, row INTEGER, labl REAL, laba REAL, labb REAL, lchc REAL, lchh REAL, srgbr INTEGER, srgbg INTEGER, "
    "srgbb INTEGER, html TEXT, bookorder INTEGER, company TEXT, centroid INTEGER, spacer INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX chipGuide ON chip(fid, bookorder)",
};

}  // namespace

bool writeBaseDatabase(const std::string& path, std::string& error) {
    return writeDatabaseFile(
        path,
        [](SLDatabase& db) {
            bool ok = true;
            // The first failure skips the remaining statements and, returned as false, keeps the
            // file from being committed. The index stands last because it needs the chip table.
            for (const char* sql : kSchema) ok = ok && db.executeUpdate(sql);
            return ok;
        },
        error);
}

}  // namespace mv::guidegen
