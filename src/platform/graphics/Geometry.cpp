#include "platform/graphics/Geometry.h"

#include "platform/foundation/StringFormat.h"

namespace mv {

std::string NSStringFromCGPoint(CGPoint p) { return stringWithFormat("{%g, %g}", double(p.x), double(p.y)); }

std::string NSStringFromCGSize(CGSize s) {
    return stringWithFormat("{%g, %g}", double(s.width), double(s.height));
}

std::string NSStringFromCGRect(CGRect r) {
    return "{" + NSStringFromCGPoint(r.origin) + ", " + NSStringFromCGSize(r.size) + "}";
}

}  // namespace mv
