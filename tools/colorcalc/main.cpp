// colorcalc: checks the colour-science engine from outside through its plain functions.
//
//   colorcalc FUNCTION NUMBERS...
//
// prints the function's outputs on one line, separated by single spaces. Wrong function names,
// counts of numbers or numbers that do not parse give the usage on standard error and status 2;
// a conversion that reports failure gives status 1.
#include "ExportCommand.h"
#include "GuideCommands.h"
#include "ProfileCommand.h"
#include "engine/api/ColorEngine.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

using Numbers = std::vector<double>;

// The first value goes out without a leading space and later ones with it, so the line has no
// trailing blank to trip a comparison.
void printValues(const double* values, int count) {
    for (int i = 0; i < count; ++i) std::printf(i ? " %.9f" : "%.9f", values[i]);
    std::printf("\n");
}

// Reads three numbers from position i without a range check; the count in the function table must
// cover them. CalculateDeltaE, for instance, reads at 0 and 3 and so declares 6 inputs.
mv::LabTriple labAt(const Numbers& n, std::size_t i) {
    return {n[i], n[i + 1], n[i + 2]};
}

// Turns the engine's success flag into an exit status. values has to address three doubles in
// output order; callers pass the first member of a triple, so the order of the triple's members
// decides what is printed.
int convertedOrFailed(int ok, const double* values) {
    if (!ok) return 1;
    printValues(values, 3);
    return 0;
}

// The harmony is a template argument and not a parameter, so each instantiation is a plain
// function that fits the run pointer of the table.
template <void (*Harmony)(const mv::LabTriple*, mv::LabTriple*, mv::LabTriple*)>
int twoColourHarmony(const Numbers& n) {
    const mv::LabTriple in = labAt(n, 0);
    mv::HarmonyResult out{};
    Harmony(&in, &out.first, &out.second);
    const double values[6] = {out.first.L, out.first.a, out.first.b, out.second.L, out.second.a, out.second.b};
    printValues(values, 6);
    return 0;
}

// One callable entry. main compares the count of arguments with inputs before it calls run, so run
// may index that many numbers freely. run answers 0 for success, 1 for a refused conversion and 2
// for an input it cannot accept, which main turns into the usage text.
struct Function {
    const char* name;
    std::size_t inputs;
    const char* what;
    int (*run)(const Numbers&);
};

// Adding a row is enough to make a function callable and listed in the usage, since both loops
// walk this table. The lambdas must stay free of captures, or they no longer convert to the run
// pointer.
const Function kFunctions[] = {
    {"ConvertSpectralToLab", 36, "36 reflectance factors, 380..730 nm", [](const Numbers& n) {
         mv::ReflectanceCurve36 curve;
         for (int i = 0; i < 36; ++i) curve.values[i] = n[static_cast<std::size_t>(i)];
         mv::LabTriple lab;
         return convertedOrFailed(mv::ConvertSpectralToLab(&curve, &lab), &lab.L);
     }},
    {"ConvertRGBToLab", 3, "R G B (0..255)", [](const Numbers& n) {
         const mv::RGBTriple rgb{n[0], n[1], n[2]};
         mv::LabTriple lab;
         return convertedOrFailed(mv::ConvertRGBToLab(&rgb, &lab), &lab.L);
     }},
    {"ConvertLChToLab", 3, "L* C* h", [](const Numbers& n) {
         const mv::LChTriple lch{n[0], n[1], n[2]};
         mv::LabTriple lab;
         return convertedOrFailed(mv::ConvertLChToLab(&lch, &lab), &lab.L);
     }},
    {"ConvertLabToLCh", 3, "L* a* b*", [](const Numbers& n) {
         const mv::LabTriple lab = labAt(n, 0);
         mv::LChTriple lch;
         return convertedOrFailed(mv::ConvertLabToLCh(&lab, &lch), &lch.L);
     }},
    {"CalculateDeltaE", 6, "L* a* b* L* a* b*", [](const Numbers& n) {
         const mv::LabTriple a = labAt(n, 0), b = labAt(n, 3);
         const double difference = mv::CalculateDeltaE(&a, &b);
         printValues(&difference, 1);
         return 0;
     }},
    {"FindNearestCentroid", 3, "L* a* b*", [](const Numbers& n) {
         const mv::LabTriple lab = labAt(n, 0);
         std::printf("%d\n", mv::FindNearestCentroid(&lab));
         return 0;
     }},
    {"GetCentroidGroup", 1, "a centroid number", [](const Numbers& n) {
         // The range is tested before the cast because converting an out-of-range double to int is
         // undefined. The test is written as a negation so that NaN, which parseNumber lets
         // through, fails it too; 3.5 is refused by the floor comparison.
         if (!(n[0] >= -2147483648.0 && n[0] <= 2147483647.0) || n[0] != std::floor(n[0])) return 2;
         std::printf("%d\n", mv::GetCentroidGroup(static_cast<int>(n[0])));
         return 0;
     }},
    {"CalculateMonochromaticHarmony", 3, "L* a* b*", twoColourHarmony<mv::CalculateMonochromaticHarmony>},
    {"CalculateNearNeighborHarmony", 3, "L* a* b*", twoColourHarmony<mv::CalculateNearNeighborHarmony>},
    {"CalculateFarNeighborHarmony", 3, "L* a* b*", twoColourHarmony<mv::CalculateFarNeighborHarmony>},
    {"CalculateTriadicHarmony", 3, "L* a* b*", twoColourHarmony<mv::CalculateTriadicHarmony>},
    {"CalculateComplementHarmony", 3, "L* a* b*", [](const Numbers& n) {
         const mv::LabTriple in = labAt(n, 0);
         mv::LabTriple out{};
         mv::CalculateComplementHarmony(&in, &out);
         printValues(&out.L, 3);
         return 0;
     }},
};

int usage() {
    std::fprintf(stderr, "usage: colorcalc FUNCTION NUMBERS...\n\nFUNCTION and its NUMBERS:\n");
    for (const Function& f : kFunctions) std::fprintf(stderr, "  %-30s %s\n", f.name, f.what);
    std::fprintf(stderr, "\nor over the guides: colorcalc guides | nearest FDID L a b | extract FDID IMAGE N\n"
                         "or over an ICC profile: colorcalc profile FILE\n");
    return 2;
}

// Requires the whole text to be consumed, but unlike the parser of the guide commands it lets
// "inf" and "nan" through, so a function that cannot take them has to check for itself.
bool parseNumber(const char* text, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && errno != ERANGE;
}

}  // namespace

int main(int argc, char** argv) {
    // Each dispatcher answers -1 for a name it does not own, and the first other answer ends the
    // program. They run before the argument count is tested here, so a dispatcher has to cope with
    // an empty command line itself.
    if (const int status = runGuideCommand(argc, argv); status >= 0) return status;
    if (const int status = runExportCommand(argc, argv); status >= 0) return status;
    if (const int status = runProfileCommand(argc, argv); status >= 0) return status;
    if (argc < 2) return usage();
    const std::string_view name = argv[1];
    for (const Function& f : kFunctions) {
        if (name != f.name) continue;
        // argc is at least 2 at this point, so the subtraction cannot go negative before the cast.
        // CalculateDeltaE with its 6 numbers arrives with argc 8.
        if (static_cast<std::size_t>(argc - 2) != f.inputs) return usage();
        Numbers numbers(f.inputs);
        for (std::size_t i = 0; i < f.inputs; ++i) {
            if (!parseNumber(argv[i + 2], numbers[i])) return usage();
        }
        const int status = f.run(numbers);
        return status == 2 ? usage() : status;
    }
    return usage();
}
