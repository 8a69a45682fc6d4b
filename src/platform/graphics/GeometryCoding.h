#pragma once
// Rectangles and affine transforms in keyed archives, as the platform's coder keeps them: one
// string per value, "{{x, y}, {w, h}}" and "[a, b, c, d, tx, ty]", each number written so that
// it reads back as the same float.
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Geometry.h"

#include <string_view>

namespace mv {

void encodeCGRect(KeyedArchiver& coder, CGRect rect, std::string_view key);
void encodeCGAffineTransform(KeyedArchiver& coder, const CGAffineTransform& transform, std::string_view key);

// A missing key, or a value that is not such a string of finite numbers, reads as the coder's
// default: the zero rectangle, the all-zero transform.
CGRect decodeCGRectForKey(KeyedUnarchiver& coder, std::string_view key);
CGAffineTransform decodeCGAffineTransformForKey(KeyedUnarchiver& coder, std::string_view key);

}  // namespace mv
