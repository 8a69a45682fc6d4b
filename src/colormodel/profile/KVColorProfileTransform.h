#pragma once
// Converts whole pictures from one profile file to another through a 33 × 33 × 33 table of 8-bit
// RGB values, built once per (source, destination, intent) and kept in a process-wide cache. The
// table is applied with integer trilinear interpolation on one serial queue; the result is handed
// to the completion on the main queue. Two matrix-shaper profiles (the bundle's, and what display
// calibration makes) convert through their tone curves and matrix instead, which the table cannot
// follow to within a few levels near the destination's gamut and black.
#include "colormodel/profile/MatrixShaperConversion.h"
#include "platform/graphics/Image.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mv {

// The pixels one pass converts: every second pixel from `first` up to `end` (exclusive), where
// `pixels` points at the bytes (R, G, B, unused) of pixel `first`.
struct PixelInfo {
    uint8_t* pixels;
    size_t end;
    size_t first;
};

class KVColorProfileTransform : public std::enable_shared_from_this<KVColorProfileTransform> {
public:
    static constexpr size_t kGridPoints = 33;
    static constexpr size_t kLUTBytes = kGridPoints * kGridPoints * kGridPoints * 4;  // 143,748

    // The cached transform for the key, else a new one whose table is built now; none when a
    // profile cannot be read, is not RGB, or the two cannot be chained (nothing is cached then).
    static std::shared_ptr<KVColorProfileTransform> initWithSourceProfilePath(const std::filesystem::path& source,
                                                                              const std::filesystem::path& destination,
                                                                              uint32_t intent);
    static std::string uniqueIDForSourcePath(const std::filesystem::path& source, const std::filesystem::path& destination,
                                             uint32_t intent);

    using ImageCompletion = std::function<void(std::shared_ptr<UIImage>)>;
    using CGImageCompletion = std::function<void(std::shared_ptr<const CGImage>)>;
    // A conversion that cannot start (no image, no memory, a layout the bitmap context refuses)
    // calls the completion at once with none; otherwise it is called on the main queue.
    void convertImage(const std::shared_ptr<UIImage>& image, ImageCompletion completion);
    void convertCGImage(const std::shared_ptr<const CGImage>& image, CGImageCompletion completion);

    const std::filesystem::path& sourceProfileURL() const { return sourceProfileURL_; }
    const std::filesystem::path& destinationProfileURL() const { return destinationProfileURL_; }
    uint32_t renderingIntent() const { return renderingIntent_; }
    // Later changes do not rebuild the table.
    void setSourceProfileURL(std::filesystem::path url) { sourceProfileURL_ = std::move(url); }
    void setDestinationProfileURL(std::filesystem::path url) { destinationProfileURL_ = std::move(url); }
    void setRenderingIntent(uint32_t intent) { renderingIntent_ = intent; }

    // Rewrites the red, green and blue bytes of the record's pixels through the table (integer
    // arithmetic only: exact weights, one rounding) or the matrix-shaper conversion, the fourth
    // byte untouched.
    void applyLUT(const PixelInfo& info) const;
    // The same for `count` consecutive pixels in one pass, as the image conversion does.
    void applyLUTToPixels(uint8_t* pixels, size_t count) const;
    // The table; empty when the two profiles convert through their curves and matrix.
    const std::vector<uint8_t>& LUTData() const { return LUTData_; }
    bool convertsThroughMatrix() const { return matrixShaper_ != nullptr; }

private:
    KVColorProfileTransform() = default;
    bool loadLUTCache();
    void convert(uint8_t* pixels, size_t count, size_t step) const;

    bool LUTCacheIsLoaded_ = false;
    std::vector<uint8_t> LUTData_;
    std::unique_ptr<MatrixShaperConversion> matrixShaper_;
    std::filesystem::path sourceProfileURL_;
    std::filesystem::path destinationProfileURL_;
    uint32_t renderingIntent_ = 0;
};

}  // namespace mv
