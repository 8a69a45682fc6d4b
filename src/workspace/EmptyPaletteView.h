#pragma once
// What a palette page shows while its palette holds no colour: the five empty slots, outlined
// faintly where chips would stand, and a line saying that colours can be dropped there. Each page
// gets its own, made here.
#include "platform/ui/view/View.h"

#include <memory>

namespace mv {

std::shared_ptr<UIView> makeEmptyPaletteView(CGRect frame);

}  // namespace mv
