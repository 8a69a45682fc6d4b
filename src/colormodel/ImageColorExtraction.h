#pragma once
// The one call that joins a photo to a guide's colour extraction.
#include "colormodel/CLLibrary.h"
#include "platform/graphics/Image.h"

#include <functional>

namespace mv {

// The photo's dominant guide colours, at most `count`: the photo reduced to at most 100 pixels on
// its longer side, drawn into an ARGB bitmap and read by the guide. `completion` is called once,
// on the calling thread, before the call returns; with an empty list when the bitmap cannot be
// made. Touches no shared state, so it may run on any thread.
void extractVeltoraColorsFromLibrary(const UIImage& image, const std::shared_ptr<CLLibrary>& library, unsigned count,
                                     const std::function<void(const CLColorList&)>& completion);

}  // namespace mv
