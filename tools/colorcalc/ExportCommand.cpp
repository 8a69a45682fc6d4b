/*
 * Checks the arguments of the export subcommand, builds the palette in memory and writes it out as
 * the last step. Each reference goes through resolve, which uses parseIdentifier for its number;
 * exported then picks the encoder for the format. The first failure ends the run, so a bad
 * reference leaves OUT untouched. The status is 1 when encoding fails and 2 for refused arguments
 * or a failed write.
 */
#include "ExportCommand.h"

#include "colormodel/CLLibrary.h"
#include "colormodel/exports/PaletteExports.h"
#include "platform/foundation/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

int refuse(const std::string& message) {
    std::fprintf(stderr, "colorcalc: %s\n", message.c_str());
    return 2;
}

std::optional<int> parseIdentifier(std::string_view text) {
    // strtol needs a terminated string, which a string_view does not promise.
    const std::string digits(text);
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success.
    errno = 0;
    const long value = std::strtol(digits.c_str(), &end, 10);
    // The whole text must be a number from 1 to the largest int: "12x" stops at the x and is
    // refused, as is "0". Empty text needs its own test because end then points at the terminator.
    if (digits.empty() || *end != '\0' || errno == ERANGE || value < 1 || value > 0x7FFFFFFF) return std::nullopt;
    return int(value);
}

// The guide colour of a reference "FDID:DBID"; the message says why there is none.
mv::CLColorRef resolve(std::string_view reference, std::string& message) {
    // The last colon splits the reference, so "a:b:12" means colour 12 in guide "a:b".
    const size_t colon = reference.rfind(':');
    if (colon == std::string_view::npos) {
        message = "not a guide colour reference FDID:DBID: " + std::string(reference);
        return nullptr;
    }
    const auto guide = mv::CLLibrary::veltoraFandeckWithIdentifier(reference.substr(0, colon));
    if (!guide) {
        message = "unknown guide " + std::string(reference.substr(0, colon));
        return nullptr;
    }
    const auto dbid = parseIdentifier(reference.substr(colon + 1));
    auto color = dbid ? guide->colorWithDatabaseIdentifier(*dbid) : nullptr;
    // An unreadable number, an unknown one and a spacer all get the same message.
    if (!color || color->veltoraIsSpacer) {
        message = "no colour " + std::string(reference.substr(colon + 1)) + " in the guide " + guide->identifier();
        return nullptr;
    }
    return color;
}

std::optional<mv::Data> exported(std::string_view format, const std::string& name, const mv::PaletteColors& colors) {
    if (format == "ase") return mv::paletteDataInAdobeSwatchExchangeFormat(colors);
    if (format == "cgats") return mv::paletteDataInQuarkFormat(name, mv::Uuid::generate().string(), colors);
    if (format == "txt") return mv::paletteDataInCorelFormat(colors);
    // Anything else is taken as xml, so a new format needs a branch here as well as a place in the
    // check in runExportCommand.
    return mv::paletteDataInVeltoraRadezazUdavorFormat(name, colors);
}

}  // namespace

int runExportCommand(int argc, char** argv) {
    if (argc < 2 || std::string_view(argv[1]) != "export") return -1;
    if (argc < 5) return refuse("usage: colorcalc export FORMAT OUT NAME FDID:DBID...");
    const std::string_view format = argv[2];
    if (format != "ase" && format != "cgats" && format != "txt" && format != "xml")
        return refuse("unknown format " + std::string(format) + " (ase, cgats, txt or xml)");
    mv::PaletteColors colors;
    for (int i = 5; i < argc; ++i) {
        std::string message;
        auto color = resolve(argv[i], message);
        if (!color) return refuse(message);
        colors.push_back(std::move(color));
    }
    const auto data = exported(format, argv[4], colors);
    if (!data) {
        std::fprintf(stderr, "colorcalc: the swatch-exchange file could not be made\n");
        return 1;
    }
    mv::Error error;
    if (!mv::writeFileAtomically(argv[3], *data, &error))
        return refuse("cannot write " + std::string(argv[3]) + ": " + error.localizedDescription());
    return 0;
}
