/*
 * Makes and changes colours whose component list is sized once from the model table and keeps that
 * size afterwards. A new colour has one reference, which belongs to its creator. The colour owns
 * its name string, and both go when the last reference is released. The count is a plain integer,
 * so sharing a colour between threads needs outside locking.
 */
#include "colormodel/exports/ACColor.h"

#include <algorithm>

namespace mv {

namespace {

struct ModelEntry {
    size_t components;
    const char* name;
};

// Indexed by model; a null name refuses the index.
constexpr ModelEntry kModels[] = {
    {3, "RGB "}, {3, "RGB "}, {4, "CMYK"}, {0, nullptr}, {0, nullptr},
    {0, nullptr}, {0, nullptr}, {3, "LAB "}, {1, "Gray"}, {4, "RGB "},
};

// The range is checked before the table is read. Index 3 lies inside the table but has a null
// name, so it is refused just as 10 is.
const ModelEntry* modelEntry(int model) {
    if (model < 0 || model >= int(std::size(kModels)) || kModels[model].name == nullptr) return nullptr;
    return &kModels[model];
}

}  // namespace

const char* ACColorModelName(int model) {
    const ModelEntry* entry = modelEntry(model);
    return entry ? entry->name : nullptr;
}

ACColor* ACColorCreate(int model) {
    const ModelEntry* entry = modelEntry(model);
    if (entry == nullptr) return nullptr;
    return new ACColor{1, model, ACStringCreateWithCString("Untitled Color", kACStringEncodingUTF8),
                       std::vector<double>(entry->components, 0.0)};
}

void ACColorRetain(ACColor* color) {
    if (color != nullptr) ++color->refCount;
}

void ACColorRelease(ACColor* color) {
    if (color == nullptr || --color->refCount > 0) return;
    if (color->name != nullptr) ACStringRelease(color->name);
    delete color;
}

void ACColorSetComponents(ACColor* color, const double* components, size_t n) {
    if (color == nullptr || n != color->components.size()) return;
    std::copy(components, components + n, color->components.begin());
}

// No size is passed, so `out` needs room for the whole component count, such as 4 doubles for
// CMYK.
void ACColorGetComponents(const ACColor* color, double* out) {
    std::copy(color->components.begin(), color->components.end(), out);
}

int ACColorGetModel(const ACColor* color) { return color->model; }

size_t ACColorGetComponentCount(const ACColor* color) { return color->components.size(); }

void ACColorSetName(ACColor* color, const ACString* name) {
    // Copying before the release lets a caller pass the colour's own current name.
    ACString* copy = ACStringCreateCopy(name);
    if (color->name != nullptr) ACStringRelease(color->name);
    color->name = copy;
}

ACString* ACColorCopyName(const ACColor* color) { return ACStringCreateCopy(color->name); }

}  // namespace mv
