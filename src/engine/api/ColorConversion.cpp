/*
 * Implements the conversions to and from Lab and the Lab colour difference of the engine's
 * interface. A conversion fetches its translation, built on first use, and passes it with the
 * caller's record to convertRecord, which leaves null checks and the status report to
 * RunColorTranslation. RGB also has a shorter path for 8-bit values; it takes its white from the
 * RGB translation, so using the shortcut builds that translation too.
 */
#include "engine/adaptation/ColorDifference.h"
#include "engine/api/ColorEngine.h"
#include "engine/core/Status.h"
#include "engine/illuminant/Illuminant.h"
#include "engine/space/ColorSpaceStruct.h"
#include "engine/space/SRGB8ToLab.h"
#include "engine/translation/ColorTranslate.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

namespace mv {

namespace {

using engine::cColorTranslate;
using engine::ColorSpaceStruct;

// Built from descriptions made on the stack (the translation keeps clones). Never freed, so that
// a conversion running on another thread at exit still finds it.
cColorTranslate* makeTranslation(ColorSpaceStruct& source, int sourceType, ColorSpaceStruct& destination,
                                 int destinationType) {
    source.SetType(sourceType);
    destination.SetType(destinationType);
    auto* translation = new cColorTranslate;
    translation->SetSource(source);
    translation->SetDestination(destination);
    return translation;
}

cColorTranslate* defaultTranslation(int sourceType, int destinationType) {
    // No illuminant is set on either description, so the white is whatever the descriptions hold
    // by default.
    ColorSpaceStruct source, destination;
    return makeTranslation(source, sourceType, destination, destinationType);
}

// Function-local statics: each translation is built exactly once, and fully, before any caller
// on any thread uses it.
cColorTranslate* spectralTranslation() {
    static cColorTranslate* const translation = [] {
        engine::cIlluminantDescription d50;
        d50.SetD50();
        ColorSpaceStruct source, destination;
        // 380 to 730 in steps of 10 gives (730 - 380) / 10 + 1 = 36 samples, the length of
        // ReflectanceCurve36; the two must change together.
        source.SetSpectralRange(380.0, 730.0, 10.0);
        source.SetIlluminantDescription(d50);
        destination.SetIlluminantDescription(d50);
        return makeTranslation(source, engine::kSpaceSpectral, destination, engine::kSpaceLab);
    }();
    return translation;
}

cColorTranslate* rgbTranslation() {
    static cColorTranslate* const translation = defaultTranslation(engine::kSpaceSRGB, engine::kSpaceLab);
    return translation;
}

// The same chain taken straight for 8-bit inputs, with the Lab white the translation uses.
const engine::cSRGB8ToLab& rgbShortcut() {
    static const engine::cSRGB8ToLab shortcut = [] {
        double white[3];
        // Builds the RGB translation first if nobody has yet. The dependency must stay one-way: if
        // rgbTranslation called back into this function, the static would be re-entered during its
        // own initialization, which is undefined.
        rgbTranslation()->destination()->GetWhite(white);
        return engine::cSRGB8ToLab(white);
    }();
    return shortcut;
}

cColorTranslate* lchTranslation() {
    static cColorTranslate* const translation = defaultTranslation(engine::kSpaceLch, engine::kSpaceLab);
    return translation;
}

cColorTranslate* labTranslation() {
    static cColorTranslate* const translation = defaultTranslation(engine::kSpaceLab, engine::kSpaceLch);
    return translation;
}

// The records are plain doubles: copied into arrays for the translation, and the result copied
// out only on success.
template <class In, class Out>
int convertRecord(cColorTranslate* translation, const In* in, Out* out) {
    // These checks guard the memcpy calls: the input must be a whole number of doubles (36 for a
    // curve, 3 for a colour), and the output exactly the three that result holds.
    static_assert(std::is_trivially_copyable_v<In> && sizeof(In) % sizeof(double) == 0);
    static_assert(std::is_trivially_copyable_v<Out> && sizeof(Out) == 3 * sizeof(double));
    double source[sizeof(In) / sizeof(double)];
    double result[3];
    if (in) std::memcpy(source, in, sizeof(In));
    // With a null input, source stays uninitialized, but nullptr is passed in its place and the
    // call returns 0. The copy below is therefore reached only when out is not null.
    if (!RunColorTranslation(translation, in ? source : nullptr, out ? result : nullptr)) return 0;
    std::memcpy(out, result, sizeof(Out));
    return 1;
}

const engine::cCIE1976ColorDifference kDifference;

}  // namespace

int RunColorTranslation(cColorTranslate* translation, const double* in, double* out) {
    // Any null argument skips Translate and takes the unsupported status, so it is printed like a
    // failed translation.
    const int status = translation && in && out ? translation->Translate(in, out) : engine::kStatusUnsupported;
    if (status == engine::kStatusOK) return 1;
    std::printf("translate status: %d\n", status);
    return 0;
}

int ConvertSpectralToLab(const ReflectanceCurve36* in, LabTriple* out) {
    return convertRecord(spectralTranslation(), in, out);
}

int ConvertRGBToLab(const RGBTriple* in, LabTriple* out) {
    if (in && out) {
        double lab[3];
        // When the shortcut declines the values, or a pointer is null, control falls through to
        // the full translation, which also reports the nulls. The local array keeps the caller's
        // record untouched until the shortcut has succeeded.
        if (rgbShortcut().Convert(in->R, in->G, in->B, lab)) {
            out->L = lab[0];
            out->a = lab[1];
            out->b = lab[2];
            return 1;
        }
    }
    return convertRecord(rgbTranslation(), in, out);
}

void ConvertSRGB8ToLab(const uint8_t* rgb, size_t count, LabTriple* out) {
    // Fetched once, so the static's initialization check is not repeated for each pixel. Pixel i
    // reads bytes 3i to 3i + 2; with a count of 0 neither pointer is read.
    const engine::cSRGB8ToLab& shortcut = rgbShortcut();
    for (size_t i = 0; i < count; ++i, rgb += 3) {
        double lab[3];
        shortcut.ConvertCodes(rgb[0], rgb[1], rgb[2], lab);
        out[i] = {lab[0], lab[1], lab[2]};
    }
}

int ConvertLChToLab(const LChTriple* in, LabTriple* out) {
    return convertRecord(lchTranslation(), in, out);
}

int ConvertLabToLCh(const LabTriple* in, LChTriple* out) {
    return convertRecord(labTranslation(), in, out);
}

double CalculateDeltaE(const LabTriple* a, const LabTriple* b) {
    // A distance is a square root and never negative, so -1.0 cannot be mistaken for a result.
    if (!a || !b) return -1.0;
    const double first[3] = {a->L, a->a, a->b};
    const double second[3] = {b->L, b->a, b->b};
    return kDifference.Difference(first, second);
}

}  // namespace mv
