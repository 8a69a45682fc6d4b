#pragma once
// A closed rounded rectangle as the current path of a context.
#include "platform/graphics/Context.h"

namespace mv {

// Begins a new path: every coordinate truncated toward zero, corners arcs of radius r, starting
// at (x, y + r) and going clockwise on screen.
void ContextAddRoundedRectPath(CGContext& context, float x, float y, float width, float height, int r);

}  // namespace mv
