/*
 * Chains pixel reduction, the guide library's colour extraction and the caller's callback, passing
 * the result along in one local list.
 */
#include "colormodel/ImageColorExtraction.h"

#include "platform/graphics/ImageExtraction.h"

namespace mv {

void extractVeltoraColorsFromLibrary(const UIImage& image, const std::shared_ptr<CLLibrary>& library, unsigned count,
                                     const std::function<void(const CLColorList&)>& completion) {
    CLColorList colors;
    if (library)
        readReducedARGBPixels(image, 100, [&](const uint8_t* data, unsigned width, unsigned height) {
            colors = library->extractColorsFromARGBData(data, width, height, count);
        });
    // Stands outside the null check, so a null library also reports, with an empty list.
    completion(colors);
}

}  // namespace mv
