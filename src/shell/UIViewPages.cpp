/*
 * Keeps page indexes outside the views, in one association shared by the whole program; a view
 * without an entry reads as UIViewNoPageIndex.
 */
#include "shell/UIViewPages.h"

#include "platform/ui/view/ViewAssociation.h"

namespace mv {

namespace {

ViewAssociation<unsigned>& pageIndexes() {
    static ViewAssociation<unsigned> indexes;
    return indexes;
}

}  // namespace

unsigned pageIndex(const UIView& view) {
    const unsigned* index = pageIndexes().find(view);
    return index ? *index : UIViewNoPageIndex;
}

void setPageIndex(UIView& view, unsigned index) { pageIndexes().of(view) = index; }

}  // namespace mv
