#include "platform/graphics/Path.h"

#include "platform/graphics/Layer.h"

#include <unordered_map>

namespace mv {

CGRect CGPath::boundingBox() const {
    const QRectF r = path_.boundingRect();
    return CGRectMake(float(r.x()), float(r.y()), float(r.width()), float(r.height()));
}

std::shared_ptr<const CGPath> CGPathCreateWithRect(CGRect rect) {
    QPainterPath path;
    path.addRect(QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height));
    return std::make_shared<const CGPath>(std::move(path));
}

namespace {

struct ShadowPathEntry {
    std::weak_ptr<const CALayer> layer;
    std::shared_ptr<const CGPath> path;
};

std::unordered_map<const CALayer*, ShadowPathEntry>& shadowPaths() {
    static std::unordered_map<const CALayer*, ShadowPathEntry> paths;
    return paths;
}

}  // namespace

std::shared_ptr<const CGPath> shadowPath(const CALayer& layer) {
    auto& paths = shadowPaths();
    auto found = paths.find(&layer);
    if (found == paths.end()) return nullptr;
    // A path left by a layer that went, its address now taken by another, is dropped.
    if (found->second.layer.expired()) {
        paths.erase(found);
        return nullptr;
    }
    return found->second.path;
}

void setShadowPath(CALayer& layer, std::shared_ptr<const CGPath> path) {
    auto& paths = shadowPaths();
    std::erase_if(paths, [](const auto& entry) { return entry.second.layer.expired(); });
    if (path) paths[&layer] = ShadowPathEntry{layer.weak_from_this(), std::move(path)};
    else paths.erase(&layer);
    CALayer::treeChanged();
}

}  // namespace mv
