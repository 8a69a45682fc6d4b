#pragma once
// The user-interface colour: a thin holder of a drawing-layer colour.
#include "platform/graphics/Color.h"

#include <memory>

namespace mv {

class UIColor {
public:
    static std::shared_ptr<UIColor> colorWithCGColor(std::shared_ptr<const CGColor> color) {
        if (!color) return nullptr;
        return std::shared_ptr<UIColor>(new UIColor(std::move(color)));
    }

    const std::shared_ptr<const CGColor>& CGColorRef() const { return color_; }
    QColor qColor() const { return color_->qColor(); }

private:
    explicit UIColor(std::shared_ptr<const CGColor> color) : color_(std::move(color)) {}
    std::shared_ptr<const CGColor> color_;
};

}  // namespace mv
