/*
 * Fills one colour's record from a guide database and hands its values out by numeric kind. The
 * constructor runs a fixed list of statements, and each column goes by its name through a table of
 * small readers into its field. The page position is worked out from the loaded book order after
 * that, and the formulation rows are collected last. The rovudi and source parts are allocated on
 * the first writing access, so their mere presence tells callers that the colour has such data.
 */
#include "colormodel/InternalSwatch.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include <sqlite3.h>

#include "colormodel/GuideFileQuery.h"

namespace mv {

namespace {

// The statements that load one colour, in this order; each reads at most one row.
constexpr const char* kColourStatements[] = {
    "SELECT * FROM LabData WHERE colorID = ?1 LIMIT 1;",
    "SELECT * FROM sRGBData WHERE colorID = ?1 LIMIT 1;",
    "SELECT * FROM SpectralData WHERE colorID = ?1 LIMIT 1;",
    "SELECT number, company, displayName FROM Color WHERE id = ?1 LIMIT 1;",
    "SELECT HTMLData FROM HTML WHERE colorID = ?1 LIMIT 1;",
    "SELECT pageNumDisplay, bookOrder FROM FandeckLayout WHERE colorID = ?1 LIMIT 1;",
    "SELECT refC, refM, refY, refK FROM ReferenceCMYK WHERE colorID = ?1 LIMIT 1;",
    "SELECT rovudiL, rovudia, rovudib FROM RovudiLab WHERE colorID = ?1 LIMIT 1;",
    "SELECT rovudiRed, rovudiGreen, rovudiBlue FROM RovudiRGB WHERE colorID = ?1 LIMIT 1;",
    "SELECT numberOfChannels, rovudiCMYKValues FROM RovudiCMYK WHERE colorID = ?1 LIMIT 1;",
    ("SELECT origin, sourceName, sourceSpectralStart, sourceSpectralEnd, sourceSpectralStep, sourceSpectralData "
     "FROM SourceData WHERE colorID = ?1 LIMIT 1;"),
};

// Kept apart from the list above because a colour may have several of these rows. The join drops a
// row whose base is not in InkBases, and without an ORDER BY the entries keep whatever order
// SQLite yields.
constexpr const char* kFormulationStatement =
    "SELECT f.base, f.percentage, i.name FROM Formulation f, InkBases i WHERE i.id = f.base AND f.colorID = ?1;";

}  // namespace

InternalSwatch::InternalSwatch(sqlite3* db, int colorID, int colorsPerPage) : mColorID(colorID) {
    for (const char* sql : kColourStatements) {
        // A missing table or row leaves the fields at their initial values.
        forEachGuideRow(db, sql, {colorID}, [this](const char* column, const char* value) { readColumn(column, value); });
    }
    // Has to follow the loop, which reads the book order. A colour without a layout row still has
    // book order 0 here.
    placeOnPage(colorsPerPage);
    loadFormulation(db);
}

// Reading goes through mRovudi directly instead, since a call here would make HasRovudiData() true
// for a colour without such values.
InternalSwatch::Rovudi& InternalSwatch::rovudi() {
    if (!mRovudi) mRovudi = std::make_unique<Rovudi>();
    return *mRovudi;
}

InternalSwatch::Source& InternalSwatch::source() {
    if (!mSource) mSource = std::make_unique<Source>();
    return *mSource;
}

void InternalSwatch::readColumn(const char* column, const char* value) {
    using Reader = void (*)(InternalSwatch&, const char*);
    // Built once, on the first call, and shared by all records; the lambdas capture nothing, so
    // they convert to plain function pointers and get the record as an argument. Names are
    // compared by content and case, which keeps "a", "b" and "C" apart. The keys are string
    // literals, so the views stay valid.
    static const std::unordered_map<std::string_view, Reader> readers = {
        {"L", [](InternalSwatch& s, const char* v) { s.mL = guideTextToReal(v); }},
        {"a", [](InternalSwatch& s, const char* v) { s.mA = guideTextToReal(v); }},
        {"b", [](InternalSwatch& s, const char* v) { s.mB = guideTextToReal(v); }},
        {"C", [](InternalSwatch& s, const char* v) { s.mC = guideTextToReal(v); }},
        {"H", [](InternalSwatch& s, const char* v) { s.mH = guideTextToReal(v); }},
        {"red", [](InternalSwatch& s, const char* v) { s.mRed = guideTextToReal(v); }},
        {"green", [](InternalSwatch& s, const char* v) { s.mGreen = guideTextToReal(v); }},
        {"blue", [](InternalSwatch& s, const char* v) { s.mBlue = guideTextToReal(v); }},
        {"reflectance", [](InternalSwatch& s, const char* v) { appendGuideRealList(v, s.mReflectance); }},
        {"number", [](InternalSwatch& s, const char* v) { s.SetNumber(v); }},
        {"displayName", [](InternalSwatch& s, const char* v) { s.SetDisplayName(v); }},
        {"company", [](InternalSwatch& s, const char* v) { s.SetCompany(v); }},
        {"HTMLData", [](InternalSwatch& s, const char* v) { s.SetHTML(v); }},
        {"pageNumDisplay", [](InternalSwatch& s, const char* v) { s.SetPageNumDisplay(v); }},
        {"bookOrder", [](InternalSwatch& s, const char* v) { s.mBookOrder = guideTextToInt(v); }},
        {"refC", [](InternalSwatch& s, const char* v) { s.mReference[0] = guideTextToReal(v); }},
        {"refM", [](InternalSwatch& s, const char* v) { s.mReference[1] = guideTextToReal(v); }},
        {"refY", [](InternalSwatch& s, const char* v) { s.mReference[2] = guideTextToReal(v); }},
        {"refK", [](InternalSwatch& s, const char* v) { s.mReference[3] = guideTextToReal(v); }},
        {"rovudiL", [](InternalSwatch& s, const char* v) { s.rovudi().L = guideTextToReal(v); }},
        {"rovudia", [](InternalSwatch& s, const char* v) { s.rovudi().a = guideTextToReal(v); }},
        {"rovudib", [](InternalSwatch& s, const char* v) { s.rovudi().b = guideTextToReal(v); }},
        {"rovudiCMYKValues", [](InternalSwatch& s, const char* v) { appendGuideRealList(v, s.rovudi().channels); }},
        {"rovudiRed", [](InternalSwatch& s, const char* v) { s.rovudi().red = guideTextToReal(v); }},
        {"rovudiGreen", [](InternalSwatch& s, const char* v) { s.rovudi().green = guideTextToReal(v); }},
        {"rovudiBlue", [](InternalSwatch& s, const char* v) { s.rovudi().blue = guideTextToReal(v); }},
        {"origin", [](InternalSwatch& s, const char* v) { s.source().origin = guideTextToInt(v); }},
        {"sourceName", [](InternalSwatch& s, const char* v) { s.source().name = v; }},
        {"sourceSpectralStart", [](InternalSwatch& s, const char* v) { s.source().start = guideTextToInt(v); }},
        {"sourceSpectralEnd", [](InternalSwatch& s, const char* v) { s.source().end = guideTextToInt(v); }},
        {"sourceSpectralStep", [](InternalSwatch& s, const char* v) { s.source().step = guideTextToInt(v); }},
        {"sourceSpectralData", [](InternalSwatch& s, const char* v) { appendGuideRealList(v, s.source().samples); }},
    };
    // A column without a reader is skipped. The SELECT * statements rely on this for columns such
    // as colorID, and so does numberOfChannels: the channel count is simply the length of the list
    // read from rovudiCMYKValues.
    const auto found = readers.find(column);
    if (found != readers.end()) found->second(*this, value);
}

void InternalSwatch::placeOnPage(int colorsPerPage) {
    // Worked in 64 bits: a book order of INT32_MIN must not overflow.
    const int64_t zeroBased = int64_t{mBookOrder} - 1;
    const int64_t perPage = colorsPerPage;
    // Page and row both count from 1. With 7 colours per page, book order 10 gives 9 / 7 + 1 =
    // page 2 and 9 % 7 + 1 = row 3. Division truncates toward zero, so book order 0 gives page 1,
    // row 0.
    mPage = static_cast<int>(zeroBased / perPage + 1);
    mRow = static_cast<int>(zeroBased % perPage + 1);
}

void InternalSwatch::loadFormulation(sqlite3* db) {
    // Collects the columns of the row being read; the first callback fills it and the second
    // stores it.
    FormulationEntry row{std::nullopt, 0};
    forEachGuideRow(
        db, kFormulationStatement, {mColorID},
        [&row](const char* column, const char* value) {
            const std::string_view name(column);
            if (name == "percentage") row.percentage = guideTextToReal(value);
            if (name == "name") row.name = value;
        },
        [this, &row] {
            // A row whose percentage is zero or was never given is dropped. The reset afterwards
            // keeps one row's name or percentage from leaking into the next.
            if (row.percentage != 0) mFormulation.push_back(row);
            row = FormulationEntry{std::nullopt, 0};
        });
}

// Kinds 0 to 2 are not checked for unset values: those fields start at 0, so a colour without such
// data yields zeros and true. Kinds 0 and 1 share the same L.
bool InternalSwatch::GetValues(unsigned kind, unsigned capacity, double* out) const {
    const double* three = nullptr;
    const double lab[3] = {mL, mA, mB};
    const double lch[3] = {mL, mC, mH};
    const double rgb[3] = {mRed, mGreen, mBlue};
    switch (kind) {
    case 0: three = lab; break;
    case 1: three = lch; break;
    case 2: three = rgb; break;
    default: break;
    }
    if (three != nullptr) {
        if (capacity < 3) return false;
        std::copy(three, three + 3, out);
        return true;
    }
    if (kind > 7) return false;
    // Kind 3 wants four values and kind 7 all eight. Loading fills only the first four, so kinds 4
    // to 7 fail until SetValues supplies the rest.
    const unsigned wanted = kind + 1;
    if (wanted > capacity) return false;
    for (unsigned i = 0; i < wanted; ++i) {
        // Values before the first unset one are already written, as callers expect.
        if (mReference[i] == kUnset) return false;
        out[i] = mReference[i];
    }
    return true;
}

void InternalSwatch::SetValues(unsigned kind, unsigned count, const double* values) {
    switch (kind) {
    case 0:
        if (count != 3) return;
        mL = values[0], mA = values[1], mB = values[2];
        return;
    case 1:
        if (count < 3) return;
        mL = values[0], mC = values[1], mH = values[2];
        return;
    case 2:
        if (count < 3) return;
        mRed = values[0], mGreen = values[1], mBlue = values[2];
        return;
    default:
        // The kind is checked first because it bounds the copy to the eight entries of mReference.
        // Entries past the kind keep their earlier values.
        if (kind > 7 || count < kind + 1) return;
        std::copy(values, values + kind + 1, mReference);
    }
}

bool InternalSwatch::GetRovudiValues(unsigned kind, unsigned capacity, double* out) const {
    if (!mRovudi) return false;
    const Rovudi& r = *mRovudi;
    if (kind == 0 || kind == 2) {
        const double first = kind == 0 ? r.L : r.red;
        // Only the first component is tested, and it stands for all three.
        if (capacity < 3 || first == kUnset) return false;
        const double values[3] = {first, kind == 0 ? r.a : r.green, kind == 0 ? r.b : r.blue};
        std::copy(values, values + 3, out);
        return true;
    }
    if (kind < 3 || kind > 7) return false;
    const size_t wanted = kind + 1;
    // A longer list is cut, not refused: six channels answer kind 3 with the first four.
    if (wanted > capacity || r.channels.size() < wanted) return false;
    std::copy(r.channels.begin(), r.channels.begin() + long(wanted), out);
    return true;
}

void InternalSwatch::SetRovudiValues(unsigned kind, unsigned count, const double* values) {
    Rovudi& r = rovudi();
    if (kind >= 3 && kind <= 7) {
        // Unlike SetValues, too small a count here still empties the old channels, so a later read
        // of these kinds fails.
        r.channels.clear();
        if (count >= kind + 1) r.channels.assign(values, values + kind + 1);
    } else if (kind == 2 && count >= 3) {
        r.red = values[0], r.green = values[1], r.blue = values[2];
    } else if (kind == 0 && count == 3) {
        r.L = values[0], r.a = values[1], r.b = values[2];
    }
}

bool InternalSwatch::GetRovudiCMYKValues(std::vector<double>& values) const {
    if (!mRovudi) return false;
    values = mRovudi->channels;
    return true;
}

void InternalSwatch::GetFormulationAt(size_t index, Formulation& entry) const {
    if (index >= mFormulation.size()) return;
    // The pointer leads into this record's own string, so it lasts only until the formulation is
    // replaced or the record goes. An entry without a name gives null.
    entry.name = text(mFormulation[index].name);
    entry.percentage = mFormulation[index].percentage;
}

void InternalSwatch::SetFormulation(size_t count, const char* const* names, const double* percentages) {
    // The old entries are freed before the new names are copied, so the names must not point into
    // this record. Zero percentages are kept here, unlike on loading.
    mFormulation.clear();
    for (size_t i = 0; i < count; ++i) mFormulation.push_back({copy(names[i]), percentages[i]});
}

void InternalSwatch::SetSourceSpectralInfo(int start, int end, int step) {
    Source& s = source();
    s.start = start, s.end = end, s.step = step;
}

void InternalSwatch::GetSourceSpectralInfo(int* start, int* end, int* step) const {
    // Each pointer may be null when the caller does not want that value; without a source record
    // the others get 0.
    if (start) *start = mSource ? mSource->start : 0;
    if (end) *end = mSource ? mSource->end : 0;
    if (step) *step = mSource ? mSource->step : 0;
}

const std::vector<double>& InternalSwatch::GetSourceSpectralData() const {
    // Static so that the returned reference stays valid when there is no source record.
    static const std::vector<double> none;
    return mSource ? mSource->samples : none;
}

}  // namespace mv
