#include "platform/graphics/PictureColorMatch.h"

#include "platform/graphics/DeviceBytes.h"
#include "platform/graphics/IccLayout.h"

#include <QColorSpace>
#include <QSemaphore>
#include <QThreadPool>

#include <lcms2_plugin.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <limits>
#include <mutex>

namespace mv {

uint64_t colorMatchBytes(uint64_t profileBytes) { return (uint64_t(2) << 20) + 9 * profileBytes; }

int64_t mostPixelsMatchedExactly(cmsUInt32Number inputFormat) {
    int64_t nodes = 1;
    for (cmsUInt32Number c = 0; c < T_CHANNELS(inputFormat); ++c) nodes *= kInkGridPoints;
    return nodes;
}

double colorMatchCpuSeconds(uint64_t profileBytes, bool inks) {
    if (profileBytes == 0) return 0;
    constexpr double kGridSeconds = 0.15, kSecondsPerMegabyte = 0.3, kInkGridSeconds = 1;
    return kGridSeconds + (inks ? kInkGridSeconds : 0) +
           kSecondsPerMegabyte * double(std::min<uint64_t>(profileBytes, kMostPictureProfileBytes)) / (1 << 20);
}

namespace {

// Little CMS's memory in the matching's context, counted: each block carries its size before it.
// While a transform is made, an allocation past that transform's allowance is refused.
constexpr size_t kBlockHead = 16;
std::atomic<uint64_t> heldBytes{0};
std::atomic<uint64_t> mostHeldBytes{std::numeric_limits<uint64_t>::max()};
std::atomic<bool> refusedOne{false};

void* countedMalloc(cmsContext, cmsUInt32Number size) {
    const uint64_t held = heldBytes.fetch_add(size) + size;
    if (held > mostHeldBytes.load()) {
        heldBytes.fetch_sub(size);
        refusedOne = true;
        return nullptr;
    }
    auto* block = static_cast<uint8_t*>(std::malloc(size + kBlockHead));
    if (!block) {
        heldBytes.fetch_sub(size);
        return nullptr;
    }
    const uint64_t size64 = size;
    std::memcpy(block, &size64, sizeof size64);
    return block + kBlockHead;
}

uint64_t blockSize(void* pointer) {
    uint64_t size;
    std::memcpy(&size, static_cast<uint8_t*>(pointer) - kBlockHead, sizeof size);
    return size;
}

void countedFree(cmsContext, void* pointer) {
    if (!pointer) return;
    heldBytes.fetch_sub(blockSize(pointer));
    std::free(static_cast<uint8_t*>(pointer) - kBlockHead);
}

void* countedRealloc(cmsContext context, void* pointer, cmsUInt32Number size) {
    void* moved = countedMalloc(context, size);
    if (!moved || !pointer) return moved;
    std::memcpy(moved, pointer, size_t(std::min<uint64_t>(size, blockSize(pointer))));
    countedFree(context, pointer);
    return moved;
}

// Never destroyed: a picture may be matched as the statics go.
cmsContext matchContext() {
    static const cmsContext context = [] {
        static cmsPluginMemHandler memory{};
        memory.base.Magic = cmsPluginMagicNumber;
        memory.base.ExpectedVersion = 2000;
        memory.base.Type = cmsPluginMemHandlerSig;
        memory.MallocPtr = countedMalloc;
        memory.FreePtr = countedFree;
        memory.ReallocPtr = countedRealloc;
        return cmsCreateContext(&memory, nullptr);
    }();
    return context;
}

cmsColorSpaceSignature spaceOfFormat(cmsUInt32Number format) {
    switch (T_COLORSPACE(format)) {
    case PT_GRAY: return cmsSigGrayData;
    case PT_CMYK: return cmsSigCmykData;
    default: return cmsSigRgbData;
    }
}

// sRGB's curve; tabulated for a transform that evaluates every pixel: Little CMS evaluates the
// parametric curve's inverse with two powers for every channel of every pixel, a third of what an
// exact transform costs a thumbnail, and a table's inverse from a table. Little CMS inverts a
// table by searching it for each of 4,096 points, so it has 256: read between, they stay within
// a hundredth of a level of the curve.
cmsToneCurve* srgbCurve(cmsContext context, bool tabulated) {
    const cmsFloat64Number parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(context, 4, parameters);
    if (!curve || !tabulated) return curve;
    constexpr int kPoints = 256;
    std::vector<cmsUInt16Number> table(kPoints);
    for (int i = 0; i < kPoints; ++i)
        table[size_t(i)] = cmsUInt16Number(
            std::lround(std::clamp(cmsEvalToneCurveFloat(curve, cmsFloat32Number(i) / (kPoints - 1)), 0.0f, 1.0f) * 65535));
    cmsFreeToneCurve(curve);
    return cmsBuildTabulatedToneCurve16(context, kPoints, table.data());
}

// What the matching makes of a picture: sRGB (Little CMS's own, or its white and primaries with
// the tabulated curve), or sRGB's grey for grey output.
cmsHPROFILE destinationOf(cmsContext context, cmsUInt32Number outputFormat, bool tabulated = false) {
    const bool gray = spaceOfFormat(outputFormat) == cmsSigGrayData;
    if (!gray && !tabulated) return cmsCreate_sRGBProfileTHR(context);
    cmsToneCurve* curve = srgbCurve(context, tabulated);
    if (!curve) return nullptr;
    cmsHPROFILE destination = srgbWithCurve(context, curve, gray);
    cmsFreeToneCurve(curve);
    return destination;
}

// A profile whose tables all lead into its device's colours (a printer's made for output alone):
// no transform from its colours can be made of it, though nothing in it is damaged.
bool outputOnly(cmsHPROFILE profile) {
    const auto any = [&](std::initializer_list<cmsTagSignature> tags) {
        return std::any_of(tags.begin(), tags.end(), [&](cmsTagSignature tag) { return cmsIsTag(profile, tag); });
    };
    return !cmsIsMatrixShaper(profile) &&
           !any({cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigDToB0Tag, cmsSigDToB1Tag, cmsSigDToB2Tag}) &&
           any({cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag, cmsSigBToD0Tag, cmsSigBToD1Tag, cmsSigBToD2Tag});
}

bool takenClass(cmsProfileClassSignature kind) {
    return kind == cmsSigInputClass || kind == cmsSigDisplayClass || kind == cmsSigOutputClass ||
           kind == cmsSigColorSpaceClass;
}

// Whether an 8-bit RGB transform moves no colour of a grid over the cube by more than a level.
bool movesNothing(cmsHTRANSFORM transform, cmsUInt32Number format) {
    if (T_BYTES(format) != 1 || T_CHANNELS(format) != 3 || T_EXTRA(format) != 1) return false;
    constexpr int kSteps = 17;
    std::vector<uint32_t> grid, matched(kSteps * kSteps * kSteps);
    for (int r = 0; r < kSteps; ++r)
        for (int g = 0; g < kSteps; ++g)
            for (int b = 0; b < kSteps; ++b)
                grid.push_back(qRgb(std::min(255, r * 16), std::min(255, g * 16), std::min(255, b * 16)));
    cmsDoTransform(transform, grid.data(), matched.data(), cmsUInt32Number(grid.size()));
    for (size_t i = 0; i < grid.size(); ++i)
        if (std::abs(qRed(grid[i]) - qRed(matched[i])) > 1 || std::abs(qGreen(grid[i]) - qGreen(matched[i])) > 1 ||
            std::abs(qBlue(grid[i]) - qBlue(matched[i])) > 1)
            return false;
    return true;
}

// The transforms made, the last used first; at most a few of them, and of a few megabytes together
// with their profiles, are kept: they stay under the reader's ceiling through its run.
struct Kept {
    std::vector<uint8_t> profile;
    cmsUInt32Number inputFormat, outputFormat;
    std::shared_ptr<const ColorMatchTransform> transform;
    uint64_t bytes;
};
constexpr size_t kMostKept = 4;
constexpr uint64_t kMostKeptBytes = uint64_t(8) << 20;
// Made at first use, never destroyed: the reader runs before the program's statics are made, and a
// picture may be matched as they go.
std::mutex& keptMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::deque<Kept>& keptTransforms() {
    static auto* transforms = new std::deque<Kept>;
    return *transforms;
}

// Drops the transforms used longest ago until those kept hold at most `most` bytes (`newest`
// of them, at least, are kept whatever they hold).
void dropKept(uint64_t most, size_t newest) {
    auto& kept = keptTransforms();
    uint64_t total = 0;
    for (const auto& one : kept) total += one.bytes;
    while (kept.size() > newest && (kept.size() > kMostKept || total > most)) {
        total -= kept.back().bytes;
        kept.pop_back();
    }
}

std::shared_ptr<const ColorMatchTransform> made(const std::vector<uint8_t>& bytes, cmsUInt32Number inputFormat,
                                                cmsUInt32Number outputFormat, int64_t pixels, PictureColor& why,
                                                uint64_t& madeBytes) {
    const cmsContext context = matchContext();
    if (!context) {
        why = PictureColor::ProfileTooCostly;
        return nullptr;
    }
    const uint64_t before = heldBytes.load();
    mostHeldBytes = before + colorMatchBytes(bytes.size());
    refusedOne = false;
    const auto failed = [&](PictureColor reason) {
        mostHeldBytes = std::numeric_limits<uint64_t>::max();
        why = refusedOne ? PictureColor::ProfileTooCostly : reason;
        return nullptr;
    };
    // Its tables checked first: Little CMS trusts what they say of themselves.
    if (iccLayoutProblem(bytes.data(), bytes.size())) return failed(PictureColor::ProfileDamaged);
    cmsHPROFILE source = cmsOpenProfileFromMemTHR(context, bytes.data(), cmsUInt32Number(bytes.size()));
    if (!source) return failed(PictureColor::ProfileDamaged);
    const cmsColorSpaceSignature pcs = cmsGetPCS(source);
    if (!takenClass(cmsGetDeviceClass(source)) || cmsGetColorSpace(source) != spaceOfFormat(inputFormat) ||
        (pcs != cmsSigXYZData && pcs != cmsSigLabData)) {
        cmsCloseProfile(source);
        return failed(PictureColor::ProfileOfOtherKind);
    }
    if (outputOnly(source)) {
        cmsCloseProfile(source);
        return failed(PictureColor::ProfileOutputOnly);
    }
    // Only a table is worth sampling on a grid: a matrix and curves optimise at little cost, and
    // are tabulated for pixels of 16 bits, which Little CMS would sample on a grid.
    const bool tables = !cmsIsMatrixShaper(source) || cmsIsTag(source, cmsSigAToB0Tag) || cmsIsTag(source, cmsSigDToB0Tag);
    auto result = std::make_shared<ColorMatchTransform>();
    result->exact = tables && pixels < mostPixelsMatchedExactly(inputFormat);
    if (!tables && T_BYTES(inputFormat) == 2) {
        if (cmsHPROFILE destination = destinationOf(context, outputFormat)) {
            result->wide = wideMatchOf(context, source, destination);
            cmsCloseProfile(destination);
        }
    } else if (T_COLORSPACE(inputFormat) == PT_CMYK && !result->exact) {
        result->inks = inkMatchOf(context, source, T_FLAVOR(inputFormat) != 0);
    } else {
        result->transform = matchTransformOf(context, source, inputFormat, outputFormat, result->exact);
    }
    cmsCloseProfile(source);
    if (!result->transform && !result->wide && !result->inks) return failed(PictureColor::ProfileDamaged);
    mostHeldBytes = std::numeric_limits<uint64_t>::max();
    madeBytes = heldBytes.load() - std::min(before, heldBytes.load()) + (result->wide ? result->wide->bytes() : 0) +
                (result->inks ? result->inks->bytes() : 0);
    // A table is not sRGB's: only curves and a matrix are worth the check.
    result->identity = !tables && result->transform && movesNothing(result->transform, inputFormat) && inputFormat == outputFormat;
    return result;
}

}  // namespace

ColorMatchTransform::~ColorMatchTransform() {
    if (transform) cmsDeleteTransform(transform);
}

cmsHTRANSFORM matchTransformOf(cmsContext context, cmsHPROFILE source, cmsUInt32Number inputFormat,
                               cmsUInt32Number outputFormat, bool exact) {
    cmsHPROFILE destination = destinationOf(context, outputFormat, exact);
    if (!destination) return nullptr;
    const cmsUInt32Number flags = cmsFLAGS_NOCACHE | (T_EXTRA(inputFormat) == T_EXTRA(outputFormat) ? cmsFLAGS_COPY_ALPHA : 0) |
                                  (exact ? cmsFLAGS_NOOPTIMIZE : 0);
    cmsHTRANSFORM transform =
        cmsCreateTransformTHR(context, source, inputFormat, destination, outputFormat, INTENT_PERCEPTUAL, flags);
    cmsCloseProfile(destination);
    return transform;
}

std::shared_ptr<const ColorMatchTransform> colorMatchTransform(const std::vector<uint8_t>& profile,
                                                               cmsUInt32Number inputFormat,
                                                               cmsUInt32Number outputFormat, int64_t pixels,
                                                               PictureColor& why) {
    std::lock_guard lock(keptMutex());
    auto& kept = keptTransforms();
    // An optimised transform serves any picture; an exact one only a picture of few pixels.
    const bool fewPixels = pixels < mostPixelsMatchedExactly(inputFormat);
    for (auto at = kept.begin(); at != kept.end(); ++at) {
        if (at->inputFormat != inputFormat || at->outputFormat != outputFormat || (at->transform->exact && !fewPixels) ||
            at->profile != profile)
            continue;
        Kept found = std::move(*at);
        kept.erase(at);
        kept.push_front(std::move(found));
        return kept.front().transform;
    }
    // What is kept stays within its bytes while another is made, whose own are its allowance.
    dropKept(kMostKeptBytes, 0);
    uint64_t bytes = 0;
    auto transform = made(profile, inputFormat, outputFormat, pixels, why, bytes);
    if (!transform) return nullptr;
    kept.push_front({profile, inputFormat, outputFormat, transform, bytes + profile.size()});
    dropKept(kMostKeptBytes, 1);
    return transform;
}

namespace {

// Calls `rows(top, bottom)` over a picture's rows in bands, a large picture's on several threads
// of the pool Qt scales pictures on.
void inBands(int width, int height, const std::function<void(int top, int bottom)>& rows) {
    constexpr qsizetype kPixelsABand = qsizetype(1) << 17;
    const int bands = int(std::clamp<qsizetype>(qsizetype(width) * height / kPixelsABand, 1,
                                                std::min(QThreadPool::globalInstance()->maxThreadCount(), height)));
    const auto band = [&](int index) {
        rows(int(qsizetype(height) * index / bands), int(qsizetype(height) * (index + 1) / bands));
    };
    QSemaphore done;
    for (int index = 1; index < bands; ++index)
        QThreadPool::globalInstance()->start([&, index] {
            band(index);
            done.release();
        });
    band(0);
    done.acquire(bands - 1);
}

}  // namespace

void matchRows(const ColorMatchTransform& transform, const uchar* in, qsizetype inStride, uchar* out,
               qsizetype outStride, int width, int height) {
    inBands(width, height, [&](int top, int bottom) {
        if (transform.inks) {
            for (int y = top; y < bottom; ++y) matchInkRow(*transform.inks, in + y * inStride, out + y * outStride, width);
            return;
        }
        cmsDoTransformLineStride(transform.transform, in + top * inStride, out + top * outStride, cmsUInt32Number(width),
                                 cmsUInt32Number(bottom - top), cmsUInt32Number(inStride), cmsUInt32Number(outStride), 0, 0);
    });
}

namespace {

// The colour space an ICC profile's header names.
cmsColorSpaceSignature headerSpace(const std::vector<uint8_t>& profile) {
    if (profile.size() < 128) return cmsColorSpaceSignature(0);
    return cmsColorSpaceSignature(be32(&profile[16]));
}

cmsColorSpaceSignature spaceOfPixels(PictureSpace pixels) {
    switch (pixels) {
    case PictureSpace::Gray: return cmsSigGrayData;
    case PictureSpace::Rgb: return cmsSigRgbData;
    case PictureSpace::Cmyk: return cmsSigCmykData;
    case PictureSpace::Unknown: break;
    }
    return cmsColorSpaceSignature(0);
}

// Little CMS's formats for an image's pixels: the same in and out, but for grey pixels held in
// colour (the same in every channel: grey with alpha, a grey palette), taken from one channel and
// matched into all three. Zero where the image is to be made of another format first: premultiplied
// pixels are none of these, since Little CMS (2.14) matches them wrongly.
struct Formats {
    cmsUInt32Number in = 0, out = 0;
};
constexpr cmsUInt32Number kGrayInBgra = COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | EXTRA_SH(3) | BYTES_SH(1);
constexpr cmsUInt32Number kGrayInRgba16 = COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | EXTRA_SH(3) | BYTES_SH(2);

Formats formatsFor(QImage::Format format, bool gray) {
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_Indexed8:  // its colour table
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return {gray ? kGrayInBgra : TYPE_BGRA_8, TYPE_BGRA_8};
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64: return {gray ? kGrayInRgba16 : TYPE_RGBA_16, TYPE_RGBA_16};
    case QImage::Format_Grayscale8: return gray ? Formats{TYPE_GRAY_8, TYPE_GRAY_8} : Formats{};
    case QImage::Format_Grayscale16: return gray ? Formats{TYPE_GRAY_16, TYPE_GRAY_16} : Formats{};
    default: return {};
    }
}

}  // namespace

bool profileFitsPixels(const PictureProfile& profile) {
    return headerSpace(profile.icc) == spaceOfPixels(profile.pixels);
}

PictureColor matchToSRGB(QImage& image, const PictureProfile& profile) {
    if (profile.icc.empty() || image.isNull()) return profile.ignored;
    if (!profileFitsPixels(profile)) return PictureColor::ProfileOfOtherKind;
    const bool gray = profile.pixels == PictureSpace::Gray;
    Formats formats = formatsFor(image.format(), gray);
    if (formats.in == 0) {
        // Straight, its alpha as it was: a premultiplied picture of 16 bits a channel keeps them.
        image.convertTo(image.format() == QImage::Format_RGBA64_Premultiplied ? QImage::Format_RGBA64
                        : image.hasAlphaChannel()                              ? QImage::Format_ARGB32
                                                                               : QImage::Format_RGB32);
        formats = formatsFor(image.format(), gray);
    }
    const bool table = image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
                       image.format() == QImage::Format_MonoLSB;
    const int64_t pixels = table ? image.colorCount() : int64_t(image.width()) * image.height();
    PictureColor why = PictureColor::Matched;
    const auto transform = colorMatchTransform(profile.icc, formats.in, formats.out, pixels, why);
    if (!transform) return why;
    if (transform->identity) return PictureColor::Untagged;
    if (table) {
        QList<QRgb> colors = image.colorTable();
        matchRows(*transform, reinterpret_cast<const uchar*>(colors.constData()), 0, reinterpret_cast<uchar*>(colors.data()),
                  0, int(colors.size()), 1);
        image.setColorTable(colors);
    } else if (transform->wide) {
        uchar* bits = image.bits();
        const qsizetype stride = image.bytesPerLine();
        const int channels = image.format() == QImage::Format_Grayscale16 ? 1 : 4;
        inBands(image.width(), image.height(), [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y)
                matchWideRow(*transform->wide, reinterpret_cast<quint16*>(bits + y * stride), image.width(), channels);
        });
    } else {
        uchar* bits = image.bits();
        matchRows(*transform, bits, image.bytesPerLine(), bits, image.bytesPerLine(), image.width(), image.height());
    }
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return PictureColor::Matched;
}

}  // namespace mv
