#pragma once
// The swatch-exchange library's reference-counted colour: a colour model, a name and the model's
// components.

#include <cstdint>
#include <vector>

#include "colormodel/exports/ACString.h"

namespace mv {

// Colour model indexes; 3 to 6 and those above 9 make no colour.
enum ACColorModel : int {
    kACColorModelRGB = 0,
    kACColorModelRGB2 = 1,
    kACColorModelCMYK = 2,
    kACColorModelLAB = 7,  // components L*/100, (a* + 128)/255, (b* + 128)/255
    kACColorModelGray = 8,
    kACColorModelRGBA = 9,  // four components, written as "RGB "
};

struct ACColor {
    int32_t refCount = 1;
    int model = 0;
    ACString* name = nullptr;
    std::vector<double> components;
};

// The 4-byte model name written to the file, or null for a model index that makes no colour.
const char* ACColorModelName(int model);

// A colour with the model's component count, all 0.0, named "Untitled Color"; null for a refused
// model index.
ACColor* ACColorCreate(int model);
void ACColorRetain(ACColor* color);
void ACColorRelease(ACColor* color);
// Copies n doubles when n is the colour's component count; otherwise nothing changes.
void ACColorSetComponents(ACColor* color, const double* components, size_t n);
void ACColorGetComponents(const ACColor* color, double* out);
int ACColorGetModel(const ACColor* color);
size_t ACColorGetComponentCount(const ACColor* color);
// Keeps a copy of `name`; the caller keeps its own.
void ACColorSetName(ACColor* color, const ACString* name);
ACString* ACColorCopyName(const ACColor* color);

}  // namespace mv
