#pragma once
// A place on the earth, in degrees: what a location fix gives and what a palette keeps.

namespace mv {

struct CLLocationCoordinate2D {
    double latitude = 0;
    double longitude = 0;
};

}  // namespace mv
