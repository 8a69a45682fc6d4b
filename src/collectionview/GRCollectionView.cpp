#include "collectionview/GRCollectionView.h"

#include "collectionview/GRCollectionViewData.h"
#include "collectionview/GRCollectionViewLayout.h"

namespace mv {

GRCollectionView::GRCollectionView(CGRect frame, std::shared_ptr<GRCollectionViewLayout> layout)
    : UIView(frame), layout_(std::move(layout)) {
    if (layout_) layout_->setCollectionView(this);
    data_ = std::make_shared<GRCollectionViewData>(this, layout_.get());
}

GRCollectionView::~GRCollectionView() {
    if (layout_ && layout_->collectionView() == this) layout_->setCollectionView(nullptr);
}

int64_t GRCollectionView::numberOfSections() { return data_->numberOfSections(); }
int64_t GRCollectionView::numberOfItemsInSection(int64_t section) { return data_->numberOfItemsInSection(section); }

}  // namespace mv
