#include "collectionview/GRNib.h"

namespace mv {

std::optional<GRViewClass> GRViewClass::named(const std::string& name) {
    // Looked up by the platform's names, the grid's views are the library's.
    if (name == "GRCollectionViewCell" || name == "UICollectionViewCell")
        return GRViewClass::of<GRCollectionViewCell>("GRCollectionViewCell");
    if (name == "GRCollectionReusableView" || name == "UICollectionReusableView")
        return GRViewClass::of<GRCollectionReusableView>("GRCollectionReusableView");
    return std::nullopt;
}

}  // namespace mv
