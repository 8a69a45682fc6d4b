#include "platform/graphics/Color.h"

namespace mv {

std::shared_ptr<const CGColor> CGColor::create(std::shared_ptr<const CGColorSpace> space, const float* components) {
    if (!space || components == nullptr) return nullptr;
    const size_t n = space->numberOfComponents() + 1;
    return std::shared_ptr<const CGColor>(new CGColor(std::move(space), std::vector<float>(components, components + n)));
}

}  // namespace mv
