#include "colormodel/profile/KVColorProfileTransform.h"

#include "colormodel/profile/CLProfile.h"
#include "colormodel/profile/RGBTableInterpolation.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/BitmapContext.h"

#include <cmath>
#include <map>
#include <mutex>
#include <new>

namespace mv {

namespace {

struct TransformCache {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<KVColorProfileTransform>> transforms;
};

TransformCache& cache() {
    static TransformCache c;
    return c;
}

const std::shared_ptr<DispatchQueue>& conversionQueue() {
    static const auto queue = DispatchQueue::serial("com.veltora.color.transform.queue");
    return queue;
}

constexpr size_t kStrideG = 33 * 33, kStrideR = 33;

}  // namespace

std::string KVColorProfileTransform::uniqueIDForSourcePath(const std::filesystem::path& source,
                                                           const std::filesystem::path& destination, uint32_t intent) {
    return source.string() + "_" + destination.string() + "_" + std::to_string(int32_t(intent));
}

std::shared_ptr<KVColorProfileTransform> KVColorProfileTransform::initWithSourceProfilePath(
    const std::filesystem::path& source, const std::filesystem::path& destination, uint32_t intent) {
    const std::string key = uniqueIDForSourcePath(source, destination, intent);
    TransformCache& c = cache();
    {
        std::lock_guard lock(c.mutex);
        if (const auto found = c.transforms.find(key); found != c.transforms.end()) return found->second;
    }
    std::shared_ptr<KVColorProfileTransform> transform(new KVColorProfileTransform());
    transform->renderingIntent_ = intent;
    transform->sourceProfileURL_ = source;
    transform->destinationProfileURL_ = destination;
    if (!transform->loadLUTCache()) return nullptr;
    std::lock_guard lock(c.mutex);
    // Another thread may have built the same table meanwhile; the first one cached stays.
    return c.transforms.try_emplace(key, transform).first->second;
}

bool KVColorProfileTransform::loadLUTCache() {
    if (LUTCacheIsLoaded_) return true;
    if (sourceProfileURL_.empty() || destinationProfileURL_.empty()) return false;
    // The table is read and written as RGB: other profiles would read or write past the values.
    const auto source = CLProfile::initWithFilename(sourceProfileURL_);
    const auto destination = CLProfile::initWithFilename(destinationProfileURL_);
    if (!source || !destination || source->colorSpace() != IccSignature("RGB ") ||
        destination->colorSpace() != IccSignature("RGB "))
        return false;
    const cmsHTRANSFORM module = cmsCreateTransformTHR(IccContext(), source->profile(), TYPE_RGB_FLT,
                                                       destination->profile(), TYPE_RGB_FLT, renderingIntent_,
                                                       cmsFLAGS_NOCACHE);
    if (module == nullptr) return false;

    constexpr size_t entries = kGridPoints * kGridPoints * kGridPoints;
    std::vector<float> grid(entries * 3), converted(entries * 3);
    for (size_t g = 0; g < kGridPoints; ++g)
        for (size_t r = 0; r < kGridPoints; ++r)
            for (size_t b = 0; b < kGridPoints; ++b) {
                float* in = &grid[3 * (g * kStrideG + r * kStrideR + b)];
                in[0] = float(r) * 0.03125f;
                in[1] = float(g) * 0.03125f;
                in[2] = float(b) * 0.03125f;
            }
    cmsDoTransform(module, grid.data(), converted.data(), cmsUInt32Number(entries));
    cmsDeleteTransform(module);

    LUTData_.resize(kLUTBytes);
    for (size_t i = 0; i < entries; ++i) {
        for (size_t c = 0; c < 3; ++c) {
            // Outputs outside 0 to 1 (unbounded matrix-shaper results) are clipped to the gamut.
            const float v = converted[3 * i + c];
            const float clipped = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
            LUTData_[4 * i + c] = uint8_t(std::floor(clipped * 255.0f + 0.5f));
        }
        LUTData_[4 * i + 3] = 255;
    }
    LUTCacheIsLoaded_ = true;
    return true;
}

void KVColorProfileTransform::applyLUT(const PixelInfo& info) const {
    const size_t count = info.end > info.first ? (info.end - info.first + 1) / 2 : 0;
    InterpolateRGBTable(LUTData_.data(), info.pixels, count, 2);
}

void KVColorProfileTransform::applyLUTToPixels(uint8_t* pixels, size_t count) const {
    InterpolateRGBTable(LUTData_.data(), pixels, count, 1);
}

void KVColorProfileTransform::convertImage(const std::shared_ptr<UIImage>& image, ImageCompletion completion) {
    if (!image || !loadLUTCache()) {
        completion(nullptr);
        return;
    }
    convertCGImage(image->CGImageRef(), [completion = std::move(completion)](std::shared_ptr<const CGImage> result) {
        completion(result ? UIImage::imageWithCGImage(std::move(result), 1.0f, UIImageOrientation::Up) : nullptr);
    });
}

void KVColorProfileTransform::convertCGImage(const std::shared_ptr<const CGImage>& image,
                                             CGImageCompletion completion) {
    if (!image || !loadLUTCache()) {
        completion(nullptr);
        return;
    }
    const size_t width = image->width(), height = image->height();
    std::shared_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[width * 4 * height]);
    if (!buffer) {
        completion(nullptr);
        return;
    }
    std::shared_ptr<CGBitmapContext> context = CGBitmapContext::create(
        buffer.get(), width, height, 8, width * 4, image->colorSpace(), CGImageAlphaInfo::NoneSkipLast);
    if (!context) {
        completion(nullptr);
        return;
    }
    context->setBlendMode(CGBlendMode::Copy);
    context->drawImage(CGRectMake(0, 0, float(width), float(height)), *image);

    std::weak_ptr<KVColorProfileTransform> weakSelf = weak_from_this();
    conversionQueue()->async([weakSelf, context, buffer, width, height, completion]() mutable {
        if (const auto self = weakSelf.lock()) {
            self->applyLUTToPixels(buffer.get(), width * height);
        }
        std::shared_ptr<const CGImage> result = context->makeImage();
        context.reset();
        buffer.reset();
        DispatchQueue::main()->async([completion = std::move(completion), result = std::move(result)]() mutable {
            completion(result);
            result.reset();
        });
    });
}

}  // namespace mv
