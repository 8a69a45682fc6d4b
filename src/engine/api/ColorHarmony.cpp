/*
 * Takes a Lab colour to LCh, has a harmony function derive one or two related colours, and
 * converts each back to Lab. Both directions use the engine's public conversions, so a failure is
 * printed there and leaves the out-record as it was.
 */
#include "engine/api/ColorEngine.h"
#include "engine/harmony/Harmony.h"

namespace mv {

namespace {

// Writes one harmony colour back as Lab; a null out-pointer is reported by the conversion.
void writeBack(const double* lch, LabTriple* out) {
    const LChTriple colour{lch[0], lch[1], lch[2]};
    ConvertLChToLab(&colour, out);
}

// The harmony is a template argument, so the four two-colour functions share this body.
template <void (*Harmony)(const double*, double*, double*)>
void twoColours(const LabTriple* in, LabTriple* first, LabTriple* second) {
    LChTriple lch;
    // A null input fails here, before either result is touched.
    if (!ConvertLabToLCh(in, &lch)) return;
    const double colour[3] = {lch.L, lch.C, lch.h};
    double a[3], b[3];
    Harmony(colour, a, b);
    // Both results are computed before the first write, so first or second may be the input record
    // itself. A null first does not stop second from being written.
    writeBack(a, first);
    writeBack(b, second);
}

}  // namespace

void CalculateMonochromaticHarmony(const LabTriple* in, LabTriple* first, LabTriple* second) {
    twoColours<engine::MonochromaticHarmony>(in, first, second);
}

void CalculateNearNeighborHarmony(const LabTriple* in, LabTriple* first, LabTriple* second) {
    twoColours<engine::NearNeighborHarmony>(in, first, second);
}

void CalculateFarNeighborHarmony(const LabTriple* in, LabTriple* first, LabTriple* second) {
    twoColours<engine::FarNeighborHarmony>(in, first, second);
}

void CalculateTriadicHarmony(const LabTriple* in, LabTriple* first, LabTriple* second) {
    twoColours<engine::TriadicHarmony>(in, first, second);
}

void CalculateComplementHarmony(const LabTriple* in, LabTriple* out) {
    LChTriple lch;
    if (!ConvertLabToLCh(in, &lch)) return;
    const double colour[3] = {lch.L, lch.C, lch.h};
    double complement[3];
    engine::ComplementHarmony(colour, complement);
    writeBack(complement, out);
}

}  // namespace mv
