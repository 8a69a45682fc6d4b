#pragma once
// The insert container enclosing a controller: found from the controller's view up through its
// superviews, else up through its parent controllers. Null when the view is not loaded or lies in
// no insert container.
#include "platform/ui/controllers/ViewController.h"
#include "shell/MVInsertController.h"

#include <memory>

namespace mv {

std::shared_ptr<MVInsertController> insertNavigationController(const UIViewController& controller);

}  // namespace mv
