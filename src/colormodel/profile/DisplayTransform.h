#pragma once
// The one road from Lab to the screen, shared by the guides' display colours and every colour's
// screen representation: the default Lab profile to the calibrated display profile, ICC-absolute
// colorimetric, with the display's video-card table applied to what comes out.
#include "colormodel/profile/CLTransform.h"

#include <memory>

namespace mv {

class DisplayTransform {
public:
    // The shared transform to `display`, made on first use and again whenever `display` is not
    // the profile it was made for, so a change that slips in between reading the profile and
    // asking for the transform cannot leave a stale one in use. None without a display profile
    // or when the chain cannot be built. Safe from any thread.
    static std::shared_ptr<CLTransform> forDisplayProfile(const std::shared_ptr<CLProfile>& display);
    // Forgets the shared transform. The profile class calls it on every change of the calibrated
    // display profile, before the change is announced.
    static void invalidate();
};

}  // namespace mv
