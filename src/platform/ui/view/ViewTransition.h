#pragma once
// What the two forms of view transitions share with the animation blocks.
#include "platform/graphics/Animation.h"
#include "platform/ui/view/View.h"

#include <functional>
#include <memory>

namespace mv {

// The easing of a block's curve option.
std::shared_ptr<const CAMediaTimingFunction> timingFunctionForOptions(unsigned options);

// Takes the view's picture now; the call returned, made at the block's commit with its duration
// and options, flips from that picture to the view's picture then.
std::function<void(double, unsigned)> flipWhenCommitted(UIView& view, bool fromLeft);

}  // namespace mv
