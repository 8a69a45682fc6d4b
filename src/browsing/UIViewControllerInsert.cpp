#include "browsing/UIViewControllerInsert.h"

namespace mv {

std::shared_ptr<MVInsertController> insertNavigationController(const UIViewController& controller) {
    if (controller.isViewLoaded())
        for (UIView* v = const_cast<UIViewController&>(controller).view().get(); v; v = v->superview())
            if (auto root = dynamic_cast<MVInsertControllerView*>(v)) return root->insertController();
    // A child's view is put in its place after it hears that it will appear, and a screen asks while
    // its view loads; its container is a parent already.
    for (UIViewController* parent = controller.parentViewController(); parent; parent = parent->parentViewController())
        if (auto* container = dynamic_cast<MVInsertController*>(parent))
            return std::static_pointer_cast<MVInsertController>(container->sharedFromThis());
    return nullptr;
}

}  // namespace mv
