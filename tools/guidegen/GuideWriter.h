#pragma once
// Writes guide database files in the schema the guide reader expects. Only the project's tools
// and tests write guide files; the application only reads them.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mv {
class SLDatabase;
}

namespace mv::guidegen {

struct GuideColour {
    int bookOrder = 0;  // 1-based place in the guide
    std::string number, name, company, pageLabel, html;
    std::array<double, 3> lab{}, lch{}, rgb{};  // sRGB on 0..255
    std::optional<std::array<double, 4>> cmyk;  // reference C, M, Y, K in percent
    std::vector<double> reflectance;
};

struct Guide {
    int id = 1;
    std::string name, uniqueName;
    int colorsPerPage = 7;
    int64_t creationDate = 0;
    int version = 1;
    int nmStart = 0, nmEnd = 0, nmStep = 0;
    // Places no colour holds are spacers.
    std::vector<GuideColour> colours;
    std::vector<uint8_t> verticalCover, horizontalCover;  // PDF documents
};

// Makes a new database file with `fill` inside one transaction; it replaces `path` only once
// complete, and nothing is left behind when `fill` or the writing fails.
bool writeDatabaseFile(const std::string& path, const std::function<bool(SLDatabase&)>& fill, std::string& error);

// Writes the whole guide to a new file that replaces `path` only once it is complete.
bool writeGuideFile(const std::string& path, const Guide& guide, std::string& error);

}  // namespace mv::guidegen
