/*
 * Turns a tab-separated colour list into rows of a guide database. An import finds or makes the
 * guide's row, decodes and splits the text, and matches each line's fields to the titles of the
 * first line. Lines with a colour pass through the title map into chip columns, other lines become
 * spacers, and both take the next book order. The page size is the largest "Row" value met on the
 * way, known only after the last line, so padding and the guide's totals come at the end.
 */
#include "colormodel/importer/MVDatabaseUpdater.h"

#include <cfloat>
#include <cmath>

#include <QRegularExpression>
#include <QString>
#include <QStringDecoder>

#include "colormodel/GuideFileQuery.h"
#include "colormodel/database/SLDatabase.h"
#include "engine/api/ColorEngine.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

namespace mv {

namespace {

// How a field's text is converted: Text stays as it stands, Integer goes through guideTextToInt,
// Single is rounded to float precision.
enum class Stored { Text, Integer, Single };

struct Column {
    const char* name;
    Stored stored;
};

// Column titles of the colour lists → chip columns. "h¡" is the degree sign of "h°" read in
// another encoding, as older lists carry it.
const std::map<std::string, Column, std::less<>>& titleMap() {
    static const std::map<std::string, Column, std::less<>> map = {
        {"VELTORA Color", {"number", Stored::Text}}, {"VELTORA Name", {"name", Stored::Text}},
        {"Name", {"number", Stored::Text}},          {"DisplayName", {"name", Stored::Text}},
        {"Page", {"page", Stored::Text}},            {"Row", {"row", Stored::Integer}},
        {"L*", {"labl", Stored::Single}},            {"a*", {"laba", Stored::Single}},
        {"b*", {"labb", Stored::Single}},            {"C*", {"lchc", Stored::Single}},
        {"C", {"lchc", Stored::Single}},             {"h\u00B0", {"lchh", Stored::Single}},
        {"h\u00A1", {"lchh", Stored::Single}},       {"sR", {"srgbr", Stored::Integer}},
        {"sG", {"srgbg", Stored::Integer}},          {"sB", {"srgbb", Stored::Integer}},
        {"sR-255", {"srgbr", Stored::Integer}},      {"sG-255", {"srgbg", Stored::Integer}},
        {"sB-255", {"srgbb", Stored::Integer}},      {"HTML", {"html", Stored::Text}},
        {"sHTML", {"html", Stored::Text}},
    };
    return map;
}

QString trimmed(const QString& text) { return text.trimmed(); }

std::string trimmed(const std::string& text) { return trimmed(QString::fromStdString(text)).toStdString(); }

// A number in single precision; one too large for it reads as 0, as a text that is no number does.
float singleValue(const std::string& text) {
    const double value = guideTextToReal(text.c_str());
    // Casting a double outside the float range is undefined, so the size is tested first: 1e39
    // exceeds FLT_MAX, about 3.4e38, and gives 0.
    return std::fabs(value) > FLT_MAX ? 0.0f : static_cast<float>(value);
}

// Every identifier is one of ours; quoting keeps even a caller's odd column name an identifier.
std::string quotedIdentifier(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace

std::vector<std::string> trimmedArray(const std::vector<std::string>& texts) {
    std::vector<std::string> result;
    result.reserve(texts.size());
    for (const std::string& text : texts) result.push_back(trimmed(text));
    return result;
}

MVDatabaseUpdater::MVDatabaseUpdater(const std::filesystem::path& path) {
    FileManager& files = FileManager::defaultManager();
    if (!files.fileExistsAtPath(path)) {
        // A failed copy leaves an empty database, whose statements then fail and are logged.
        files.copyItemAtPath(pathForResource("base_database", "db"), path);
    }
    db_ = SLDatabase::databaseWithPath(path.string());
    db_->open();
    db_->setLogsErrors(true);
}

MVDatabaseUpdater::~MVDatabaseUpdater() = default;

bool MVDatabaseUpdater::updateFromFilename(const std::filesystem::path& path) {
    db_->setLogsErrors(true);
    // The counters belong to one list: the book order starts at 0 again, and the page size must
    // come from this list's rows alone.
    bookOrder_ = colorsPerPage_ = numLines_ = 0;
    // The guide's name is the file name without its last extension. Its row is made or reset
    // before the file is read, and stays so when a check below returns false.
    const int fid = updateFandeckName(path.stem().string());

    const auto bytes = FileManager::defaultManager().contentsAtPath(path);
    if (!bytes) return false;
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder(QByteArrayView(bytes->data(), qsizetype(bytes->size())));
    // The decoding is carried out by the conversion to QString above, so errors can be asked for
    // only now. The decoder also drops a leading byte order mark, which would otherwise keep the
    // first title from matching.
    if (decoder.hasError()) {
        logSystemf("Colour list %s is not UTF-8 text", path.c_str());
        return false;
    }
    // Every line break character ends a line, so a CR LF pair leaves an empty line between.
    static const QRegularExpression lineBreak(QStringLiteral("[\\n\\x{000B}\\f\\r\\x{0085}\\x{2028}\\x{2029}]"));
    const QStringList lines = text.split(lineBreak);
    if (lines.size() < 2) return false;

    // Empty fields are kept, so each value stays under its title. An empty line still gives one
    // empty field, which makes front() valid below.
    auto fields = [](const QString& line) {
        std::vector<std::string> values;
        for (const QString& field : line.split(QLatin1Char('\t'))) values.push_back(trimmed(field).toStdString());
        return values;
    };
    const std::vector<std::string> titles = fields(lines.front());
    // One transaction: a list of thousands of chips is written at once instead of chip by chip.
    const bool inTransaction = db_->beginTransaction();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> values = fields(lines[i]);
        // With five titles, a line of four fields, a line starting with "blank" and an empty line
        // all become spacers, and so keep their place in the book order.
        if (values.size() == titles.size() && values.front() != "blank" && !values.front().empty()) {
            std::map<std::string, std::string> info;
            for (size_t column = 0; column < titles.size(); ++column) info[titles[column]] = values[column];
            Value::Dictionary row = convertCSVInfoIntoDatabaseFormat(info);
            row["fid"] = fid;
            updateDatabaseWithInfo(row);
        } else {
            addSpacer(fid);
        }
        ++numLines_;
    }

    bool counted = false;
    int count = 0;
    // The count comes from the table, not from numLines_, and takes in the guide's rows whose
    // spacer is not null, as SQL's Count(column) skips nulls.
    if (const auto rs = db_->executeQuery("SELECT Count(spacer) FROM chip WHERE fid = ?", fid)) {
        counted = rs->next();
        if (counted) count = rs->intForColumnIndex(0);
        rs->close();
    }
    // Zero is ruled out before the remainder is taken, so a list without a usable "Row" is not
    // padded. With 35 a page and 100 chips, 100 % 35 is 30, so 5 spacers bring the count to 105.
    if (counted && colorsPerPage_ != 0 && count % colorsPerPage_ != 0) {
        // The last page is filled up with spacers.
        const int padding = colorsPerPage_ - count % colorsPerPage_;
        for (int i = 0; i < padding; ++i) addSpacer(fid);
        count += padding;
    }
    if (counted) db_->executeUpdate("UPDATE fandeck SET colorcount = ?, colorsperpage = ? WHERE fid = ?", count,
                                    colorsPerPage_, fid);
    // The commit does not depend on the count, so the chips are kept even when false is returned
    // here.
    if (inTransaction) db_->commit();
    return counted;
}

void MVDatabaseUpdater::addSpacer(int fid) {
    Value::Dictionary row = convertCSVInfoIntoDatabaseFormat({});
    row["fid"] = fid;
    row["spacer"] = 1;
    updateDatabaseWithInfo(row);
}

int MVDatabaseUpdater::updateFandeckName(const std::string& name) {
    auto selectFid = [this, &name](int& fid) {
        const auto rs = db_->executeQuery("SELECT fid FROM fandeck WHERE name = ?", name);
        if (!rs) return false;
        const bool found = rs->next();
        if (found) fid = rs->intForColumn("fid");
        rs->close();
        return found;
    };
    int fid = -1;
    if (selectFid(fid) && fid >= 0) {
        db_->executeUpdate("UPDATE fandeck SET colorcount = 0 WHERE fid = ?", fid);
        return fid;
    }
    db_->executeUpdate("INSERT INTO fandeck ( name ) VALUES ( ? )", name);
    fid = -1;
    // The insert names no fid, so the table has to assign it, and the second query by name reads
    // it back.
    return selectFid(fid) ? fid : -1;
}

Value::Dictionary MVDatabaseUpdater::convertCSVInfoIntoDatabaseFormat(const std::map<std::string, std::string>& info) {
    Value::Dictionary row;
    // The map runs in byte order of the titles, so of two titles for one column the later one
    // wins: "C*" over "C", "sR-255" over "sR".
    for (const auto& [title, text] : info) {
        if (title == "Row") {
            const int value = guideTextToInt(text.c_str());
            if (value > kMaxColorsPerPage) {
                logSystemf("Row %d is not taken as the page size: more than %d colours a page", value,
                           kMaxColorsPerPage);
            } else {
                // Rows 1 to 7 leave 7 here; a zero or negative value never lowers it.
                colorsPerPage_ = std::max(colorsPerPage_, value);
            }
        }
        const auto found = titleMap().find(title);
        if (found == titleMap().end()) continue;
        const Column& column = found->second;
        switch (column.stored) {
        case Stored::Text: row[column.name] = text; break;
        case Stored::Integer: row[column.name] = guideTextToInt(text.c_str()); break;
        case Stored::Single: row[column.name] = double(singleValue(text)); break;
        }
    }
    // Each call uses up one number, spacers included, so lines must be converted in list order.
    row["bookorder"] = bookOrder_++;
    if (const auto number = row.find("number"); number != row.end()) {
        std::string text = number->second.toString();
        // "VELTORA 12-3" becomes " 12-3" here and "12-3" after the trim; 7 is the length of the
        // word.
        for (size_t at = text.find("VELTORA"); at != std::string::npos; at = text.find("VELTORA", at)) {
            text.erase(at, 7);
        }
        number->second = trimmed(text);
    }
    row["company"] = "VELTORA\u00AE";
    const auto L = row.find("labl"), a = row.find("laba"), b = row.find("labb");
    if (L != row.end() && a != row.end() && b != row.end()) {
        LabTriple lab{L->second.toReal(), a->second.toReal(), b->second.toReal()};
        row["centroid"] = FindNearestCentroid(&lab);
    }
    return row;
}

// Column names and arguments are gathered in one loop, which keeps each placeholder in step with
// its value. The row needs at least one column, since the last comma is cut off without a test:
// fid and spacer give INSERT INTO chip ( "fid","spacer" ) VALUES (?,? ).
void MVDatabaseUpdater::updateDatabaseWithInfo(const Value::Dictionary& info) {
    std::string sql;
    Value::Array arguments;
    if (const auto dbid = info.find("dbid"); dbid != info.end()) {
        sql = "UPDATE chip SET ";
        for (const auto& [column, value] : info) {
            sql += quotedIdentifier(column) + " = ?,";
            arguments.push_back(value);
        }
        sql.pop_back();
        sql += " WHERE dbid = ?";
        arguments.push_back(dbid->second);
    } else {
        std::string placeholders;
        sql = "INSERT INTO chip ( ";
        for (const auto& [column, value] : info) {
            sql += quotedIdentifier(column) + ",";
            placeholders += "?,";
            arguments.push_back(value);
        }
        sql.pop_back();
        placeholders.pop_back();
        sql += " ) VALUES (" + placeholders + " )";
    }
    db_->executeUpdateWithArgumentsInArray(sql, arguments);
}

}  // namespace mv
