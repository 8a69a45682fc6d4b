/*
 * Holds what the guide tests share: an empty guide schema, a place for scratch files, and a writer
 * that turns SQL text into a database file. A test joins its own INSERT statements to the schema,
 * passes the text and a scratch path to the writer, and then opens the file with the code it wants
 * to check.
 */
#include "GuideFixtures.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace mv::test {

// Tests insert into some of these tables without naming columns, so adding or reordering columns
// breaks those statements. Apart from the key of Color there are no constraints, which lets a test
// leave out rows and values freely.
const char* const kGuideSchema = R"sql(
CREATE TABLE Fandeck(id INTEGER, name TEXT, nmStart INTEGER, nmEnd INTEGER, nmStepSize INTEGER,
  creationDate INTEGER, uniqueName TEXT, maxPatchPerPage INTEGER, version INTEGER,
  sourceImageData BLOB, verticalCover BLOB, horizontalCover BLOB, profileData BLOB);
CREATE TABLE FandeckLayout(fandeckID INTEGER, colorID INTEGER, bookOrder INTEGER, pageNumDisplay TEXT);
CREATE TABLE Color(id INTEGER PRIMARY KEY, number TEXT, company TEXT, displayName TEXT);
CREATE TABLE LabData(colorID INTEGER, L REAL, a REAL, b REAL, C REAL, H REAL);
CREATE TABLE sRGBData(colorID INTEGER, red REAL, green REAL, blue REAL);
CREATE TABLE SpectralData(colorID INTEGER, reflectance TEXT);
CREATE TABLE HTML(colorID INTEGER, HTMLData TEXT);
CREATE TABLE ReferenceCMYK(colorID INTEGER, refC REAL, refM REAL, refY REAL, refK REAL);
CREATE TABLE RovudiLab(colorID INTEGER, rovudiL REAL, rovudia REAL, rovudib REAL);
CREATE TABLE RovudiRGB(colorID INTEGER, rovudiRed REAL, rovudiGreen REAL, rovudiBlue REAL);
CREATE TABLE RovudiCMYK(colorID INTEGER, numberOfChannels INTEGER, rovudiCMYKValues TEXT);
CREATE TABLE SourceData(colorID INTEGER, origin INTEGER, sourceName TEXT, sourceSpectralStart INTEGER,
  sourceSpectralEnd INTEGER, sourceSpectralStep INTEGER, sourceSpectralData TEXT);
CREATE TABLE Formulation(colorID INTEGER, base INTEGER, percentage REAL);
CREATE TABLE InkBases(id INTEGER, name TEXT);
)sql";

// Falls back to the current folder and does not create the one it names. The same name always
// gives the same path while the variable is unchanged, so a later test replaces the file of an
// earlier one.
std::string scratchPath(const std::string& name) {
    const char* home = std::getenv("MYVELTORA_HOME");
    return (std::filesystem::path(home != nullptr ? home : ".") / name).string();
}

void writeDatabase(const std::string& path, const std::string& sql) {
    // With an old file still in place, the CREATE TABLE statements would fail.
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    // A failed ASSERT leaves only this function, and the caller carries on, so tests still have to
    // check that their guide opened.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    // Runs the statements in order and stops at the first error; whatever was done before it stays
    // in the file.
    const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    EXPECT_EQ(result, SQLITE_OK) << (message ? message : "");
    // The message is still null after a success, which sqlite3_free accepts.
    sqlite3_free(message);
    sqlite3_close(db);
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace mv::test
