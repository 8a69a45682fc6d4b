#pragma once
// A ready-made screen whose content is one collection view: it makes the view with its layout,
// is its delegate and data source, reloads it when it first appears and clears the selection
// whenever it appears. Clients subclass it and answer the data-source calls.
#include "collectionview/GRCollectionView.h"
#include "platform/ui/controllers/ViewController.h"

#include <functional>

namespace mv {

class GRCollectionViewController : public UIViewController,
                                   public GRCollectionViewDelegate,
                                   public GRCollectionViewDataSource {
public:
    // Builds the root view in place of an interface file.
    using ViewBuilder = std::function<std::shared_ptr<UIView>()>;

    explicit GRCollectionViewController(std::shared_ptr<GRCollectionViewLayout> layout);
    // As if decoded from an interface file whose view the builder makes: a flow layout.
    explicit GRCollectionViewController(ViewBuilder nibView);

    void loadView() override;
    void viewWillAppear(bool animated) override;

    int64_t numberOfItemsInSection(GRCollectionView&, int64_t) override { return 0; }
    // Subclasses answer it; this one raises NSInvalidArgumentException.
    std::shared_ptr<GRCollectionViewCell> cellForItemAtIndexPath(GRCollectionView&, IndexPath) override;

    bool clearsSelectionOnViewWillAppear() const { return clearsSelection_; }
    void setClearsSelectionOnViewWillAppear(bool on) { clearsSelection_ = on; }
    const std::shared_ptr<GRCollectionViewLayout>& layout() const { return layout_; }
    void setLayout(std::shared_ptr<GRCollectionViewLayout> layout) { layout_ = std::move(layout); }
    const std::shared_ptr<GRCollectionView>& collectionView() const { return collectionView_; }
    void setCollectionView(std::shared_ptr<GRCollectionView> view) { collectionView_ = std::move(view); }

private:
    std::shared_ptr<GRCollectionViewLayout> layout_;
    std::shared_ptr<GRCollectionView> collectionView_;
    ViewBuilder nibView_;
    bool clearsSelection_ = true;
    bool appearsFirstTime_ = true;
};

}  // namespace mv
