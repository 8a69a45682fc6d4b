#pragma once
// The insert container enclosing a controller: found from the controller's view up through its
// superviews when it is loaded, else up through its parent controllers. Null when neither leads to
// an insert container.
#include "platform/ui/controllers/ViewController.h"
#include "shell/MVInsertController.h"

#include <memory>

namespace mv {

std::shared_ptr<MVInsertController> insertNavigationController(const UIViewController& controller);

}  // namespace mv
