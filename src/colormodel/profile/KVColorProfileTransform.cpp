/*
 * Builds a conversion of 8-bit pixels from two RGB profile files and an intent, then runs pictures
 * through it. The factory looks in a shared cache and, on a miss, loads a new transform: the
 * curves-and-matrix form is tried first, and a library transform sampled on the grid is the
 * fallback. Library transforms exist just during that build; pixel work reads the finished tables.
 * An image is drawn into a four-byte-per-pixel buffer on the caller's thread, converted on the
 * serial queue and handed over on the main queue.
 */
#include "colormodel/profile/KVColorProfileTransform.h"

#include "colormodel/profile/CLProfile.h"
#include "colormodel/profile/RGBTableInterpolation.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/BitmapContext.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <new>
#include <span>

namespace mv {

namespace {

// The mutex guards the map. Entries are owning references and nothing here removes them, so a
// cached transform stays alive after its users let go of it.
struct TransformCache {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<KVColorProfileTransform>> transforms;
};

TransformCache& cache() {
    static TransformCache c;
    return c;
}

// Being serial, the queue converts one picture at a time, in the order they were submitted.
const std::shared_ptr<DispatchQueue>& conversionQueue() {
    static const auto queue = DispatchQueue::serial("com.veltora.color.transform.queue");
    return queue;
}

// Strides count table entries, not bytes, and must match the layout InterpolateRGBTable reads: r =
// 1, g = 2, b = 3 is entry 2 × 1089 + 33 + 3 = 2214.
constexpr size_t kStrideG = 33 * 33, kStrideR = 33;

// Whether the library converts with the profile's matrix and tone curves alone: a table for the
// direction (any intent) takes their place when the profile has one.
bool usesToneCurvesOnly(cmsHPROFILE profile, bool asInput) {
    static constexpr cmsTagSignature kInputTables[] = {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigDToB0Tag,
                                                       cmsSigDToB1Tag, cmsSigDToB2Tag, cmsSigDToB3Tag};
    static constexpr cmsTagSignature kOutputTables[] = {cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag, cmsSigBToD0Tag,
                                                        cmsSigBToD1Tag, cmsSigBToD2Tag, cmsSigBToD3Tag};
    // This library test looks for the matrix and curve tags and does not rule out tables beside
    // them, hence the search below.
    if (!cmsIsMatrixShaper(profile)) return false;
    for (const cmsTagSignature tag : asInput ? std::span(kInputTables) : std::span(kOutputTables))
        if (cmsIsTag(profile, tag)) return false;
    return true;
}

// A copy of the profile whose three tone curves are straight lines: the library then converts
// linear light, negative values and values above 1 included.
IccProfilePtr withStraightCurves(const CLProfile& profile) {
    IccProfilePtr copy = profile.profileRefCopy();
    cmsToneCurve* straight = cmsBuildGamma(IccContext(), 1.0);
    bool written = copy && straight != nullptr;
    for (const cmsTagSignature tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag})
        written = written && cmsWriteTag(copy.get(), tag, straight);
    // The library stores its own duplicate of a written tag, so the curve is freed here whether or
    // not the writes succeeded.
    if (straight != nullptr) cmsFreeToneCurve(straight);
    return written ? std::move(copy) : nullptr;
}

// The conversion between two matrix-shaper profiles from the library's own pieces: the source's
// curves, the affine map its module makes between the two profiles' linear light (checked to be
// one), and the destination's curves from its linear light. None when any piece is missing.
std::unique_ptr<MatrixShaperConversion> matrixShaperConversion(const CLProfile& source, const CLProfile& destination,
                                                               uint32_t intent) {
    if (!usesToneCurvesOnly(source.profile(), true) || !usesToneCurvesOnly(destination.profile(), false)) return nullptr;
    const IccProfilePtr linearSource = withStraightCurves(source), linearDestination = withStraightCurves(destination);
    if (!linearSource || !linearDestination) return nullptr;
    constexpr cmsUInt32Number kFlags = cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE;
    // Linear light to linear light: the rendering intent takes effect in this transform.
    const cmsHTRANSFORM between = cmsCreateTransformTHR(IccContext(), linearSource.get(), TYPE_RGB_FLT,
                                                        linearDestination.get(), TYPE_RGB_FLT, intent, kFlags);
    // Both sides share the destination's primaries, so the matrices cancel and the destination's
    // curves are what remains. The intent is fixed here because the first transform has already
    // applied the requested one.
    const cmsHTRANSFORM toDevice = cmsCreateTransformTHR(IccContext(), linearDestination.get(), TYPE_RGB_FLT,
                                                         destination.profile(), TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC,
                                                         kFlags);
    auto conversion = std::make_unique<MatrixShaperConversion>();
    bool affine = between != nullptr && toDevice != nullptr;
    if (affine) {
        // The origin and the three primaries give the map; two more points check it.
        const float points[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.25f, 0.5f, 0.75f}, {1, 1, 1}};
        float mapped[6][3];
        cmsDoTransform(between, points, mapped, 6);
        for (size_t c = 0; c < 3; ++c) {
            auto& row = conversion->matrix[c];
            // Each coefficient is a primary's result less the origin's, and the origin's result is
            // the offset: 0.61 for red with 0.01 for black gives 0.60 and 0.01.
            row = {mapped[1][c] - mapped[0][c], mapped[2][c] - mapped[0][c], mapped[3][c] - mapped[0][c], mapped[0][c]};
            for (size_t p = 4; p < 6; ++p) {
                const float expected = row[0] * points[p][0] + row[1] * points[p][1] + row[2] * points[p][2] + row[3];
                // A NaN in the mapped points makes this comparison false, so it rejects the map
                // just as a deviation of 0.0001 or more does.
                affine = affine && std::fabs(expected - mapped[p][c]) < 1e-4f;
            }
        }
    }
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (size_t c = 0; c < 3 && affine; ++c) {
        // The curve returned by cmsReadTag belongs to the profile and must not be freed here.
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(source.profile(), curves[c]));
        affine = curve != nullptr;
        for (size_t v = 0; v < 256 && affine; ++v) {
            const float y = cmsEvalToneCurveFloat(curve, float(v) / 255.0f);
            conversion->linear[c][v] = std::isnan(y) ? 0.0f : std::clamp(y, 0.0f, 1.0f);
        }
    }
    if (affine) {
        constexpr size_t kSteps = MatrixShaperConversion::kOutputSteps;
        std::vector<float> light(kSteps * 3), device(kSteps * 3);
        // Each step is sent as a grey with its light in all three channels. As no channel mixes
        // with another in this transform, one pass of 20,481 pixels samples all three curves.
        for (size_t i = 0; i < kSteps; ++i) std::fill_n(&light[3 * i], 3, MatrixShaperConversion::outputStepValue(i));
        cmsDoTransform(toDevice, light.data(), device.data(), cmsUInt32Number(kSteps));
        for (size_t c = 0; c < 3; ++c) {
            conversion->output[c].resize(kSteps);
            for (size_t i = 0; i < kSteps; ++i) {
                const float v = device[3 * i + c];
                conversion->output[c][i] = uint8_t(std::floor((std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f)) * 255.0f + 0.5f));
            }
        }
    }
    // Reached on failure too, where either handle may be null while the other still has to be
    // released.
    if (between != nullptr) cmsDeleteTransform(between);
    if (toDevice != nullptr) cmsDeleteTransform(toDevice);
    return affine ? std::move(conversion) : nullptr;
}

}  // namespace

// Paths enter the key as spelled, so one file reached by two spellings gets two entries. "a.icc",
// "b.icc" and intent 1 give "a.icc_b.icc_1".
std::string KVColorProfileTransform::uniqueIDForSourcePath(const std::filesystem::path& source,
                                                           const std::filesystem::path& destination, uint32_t intent) {
    return source.string() + "_" + destination.string() + "_" + std::to_string(int32_t(intent));
}

std::shared_ptr<KVColorProfileTransform> KVColorProfileTransform::initWithSourceProfilePath(
    const std::filesystem::path& source, const std::filesystem::path& destination, uint32_t intent) {
    const std::string key = uniqueIDForSourcePath(source, destination, intent);
    TransformCache& c = cache();
    {
        // The lock covers the lookup and is released before the build, so a slow build does not
        // hold up callers asking for other transforms.
        std::lock_guard lock(c.mutex);
        if (const auto found = c.transforms.find(key); found != c.transforms.end()) return found->second;
    }
    // The constructor is private, which rules out std::make_shared. Shared ownership is required,
    // because convertCGImage calls weak_from_this.
    std::shared_ptr<KVColorProfileTransform> transform(new KVColorProfileTransform());
    transform->renderingIntent_ = intent;
    transform->sourceProfileURL_ = source;
    transform->destinationProfileURL_ = destination;
    if (!transform->loadLUTCache()) return nullptr;
    std::lock_guard lock(c.mutex);
    // Another thread may have built the same table meanwhile; the first one cached stays.
    return c.transforms.try_emplace(key, transform).first->second;
}

// Returns true once either form is ready. The flag makes repeated calls cheap and is set on
// success alone, so a failed load leaves the transform unloaded.
bool KVColorProfileTransform::loadLUTCache() {
    if (LUTCacheIsLoaded_) return true;
    if (sourceProfileURL_.empty() || destinationProfileURL_.empty()) return false;
    // The table is read and written as RGB: other profiles would read or write past the values.
    const auto source = CLProfile::initWithFilename(sourceProfileURL_);
    const auto destination = CLProfile::initWithFilename(destinationProfileURL_);
    if (!source || !destination || source->colorSpace() != IccSignature("RGB ") ||
        destination->colorSpace() != IccSignature("RGB "))
        return false;
    // Success here leaves LUTData_ empty, and convert() then goes by matrixShaper_.
    if ((matrixShaper_ = matrixShaperConversion(*source, *destination, renderingIntent_))) {
        LUTCacheIsLoaded_ = true;
        return true;
    }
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
                // 0.03125 is 1/32, so the 33 grid points run from 0 to exactly 1, with point 16 at
                // 0.5. The index puts green first, but the values go in as red, green, blue.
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
            // NaN is tested first because std::clamp would pass it through, and converting it to
            // uint8_t is undefined.
            const float clipped = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
            // Adding 0.5 before the floor rounds to nearest: 0.5 becomes 127.5, then 128.
            LUTData_[4 * i + c] = uint8_t(std::floor(clipped * 255.0f + 0.5f));
        }
        LUTData_[4 * i + 3] = 255;
    }
    LUTCacheIsLoaded_ = true;
    return true;
}

void KVColorProfileTransform::applyLUT(const PixelInfo& info) const {
    // Rounds up so that an odd span keeps its last pixel: first 1 and end 8 give 4 pixels, namely
    // 1, 3, 5 and 7. The comparison keeps the unsigned subtraction from wrapping when the range is
    // empty or reversed.
    const size_t count = info.end > info.first ? (info.end - info.first + 1) / 2 : 0;
    convert(info.pixels, count, 2);
}

void KVColorProfileTransform::applyLUTToPixels(uint8_t* pixels, size_t count) const { convert(pixels, count, 1); }

// Needs a successful load beforehand, since without a matrix form the table is read unchecked. The
// factory hands out loaded transforms only.
void KVColorProfileTransform::convert(uint8_t* pixels, size_t count, size_t step) const {
    if (matrixShaper_)
        ConvertMatrixShaper(*matrixShaper_, pixels, count, step);
    else
        InterpolateRGBTable(LUTData_.data(), pixels, count, step);
}

void KVColorProfileTransform::convertImage(const std::shared_ptr<UIImage>& image, ImageCompletion completion) {
    if (!image || !loadLUTCache()) {
        completion(nullptr);
        return;
    }
    // The result is wrapped with scale 1 and orientation Up, whatever the source image had. A none
    // result is passed on as none.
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
    // With std::nothrow, a refused pixel allocation gives a null pointer and so a none result
    // instead of an exception.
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
    // The buffer starts uninitialised, so the drawing has to replace its contents rather than
    // blend with them.
    context->setBlendMode(CGBlendMode::Copy);
    context->drawImage(CGRectMake(0, 0, float(width), float(height)), *image);

    // The queued block holds a weak reference, so waiting work does not keep the transform alive;
    // locking it keeps it alive while the pixels are converted. The completion is called in either
    // case.
    std::weak_ptr<KVColorProfileTransform> weakSelf = weak_from_this();
    conversionQueue()->async([weakSelf, context, buffer, width, height, completion]() mutable {
        if (const auto self = weakSelf.lock()) {
            // Rows are width × 4 bytes with no padding, so the whole picture is one run of
            // consecutive pixels.
            self->applyLUTToPixels(buffer.get(), width * height);
        }
        // The image is made after the conversion so that it shows the converted bytes. The context
        // is let go before the buffer because it holds a raw pointer into it.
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
