#pragma once
// What the collection view makes its views from: a class is a maker of views at a frame under a
// class name; a nib, standing in for an interface file, a builder of top-level objects.
#include "collectionview/GRCollectionReusableView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mv {

class GRCollectionView;

struct GRViewClass {
    std::string name;
    std::function<std::shared_ptr<GRCollectionReusableView>(CGRect frame)> make;

    template <class T>
    static GRViewClass of(std::string name) {
        return {std::move(name), [](CGRect frame) { return std::make_shared<T>(frame); }};
    }
    // The library's classes under their own names and the platform's names
    // ("UICollectionViewCell", "UICollectionReusableView"); nothing for other names.
    static std::optional<GRViewClass> named(const std::string& name);
};

class GRNib {
public:
    using Builder = std::function<std::vector<std::shared_ptr<UIView>>(GRCollectionView* owner)>;
    GRNib() = default;
    explicit GRNib(Builder builder) : builder_(std::move(builder)) {}
    // The top-level objects, made anew each time.
    std::vector<std::shared_ptr<UIView>> instantiateWithOwner(GRCollectionView* owner) const {
        return builder_ ? builder_(owner) : std::vector<std::shared_ptr<UIView>>{};
    }

private:
    Builder builder_;
};

}  // namespace mv
