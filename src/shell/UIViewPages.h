#pragma once
// Any view can carry the index of the page it shows, so that a pager knows which page a view is.
#include "platform/ui/view/View.h"

namespace mv {

// No page: the index of a view never given one, and a pager's empty selection.
inline constexpr unsigned UIViewNoPageIndex = 0x7FFFFFFF;

unsigned pageIndex(const UIView& view);
void setPageIndex(UIView& view, unsigned index);

}  // namespace mv
