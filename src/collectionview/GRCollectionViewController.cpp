/*
 * Ties a controller to one grid, which is the root view itself, one set beforehand, or one made
 * here with the stored layout. loadView settles which and fills in the delegate and data source.
 * viewWillAppear depends on that result, so it requests the view before it touches the grid.
 */
#include "collectionview/GRCollectionViewController.h"

#include "collectionview/GRCollectionViewFlowLayout.h"
#include "platform/foundation/Exception.h"

namespace mv {

GRCollectionViewController::GRCollectionViewController(std::shared_ptr<GRCollectionViewLayout> layout)
    : layout_(std::move(layout)) {}

GRCollectionViewController::GRCollectionViewController(ViewBuilder nibView)
    : layout_(std::make_shared<GRCollectionViewFlowLayout>()), nibView_(std::move(nibView)) {}

void GRCollectionViewController::loadView() {
    if (nibView_) setView(nibView_());
    else UIViewController::loadView();
    const auto& root = view();
    if (auto grid = std::dynamic_pointer_cast<GRCollectionView>(root)) collectionView_ = grid;
    // shared_from_this needs a shared_ptr that already owns the controller, so the view can't be
    // loaded from a constructor.
    auto self = std::dynamic_pointer_cast<GRCollectionViewController>(shared_from_this());
    if (collectionView_) {
        // Only empty links are filled, so a delegate or data source that the builder attached
        // stays in place.
        if (!collectionView_->collectionDelegate()) collectionView_->setDelegate(self);
        if (!collectionView_->dataSource()) collectionView_->setDataSource(self);
        // A grid that is itself the root must not be added to itself.
        if (collectionView_ != root) root->addSubview(collectionView_);
        return;
    }
    collectionView_ = std::make_shared<GRCollectionView>(root->bounds(), layout_);
    collectionView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(collectionView_);
    collectionView_->setDelegate(self);
    collectionView_->setDataSource(self);
}

void GRCollectionViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    view();  // the grid is made with the view
    if (appearsFirstTime_) {
        collectionView_->reloadData();
        appearsFirstTime_ = false;
    }
    if (clearsSelection_)
        for (const auto& path : collectionView_->indexPathsForSelectedItems())
            collectionView_->deselectItemAtIndexPath(path, animated);
}

std::shared_ptr<GRCollectionViewCell> GRCollectionViewController::cellForItemAtIndexPath(GRCollectionView&, IndexPath) {
    // The inherited item count is 0, so a subclass that reports items has to override this as
    // well.
    throw Exception(kInvalidArgumentException,
                    "-[GRCollectionViewController collectionView:cellForItemAtIndexPath:]: unrecognized selector sent to instance");
}

}  // namespace mv
