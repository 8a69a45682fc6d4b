/*
 * Stores a guide, its covers and its colours in a new database file. writeDatabaseFile looks after
 * the file itself: it opens a temporary one, lets a callback fill it within a transaction and
 * moves it to its final name after the commit. writeGuideFile supplies that callback, which
 * creates the tables, writes the single guide row and calls insertColour for each colour. A false
 * from any statement travels back up, and the unfinished file is removed.
 */
#include "GuideWriter.h"

#include <cstdio>
#include <filesystem>
#include <functional>

#include "colormodel/database/SLDatabase.h"

namespace mv::guidegen {

namespace {

// The data of one colour is spread over several tables that share its colorID. Several inserts
// below name no columns, so a column added or moved here has to be matched there.
const char* const kSchema[] = {
    "CREATE TABLE Fandeck(id INTEGER, name TEXT, nmStart INTEGER, nmEnd INTEGER, nmStepSize INTEGER, "
    "creationDate INTEGER, uniqueName TEXT NOT NULL, maxPatchPerPage INTEGER, version INTEGER, "
    "sourceImageData BLOB, verticalCover BLOB, horizontalCover BLOB, profileData BLOB)",
    "CREATE TABLE FandeckLayout(fandeckID INTEGER, colorID INTEGER UNIQUE, bookOrder INTEGER, pageNumDisplay TEXT)",
    "CREATE INDEX FandeckLayoutBookOrder ON FandeckLayout(fandeckID, bookOrder)",
    "CREATE TABLE Color(id INTEGER PRIMARY KEY, number TEXT, company TEXT, displayName TEXT)",
    "CREATE TABLE LabData(colorID INTEGER PRIMARY KEY, L REAL, a REAL, b REAL, C REAL, H REAL)",
    "CREATE TABLE sRGBData(colorID INTEGER PRIMARY KEY, red REAL, green REAL, blue REAL)",
    "CREATE TABLE SpectralData(colorID INTEGER PRIMARY KEY, reflectance TEXT)",
    "CREATE TABLE HTML(colorID INTEGER PRIMARY KEY, HTMLData TEXT)",
    "CREATE TABLE ReferenceCMYK(colorID INTEGER PRIMARY KEY, refC REAL, refM REAL, refY REAL, refK REAL)",
    "CREATE TABLE RovudiLab(colorID INTEGER PRIMARY KEY, rovudiL REAL, rovudia REAL, rovudib REAL)",
    "CREATE TABLE RovudiRGB(colorID INTEGER PRIMARY KEY, rovudiRed REAL, rovudiGreen REAL, rovudiBlue REAL)",
    "CREATE TABLE RovudiCMYK(colorID INTEGER PRIMARY KEY, numberOfChannels INTEGER, rovudiCMYKValues TEXT)",
    ("CREATE TABLE SourceData(colorID INTEGER PRIMARY KEY, origin INTEGER, sourceName TEXT, "
     "sourceSpectralStart INTEGER, sourceSpectralEnd INTEGER, sourceSpectralStep INTEGER, sourceSpectralData TEXT)"),
    "CREATE TABLE Formulation(colorID INTEGER, base INTEGER, percentage REAL)",
    "CREATE TABLE InkBases(id INTEGER PRIMARY KEY, name TEXT)",
};

// Joins the values with commas, at six significant digits each: 0.123456789 becomes 0.123457. An
// empty list gives an empty text.
std::string realList(const std::vector<double>& values) {
    std::string text;
    char piece[32];
    for (double value : values) {
        std::snprintf(piece, sizeof piece, "%s%.6g", text.empty() ? "" : ",", value);
        text += piece;
    }
    return text;
}

// The && chain stops at the first statement that fails. Of LCh only C and h are written, since its
// lightness is the L already taken from Lab.
bool insertColour(SLDatabase& db, int guideID, int colorID, const GuideColour& c) {
    bool ok = db.executeUpdate("INSERT INTO Color VALUES (?, ?, ?, ?)", colorID, c.number, c.company, c.name) &&
              db.executeUpdate("INSERT INTO FandeckLayout VALUES (?, ?, ?, ?)", guideID, colorID, c.bookOrder,
                               c.pageLabel) &&
              db.executeUpdate("INSERT INTO LabData VALUES (?, ?, ?, ?, ?, ?)", colorID, c.lab[0], c.lab[1], c.lab[2],
                               c.lch[1], c.lch[2]) &&
              db.executeUpdate("INSERT INTO sRGBData VALUES (?, ?, ?, ?)", colorID, c.rgb[0], c.rgb[1], c.rgb[2]) &&
              db.executeUpdate("INSERT INTO HTML VALUES (?, ?)", colorID, c.html);
    // Reference CMYK and spectral data are optional. A colour without them gets no row at all, so
    // a reader can tell missing values from zeros.
    if (ok && c.cmyk) {
        const auto& k = *c.cmyk;
        ok = db.executeUpdate("INSERT INTO ReferenceCMYK VALUES (?, ?, ?, ?, ?)", colorID, k[0], k[1], k[2], k[3]);
    }
    if (ok && !c.reflectance.empty()) {
        ok = db.executeUpdate("INSERT INTO SpectralData VALUES (?, ?)", colorID, realList(c.reflectance));
    }
    return ok;
}

}  // namespace

// fill must neither commit nor close: both happen here after it returns. It answers false to give
// up the whole file.
bool writeDatabaseFile(const std::string& path, const std::function<bool(SLDatabase&)>& fill, std::string& error) {
    const std::string temporary = path + ".tmp";
    // An interrupted run can leave its temporary file behind, and the CREATE TABLE statements
    // would then fail on tables that exist.
    std::filesystem::remove(temporary);
    auto db = SLDatabase::databaseWithPath(temporary);
    db->setLogsErrors(true);
    // The order carries the guarantee: commit is reached only when the database opened, the
    // transaction began and fill succeeded.
    bool ok = db->open() && db->beginTransaction() && fill(*db) && db->commit();
    if (!ok) error = db->lastErrorMessage();
    // The database is closed before the rename, so no open handle still refers to the file when it
    // is moved.
    db->close();
    std::error_code renameError;
    // The temporary file lies beside the target, so this is a move within one folder. When ok is
    // false the rename is skipped, renameError stays clear and the database's message is kept.
    if (ok) std::filesystem::rename(temporary, path, renameError);
    if (renameError) {
        error = renameError.message();
        ok = false;
    }
    // The form with an error code is used so that a failed clean-up does not throw and hide the
    // reason already stored in error.
    if (!ok) std::filesystem::remove(temporary, renameError);
    return ok;
}

bool writeGuideFile(const std::string& path, const Guide& guide, std::string& error) {
    return writeDatabaseFile(
        path,
        [&guide](SLDatabase& db) {
            bool ok = true;
            for (const char* sql : kSchema) ok = ok && db.executeUpdate(sql);
            // The rowid is set to 1 explicitly because id is an ordinary column in this table, so
            // the guide's own number does not become the row's key.
            ok = ok && db.executeUpdate("INSERT INTO Fandeck (rowid, id, name, nmStart, nmEnd, nmStepSize, creationDate, "
                                        "uniqueName, maxPatchPerPage, version, verticalCover, horizontalCover) "
                                        "VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                        guide.id, guide.name, guide.nmStart, guide.nmEnd, guide.nmStep,
                                        guide.creationDate, guide.uniqueName, guide.colorsPerPage, guide.version,
                                        Data(guide.verticalCover), Data(guide.horizontalCover));
            for (size_t i = 0; ok && i < guide.colours.size(); ++i) {
                // A colour's id is its position in the guide counted from 1: the first is 1, the
                // tenth 10. Changing the order of the colours therefore changes their ids in the
                // next file.
                ok = insertColour(db, guide.id, int(i + 1), guide.colours[i]);
            }
            return ok;
        },
        error);
}

}  // namespace mv::guidegen
