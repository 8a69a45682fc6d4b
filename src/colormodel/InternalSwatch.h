#pragma once
// One colour of one guide as its guide database file stores it, loaded once and then only read.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace mv {

class InternalSwatch {
public:
    // A real that the file did not give.
    static constexpr double kUnset = -1.0;

    struct Formulation {
        const char* name = nullptr;  // the record's own storage
        double percentage = 0;
    };

    // Every field at its initial value; only the spacer placeholder is made this way.
    InternalSwatch() = default;
    // Loads the colour `colorID` from the open file; `colorsPerPage` is never 0.
    InternalSwatch(sqlite3* db, int colorID, int colorsPerPage);

    int GetColorID() const { return mColorID; }
    const char* GetNumber() const { return text(mNumber); }
    const char* GetCompany() const { return text(mCompany); }
    const char* GetDisplayName() const { return text(mDisplayName); }
    const char* GetPageNumDisplay() const { return text(mPageNumDisplay); }
    const char* GetHTML() const { return text(mHTML); }
    void SetNumber(const char* value) { mNumber = copy(value); }
    void SetCompany(const char* value) { mCompany = copy(value); }
    void SetDisplayName(const char* value) { mDisplayName = copy(value); }
    void SetPageNumDisplay(const char* value) { mPageNumDisplay = copy(value); }
    void SetHTML(const char* value) { mHTML = copy(value); }

    int GetPage() const { return mPage; }
    int GetRow() const { return mRow; }
    int GetBookOrder() const { return mBookOrder; }
    void SetBookOrder(int bookOrder) { mBookOrder = bookOrder; }

    // Writes the values of one kind (0 Lab, 1 LCh, 2 sRGB 0..255, 3..7 the first kind + 1
    // reference values) into `out` of `capacity` reals; false when they do not fit or are unset.
    bool GetValues(unsigned kind, unsigned capacity, double* out) const;
    // Stores `count` values of one kind; a count that does not fit the kind stores nothing.
    void SetValues(unsigned kind, unsigned count, const double* values);
    // The same for the rovudi values (kind 1 has none).
    bool GetRovudiValues(unsigned kind, unsigned capacity, double* out) const;
    // Makes the rovudi record even when the values do not fit the kind.
    void SetRovudiValues(unsigned kind, unsigned count, const double* values);
    bool GetRovudiCMYKValues(std::vector<double>& values) const;
    void SetRovudiCMYKValues(const std::vector<double>& values) { rovudi().channels = values; }
    bool HasRovudiData() const { return mRovudi != nullptr; }
    bool HasReferenceValues() const { return mReference[0] != kUnset; }
    void ClearRovudiData() { mRovudi.reset(); }

    const std::vector<double>& GetSpectralData() const { return mReflectance; }
    void SetSpectralData(size_t count, const double* values) { mReflectance.assign(values, values + count); }

    size_t GetFormulationCount() const { return mFormulation.size(); }
    // An index at or past the count leaves `entry` alone.
    void GetFormulationAt(size_t index, Formulation& entry) const;
    void SetFormulation(size_t count, const char* const* names, const double* percentages);

    bool HasSourceData() const { return mSource != nullptr; }
    int GetSourceOrigin() const { return mSource ? mSource->origin : 0; }
    const char* GetSourceName() const { return mSource ? text(mSource->name) : nullptr; }
    void GetSourceSpectralInfo(int* start, int* end, int* step) const;
    // Only meaningful when HasSourceData().
    const std::vector<double>& GetSourceSpectralData() const;
    // The source setters make the source record when it is missing.
    void SetSourceOrigin(int origin) { source().origin = origin; }
    void SetSourceName(const char* name) { source().name = copy(name); }
    void SetSourceSpectralInfo(int start, int end, int step);
    void SetSourceSpectralData(size_t count, const double* values) { source().samples.assign(values, values + count); }

private:
    struct Rovudi {
        double L = kUnset, a = kUnset, b = kUnset;
        double red = kUnset, green = kUnset, blue = kUnset;
        std::vector<double> channels;
    };
    struct Source {
        int origin = 0, start = 0, end = 0, step = 0;
        std::optional<std::string> name;
        std::vector<double> samples;
    };
    struct FormulationEntry {
        std::optional<std::string> name;
        double percentage;
    };

    static std::optional<std::string> copy(const char* value) {
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static const char* text(const std::optional<std::string>& value) { return value ? value->c_str() : nullptr; }
    Rovudi& rovudi();
    Source& source();
    void readColumn(const char* column, const char* text);
    void placeOnPage(int colorsPerPage);
    void loadFormulation(sqlite3* db);

    int mColorID = 0;
    std::optional<std::string> mNumber, mDisplayName, mCompany, mPageNumDisplay;
    double mRed = 0, mGreen = 0, mBlue = 0;
    double mL = 0, mA = 0, mB = 0, mC = 0, mH = 0;
    std::optional<std::string> mHTML;
    std::vector<double> mReflectance;
    int mBookOrder = 0;
    int mPage = -1, mRow = -1;
    double mReference[8] = {kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset};
    std::unique_ptr<Rovudi> mRovudi;
    std::vector<FormulationEntry> mFormulation;
    std::unique_ptr<Source> mSource;
};

}  // namespace mv
