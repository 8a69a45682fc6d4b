#pragma once
// Resized, turned and encoded copies of images.
#include "platform/graphics/Image.h"

#include <memory>
#include <string>
#include <vector>

namespace mv {

// Scaled down (never up) so that its longer side in pixels is at most L; upright.
std::shared_ptr<UIImage> scaledImageWithMaxLength(const UIImage& image, float length);
// Upright pixels whatever the orientation, the longer side `resolution`. An orientation outside
// the table raises NSInternalInconsistencyException "Invalid image orientation".
std::shared_ptr<UIImage> scaleAndRotateWithResolution(const UIImage& image, int resolution);
// Redrawn with the orientation's transform (orientations 1 to 7).
std::shared_ptr<UIImage> imageByRotatingToOrientation(const UIImage& image, UIImageOrientation orientation);
// JPEG at quality 0.5 in standard base64; with n > 0 a newline follows each group of four
// characters that brings its line to n or more.
std::string base64EncodedWithLineLength(const UIImage& image, unsigned lineLength);
std::vector<uint8_t> base64EncodedData(const UIImage& image);

}  // namespace mv
