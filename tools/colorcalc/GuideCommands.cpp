/*
 * Looks up colour guides in the shared library and prints what it finds as plain lines on standard
 * output. runGuideCommand picks the handler by name and checks the exact argument count first, so
 * the handlers index argv without testing argc themselves. Bad arguments and unreadable pictures
 * give status 2 through fail, a search without a match gives 1, and -1 leaves the command line to
 * the caller's next dispatcher.
 */
#include "GuideCommands.h"

#include "colormodel/CLColor.h"
#include "colormodel/CLLibrary.h"
#include "colormodel/ImageColorExtraction.h"

#include <QImage>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

using mv::CLLibrary;

// The format must hold exactly one %s, because argument is the only value handed on. Returning 2
// lets a caller report and leave in a single statement.
int fail(const char* format, const char* argument) {
    std::fprintf(stderr, format, argument);
    std::fputc('\n', stderr);
    return 2;
}

bool parseReal(const char* text, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    // The whole text has to be one finite number: "12x" stops at the x and an empty text leaves
    // end at the start, so both are refused. errno is cleared beforehand because strtod sets it on
    // overflow but does not reset it.
    return end != text && *end == '\0' && errno != ERANGE && std::isfinite(value);
}

bool parseCount(const char* text, unsigned& value) {
    char* end = nullptr;
    errno = 0;
    const unsigned long parsed = std::strtoul(text, &end, 10);
    // strtoul would accept "-5" and wrap it to a huge value, hence the look at the first
    // character. The cap of 1000000 also keeps the cast to unsigned lossless; 0 passes.
    if (end == text || *end != '\0' || errno == ERANGE || text[0] == '-' || parsed > 1000000) return false;
    value = static_cast<unsigned>(parsed);
    return true;
}

int listGuides() {
    for (const auto& guide : CLLibrary::veltoraFandecks())
        std::printf("%s\t%s\t%u\t%u\n", guide->identifier().c_str(), guide->name().c_str(), guide->numberOfColors(),
                    guide->numberOfPages());
    return 0;
}

int nearest(char** argv) {
    const auto guide = CLLibrary::veltoraFandeckWithIdentifier(argv[2]);
    if (!guide) return fail("colorcalc: unknown guide %s", argv[2]);
    double values[3];
    for (int i = 0; i < 3; ++i)
        if (!parseReal(argv[3 + i], values[i])) return fail("colorcalc: not a number: %s", argv[3 + i]);
    const mv::LabTriple lab{values[0], values[1], values[2]};
    const auto color = guide->bestMatchingColorForLab(&lab);
    // The arguments were valid here, so an empty result gets status 1 and not the 2 of fail.
    if (!color) {
        std::fprintf(stderr, "colorcalc: no guide colour in the colour's family\n");
        return 1;
    }
    std::printf("%d\t%s\t%.6f\n", color->veltoraDatabaseIdentifier, color->veltoraNumber.c_str(),
                mv::CalculateDeltaE(&lab, color->veltoraLabD502()));
    return 0;
}

// As the photo screen does: the picture reduced to a longer side of 100 points and drawn into an
// ARGB bitmap.
int extract(char** argv) {
    const auto guide = CLLibrary::veltoraFandeckWithIdentifier(argv[2]);
    if (!guide) return fail("colorcalc: unknown guide %s", argv[2]);
    unsigned count = 0;
    if (!parseCount(argv[4], count)) return fail("colorcalc: not a count: %s", argv[4]);
    QImage picture;
    if (!picture.load(QString::fromLocal8Bit(argv[3]))) return fail("colorcalc: cannot read the image %s", argv[3]);
    const auto image = mv::UIImage::imageWithCGImage(mv::CGImage::create(picture, mv::CGColorSpace::deviceRGB()));
    if (!image) return fail("colorcalc: cannot read the image %s", argv[3]);
    mv::extractVeltoraColorsFromLibrary(*image, guide, count, [](const mv::CLColorList& colors) {
        for (const auto& color : colors) std::printf("%d\n", color->veltoraDatabaseIdentifier);
    });
    return 0;
}

}  // namespace

int runGuideCommand(int argc, char** argv) {
    if (argc < 2) return -1;
    const std::string_view name = argv[1];
    if (name == "guides") return argc == 2 ? listGuides() : fail("usage: colorcalc %s", "guides");
    if (name == "nearest") return argc == 6 ? nearest(argv) : fail("usage: colorcalc %s FDID L a b", "nearest");
    if (name == "extract") return argc == 5 ? extract(argv) : fail("usage: colorcalc %s FDID IMAGE N", "extract");
    return -1;
}
