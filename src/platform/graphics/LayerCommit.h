#pragma once
// Whether a change to a layer tree waits for the run loop's next pass (the layout pass and the
// tree-changed handler, CALayer::setTreeChangedHandler): the screen is behind it until then.
namespace mv {

bool layerCommitPending();

}  // namespace mv
