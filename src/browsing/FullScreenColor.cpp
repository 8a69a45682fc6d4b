#include "browsing/FullScreenColor.h"

namespace mv {

// The full-screen pages need the recycling pager, which is still to come; until then a chip or
// button that asks for them opens nothing.
void showColorFullScreen(const CLColorRef&, UIView&) {}

}  // namespace mv
