#include "browsing/UIViewControllerInsert.h"

namespace mv {

std::shared_ptr<MVInsertController> insertNavigationController(const UIViewController& controller) {
    if (!controller.isViewLoaded()) return nullptr;
    for (UIView* v = const_cast<UIViewController&>(controller).view().get(); v; v = v->superview())
        if (auto root = dynamic_cast<MVInsertControllerView*>(v)) return root->insertController();
    return nullptr;
}

}  // namespace mv
