#pragma once
// How the shell's containers show a contained controller's view: over the container's whole
// bounds, following its size.
#include "platform/ui/view/View.h"

#include <memory>
#include <optional>

namespace mv {

// Sized to the container and added on top, or at `index` when given.
inline void fillContainer(UIView& container, const std::shared_ptr<UIView>& view, std::optional<size_t> index = {}) {
    view->setFrame(container.bounds());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    if (index)
        container.insertSubviewAtIndex(view, *index);
    else
        container.addSubview(view);
}

}  // namespace mv
