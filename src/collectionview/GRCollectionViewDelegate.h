#pragma once
// The collection view's data source and delegate. Optional questions answer nothing (std::nullopt)
// unless a client overrides them; optional notices have empty bodies.
#include "platform/foundation/IndexPath.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/scroll/ScrollView.h"

#include <memory>
#include <optional>
#include <string>

namespace mv {

class GRCollectionView;
class GRCollectionViewCell;
class GRCollectionViewLayout;
class GRCollectionReusableView;

class GRCollectionViewDataSource {
public:
    virtual ~GRCollectionViewDataSource() = default;
    virtual int64_t numberOfItemsInSection(GRCollectionView&, int64_t section) = 0;
    // Normally dequeued from the view; nothing leaves the element without a view.
    virtual std::shared_ptr<GRCollectionViewCell> cellForItemAtIndexPath(GRCollectionView&, IndexPath) = 0;
    // Nothing when the data source does not say (one section then).
    virtual std::optional<int64_t> numberOfSectionsInCollectionView(GRCollectionView&) { return std::nullopt; }
    // Whether the data source makes supplementary views at all.
    virtual bool answersViewForSupplementaryElement() const { return false; }
    virtual std::shared_ptr<GRCollectionReusableView> viewForSupplementaryElementOfKind(GRCollectionView&,
                                                                                       const std::string& /*kind*/,
                                                                                       IndexPath) {
        return nullptr;
    }
};

class GRCollectionViewDelegate : public UIScrollViewDelegate {
public:
    virtual std::optional<bool> shouldHighlightItemAtIndexPath(GRCollectionView&, IndexPath) { return std::nullopt; }
    virtual void didHighlightItemAtIndexPath(GRCollectionView&, IndexPath) {}
    virtual void didUnhighlightItemAtIndexPath(GRCollectionView&, IndexPath) {}
    virtual std::optional<bool> shouldSelectItemAtIndexPath(GRCollectionView&, IndexPath) { return std::nullopt; }
    virtual std::optional<bool> shouldDeselectItemAtIndexPath(GRCollectionView&, IndexPath) { return std::nullopt; }
    virtual void didSelectItemAtIndexPath(GRCollectionView&, IndexPath) {}
    virtual void didDeselectItemAtIndexPath(GRCollectionView&, IndexPath) {}
    virtual void didEndDisplayingCell(GRCollectionView&, GRCollectionViewCell&, IndexPath) {}
    virtual void didEndDisplayingSupplementaryView(GRCollectionView&, GRCollectionReusableView&,
                                                   const std::string& /*kind*/, IndexPath) {}
};

// The flow layout's optional questions; nothing means the delegate does not answer it.
class GRCollectionViewDelegateFlowLayout : public GRCollectionViewDelegate {
public:
    virtual bool answersSizeForItem() const { return false; }
    virtual CGSize sizeForItemAtIndexPath(GRCollectionView&, GRCollectionViewLayout&, IndexPath) { return CGSizeZero; }
    virtual std::optional<UIEdgeInsets> insetForSectionAtIndex(GRCollectionView&, GRCollectionViewLayout&, int64_t) {
        return std::nullopt;
    }
    virtual std::optional<float> minimumLineSpacingForSectionAtIndex(GRCollectionView&, GRCollectionViewLayout&, int64_t) {
        return std::nullopt;
    }
    virtual std::optional<float> minimumInteritemSpacingForSectionAtIndex(GRCollectionView&, GRCollectionViewLayout&,
                                                                          int64_t) {
        return std::nullopt;
    }
    virtual std::optional<CGSize> referenceSizeForHeaderInSection(GRCollectionView&, GRCollectionViewLayout&, int64_t) {
        return std::nullopt;
    }
    virtual std::optional<CGSize> referenceSizeForFooterInSection(GRCollectionView&, GRCollectionViewLayout&, int64_t) {
        return std::nullopt;
    }
};

}  // namespace mv
