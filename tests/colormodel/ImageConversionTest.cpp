// Pictures converted between two profile files through the cached lookup table.
#include "ProfileFixtures.h"

#include "colormodel/profile/CLProfile.h"
#include "colormodel/profile/KVColorProfileTransform.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace mv {
namespace {

using test::bundleProfile;

// Answers sent to the main queue arrive while the main run loop turns, so it is turned here in
// slices of 0.05 seconds, with a look at done before each. After 60 seconds the function returns
// without reporting anything, so the caller has to check its own result. The steady clock keeps
// the limit independent of changes to the system time.
void runMainLoopUntil(const std::function<bool()>& done) {
    RunLoop::main();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        RunLoop::main().runOnceBeforeDate(Date{Clock::current().now().secondsSinceReferenceDate + 0.05});
}

// Intent 1 is relative colorimetric in Little CMS. The reference transforms further down are
// created with the same number and must change with it.
std::shared_ptr<KVColorProfileTransform> photoTransform(uint32_t intent = 1) {
    return KVColorProfileTransform::initWithSourceProfilePath(bundleProfile("Default_RGB"), bundleProfile("iPhone"),
                                                             intent);
}

// From an RGB profile that converts through an A-to-B table (curves, a grid, curves) to the
// display: the 33³ table serves it.
std::shared_ptr<KVColorProfileTransform> tableTransform() {
    // The profile is edited in memory and saved under a new name, because transforms are made from
    // file paths. The added A-to-B tag turns it into a table profile: Little CMS prefers such a
    // tag to the matrix and curves, and falls back to A-to-B 0 when the tag for intent 1 is
    // absent.
    const Data bytes = test::readFile(bundleProfile("Default_RGB"));
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    // One curve serves all three channels. Little CMS copies the curves into the stage, so gamma
    // is freed once, at the end.
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 9, 3, 3, nullptr);
    // Each colour to a mix of its channels, in the PCS's encoding.
    cmsStageSampleCLut16bit(
        grid,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void*) -> cmsInt32Number {
            // Each output is at most 3 * 65535 / 4 = 49151, so the casts to 16 bits lose nothing.
            out[0] = cmsUInt16Number((in[0] * 2 + in[1]) / 4);
            out[1] = cmsUInt16Number((in[0] + in[1] * 2) / 4);
            out[2] = cmsUInt16Number((in[1] + in[2] * 2) / 4);
            return 1;
        },
        nullptr, 0);
    cmsPipeline* table = cmsPipelineAlloc(nullptr, 3, 3);
    // The pipeline takes ownership of the stages inserted into it, so grid is not freed on its
    // own.
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, curves));
    cmsPipelineInsertStage(table, cmsAT_END, grid);
    // Passing no curves gives three identity curves, which complete the shape without changing a
    // value.
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    // The profile keeps its own copy of the pipeline, which can therefore be freed below. The tag
    // has to be written before the file is saved.
    cmsWriteTag(profile, cmsSigAToB0Tag, table);
    const std::filesystem::path path = CLProfile::profilesFolder() / "Table RGB.icc";
    EXPECT_TRUE(cmsSaveProfileToFile(profile, path.c_str()));
    cmsPipelineFree(table);
    cmsFreeToneCurve(gamma);
    cmsCloseProfile(profile);
    return KVColorProfileTransform::initWithSourceProfilePath(path, bundleProfile("iPhone"), 1);
}

// Every 8-bit value of each channel appears, in many combinations.
QImage testPicture(int width, int height, QImage::Format format = QImage::Format_RGBA8888) {
    QImage picture(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixelColor(x, y, QColor((x * 7 + y) % 256, (y * 5 + x * 3) % 256, (x * y + 11) % 256));
    return picture;
}

TEST(KVColorProfileTransformTest, TransformsAreCachedPerPathsAndIntent) {
    const auto first = photoTransform();
    ASSERT_TRUE(first);
    EXPECT_EQ(photoTransform(), first);
    EXPECT_NE(photoTransform(0), first);
    EXPECT_EQ(first->renderingIntent(), 1u);
    EXPECT_EQ(first->sourceProfileURL(), bundleProfile("Default_RGB"));
    EXPECT_TRUE(first->convertsThroughMatrix()) << "two matrix-shaper profiles";
    // A matrix transform has no table, so the tests that look into LUTData use tableTransform
    // instead.
    EXPECT_TRUE(first->LUTData().empty());
    EXPECT_EQ(KVColorProfileTransform::uniqueIDForSourcePath("/a.icc", "/b.icc", 3), "/a.icc_/b.icc_3");

    // Unreadable files, profiles that are not RGB and intents the library lacks give none.
    EXPECT_FALSE(KVColorProfileTransform::initWithSourceProfilePath("/nonexistent.icc", bundleProfile("iPhone"), 1));
    EXPECT_FALSE(KVColorProfileTransform::initWithSourceProfilePath(bundleProfile("Default_CMYK"), bundleProfile("iPhone"), 1));
    EXPECT_FALSE(KVColorProfileTransform::initWithSourceProfilePath(bundleProfile("Default_RGB"), bundleProfile("Default_Gray"), 1));
    EXPECT_FALSE(KVColorProfileTransform::initWithSourceProfilePath(bundleProfile("Default_RGB"), bundleProfile("iPhone"), 99));
}

TEST(KVColorProfileTransformTest, GridCornersReadTheirTableEntriesExactly) {
    const auto transform = tableTransform();
    ASSERT_TRUE(transform);
    EXPECT_FALSE(transform->convertsThroughMatrix());
    const auto& lut = transform->LUTData();
    // 33 points on each of three axes with 4 bytes an entry: 33 * 33 * 33 * 4 = 143748.
    ASSERT_EQ(lut.size(), 143748u);
    uint8_t pixels[] = {0, 0, 0, 7, 255, 255, 255, 9, 255, 0, 0, 1, 0, 255, 0, 1};
    // A record holds the address of its first pixel, the index to stop before and the index of
    // that first pixel, and covers every second pixel. Start 0 with limit 4 covers pixels 0 and 2.
    // For the other half both the address and the start move on by one pixel, which covers 1 and
    // 3.
    transform->applyLUT({pixels, 4, 0});
    transform->applyLUT({pixels + 4, 4, 1});
    // Green varies slowest, then red, then blue: pure red is entry 32 * 33 = 1056 and pure green
    // is entry 32 * 1089 = 34848.
    const auto entry = [&](size_t r, size_t g, size_t b) { return &lut[4 * (g * 1089 + r * 33 + b)]; };
    const uint8_t* expected[] = {entry(0, 0, 0), entry(32, 32, 32), entry(32, 0, 0), entry(0, 32, 0)};
    for (int p = 0; p < 4; ++p)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(pixels[4 * p + c], expected[p][c]) << "pixel " << p << " channel " << c;
    EXPECT_EQ(pixels[3], 7) << "the fourth byte is left alone";
    EXPECT_EQ(pixels[7], 9);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(lut[4 * i + 3], 255);
}

// The interpolation's definition: the eight corners, each weighted by the product of its three
// fractions (out of 255), summed and rounded once.
uint8_t cornerSum(const std::vector<uint8_t>& lut, const uint8_t* rgb, int channel) {
    uint32_t index[3], weight[3][2];
    for (int c = 0; c < 3; ++c) {
        // Finds the lower corner of the cell on this axis. Level 100 gives 3200 / 255 = 12, with
        // weight 3200 - 3060 = 140 for the upper corner and 115 for the lower. Level 255 would
        // give 32, whose upper neighbour lies outside the table, so one is taken off: corner 31
        // with weights 0 and 255 reads corner 32 exactly.
        index[c] = uint32_t(rgb[c]) * 32 / 255 - (rgb[c] == 255);
        weight[c][1] = 32 * uint32_t(rgb[c]) - 255 * index[c];
        weight[c][0] = 255 - weight[c][1];
    }
    uint64_t sum = 0;
    for (uint32_t dG = 0; dG < 2; ++dG)
        for (uint32_t dR = 0; dR < 2; ++dR)
            for (uint32_t dB = 0; dB < 2; ++dB) {
                const uint32_t entry = (index[1] + dG) * 1089 + (index[0] + dR) * 33 + index[2] + dB;
                sum += uint64_t(weight[1][dG]) * weight[0][dR] * weight[2][dB] * lut[4 * entry + size_t(channel)];
            }
    constexpr uint64_t divisor = 255 * 255 * 255;
    // The eight weight products add up to the divisor, and adding half of it rounds to the nearest
    // level instead of down.
    return uint8_t((sum + divisor / 2) / divisor);
}

// The fast interpolation (blocks, vector instructions, both the one-pass and the every-second-pixel
// forms) gives the corner sum exactly, for a million seeded colours and every grey.
TEST(KVColorProfileTransformTest, InterpolationIsTheExactCornerSum) {
    const auto transform = tableTransform();
    ASSERT_TRUE(transform);
    const auto& lut = transform->LUTData();
    ASSERT_EQ(lut.size(), 143748u);
    constexpr size_t kCount = 1'000'000 + 256;
    std::vector<uint8_t> source(kCount * 4);
    std::mt19937 random(35);
    // The first 256 pixels are the greys with 77 in the fourth byte. The rest come from a fixed
    // seed, so a failure repeats.
    for (size_t i = 0; i < kCount; ++i)
        for (size_t c = 0; c < 4; ++c) source[4 * i + c] = uint8_t(i < 256 ? (c == 3 ? 77 : i) : random());
    std::vector<uint8_t> onePass = source, twoPasses = source;
    transform->applyLUTToPixels(onePass.data(), kCount);
    transform->applyLUT({twoPasses.data(), kCount, 0});
    transform->applyLUT({twoPasses.data() + 4, kCount, 1});
    // Misses are counted and checked once, since a check for each value could print millions of
    // messages.
    size_t wrong = 0;
    for (size_t i = 0; i < kCount; ++i) {
        for (int c = 0; c < 3; ++c) {
            const uint8_t expected = cornerSum(lut, &source[4 * i], c);
            wrong += onePass[4 * i + size_t(c)] != expected || twoPasses[4 * i + size_t(c)] != expected;
        }
        wrong += onePass[4 * i + 3] != source[4 * i + 3] || twoPasses[4 * i + 3] != source[4 * i + 3];
    }
    EXPECT_EQ(wrong, 0u);
    // A record up to pixel 3 (exclusive) converts pixels 0 and 2 and nothing else.
    std::vector<uint8_t> pixels = source;
    transform->applyLUT({pixels.data(), 3, 0});
    for (int c = 0; c < 3; ++c) EXPECT_EQ(pixels[8 + size_t(c)], cornerSum(lut, &source[8], c));
    // Shows that the table really changes this grey, so the corner sum check above cannot pass on
    // an untouched pixel.
    EXPECT_NE(pixels[8], source[8]);
    EXPECT_TRUE(std::equal(pixels.begin() + 4, pixels.begin() + 8, source.begin() + 4));
    EXPECT_TRUE(std::equal(pixels.begin() + 12, pixels.end(), source.begin() + 12));
}

// Against Little CMS's float pipeline (rounded to 8 bits) on random pixels, one pass and every
// second pixel alike. Interpolating a table of 8-bit results missed by up to 13 levels (about 1 %
// of values by more than 2) where a colour leaves the display's gamut or nears its black; the
// curves and matrix of the two profiles keep every value within a level or two.
TEST(KVColorProfileTransformTest, ConversionKeepsCloseToTheFloatPipeline) {
    const auto transform = photoTransform();
    constexpr size_t kCount = 500'000;
    std::vector<uint8_t> pixels(kCount * 4);
    std::mt19937 random(7);
    for (uint8_t& byte : pixels) byte = uint8_t(random());
    const Data src = test::readFile(bundleProfile("Default_RGB")), dst = test::readFile(bundleProfile("iPhone"));
    cmsHPROFILE in = cmsOpenProfileFromMem(src.data(), cmsUInt32Number(src.size()));
    cmsHPROFILE out = cmsOpenProfileFromMem(dst.data(), cmsUInt32Number(dst.size()));
    // Float output avoids rounding to 8 bits inside the library, and the flag stops Little CMS
    // from replacing the pipeline with a precalculated one, which would bring errors of its own
    // into the reference.
    cmsHTRANSFORM reference = cmsCreateTransform(in, TYPE_RGBA_8, out, TYPE_RGB_FLT, 1, cmsFLAGS_NOOPTIMIZE);
    std::vector<float> expected(kCount * 3);
    // Has to come before the conversions below, which overwrite pixels in place.
    cmsDoTransform(reference, pixels.data(), expected.data(), cmsUInt32Number(kCount));
    cmsDeleteTransform(reference);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    std::vector<uint8_t> twoPasses = pixels;
    transform->applyLUTToPixels(pixels.data(), kCount);
    transform->applyLUT({twoPasses.data(), kCount, 0});
    transform->applyLUT({twoPasses.data() + 4, kCount, 1});
    EXPECT_EQ(pixels, twoPasses);
    long long sum = 0, absolute = 0, overTwo = 0;
    int largest = 0;
    for (size_t i = 0; i < kCount; ++i)
        for (size_t c = 0; c < 3; ++c) {
            // Float results can leave the range 0 to 1 for colours outside the display's gamut, so
            // they are clamped before rounding half up: 0.5 becomes level 128.
            const int level = int(std::floor(std::clamp(expected[3 * i + c], 0.0f, 1.0f) * 255.0f + 0.5f));
            const int difference = int(pixels[4 * i + c]) - level;
            // The signed sum shows a general shift, the absolute sum the size of the errors, which
            // could cancel out in the first. Over 1,500,000 values the limits below allow totals
            // of 30,000 and 75,000 levels.
            sum += difference;
            absolute += std::abs(difference);
            overTwo += std::abs(difference) > 2;
            largest = std::max(largest, std::abs(difference));
        }
    EXPECT_LE(double(absolute) / (3.0 * kCount), 0.05);
    EXPECT_LE(std::fabs(double(sum) / (3.0 * kCount)), 0.02);
    EXPECT_LE(largest, 2);
    EXPECT_EQ(overTwo, 0);
}

TEST(KVColorProfileTransformTest, PicturesConvertOnTheQueueAndArriveOnTheMainQueue) {
    const auto transform = photoTransform();
    const QImage picture = testPicture(97, 61);
    // Scale 2 and orientation Left go in so that the 1 and Up checked below show that neither is
    // carried over. The width stays 97, so the pixels are not turned either.
    const auto image = UIImage::imageWithCGImage(CGImage::create(picture, CGColorSpace::deviceRGB()), 2.0f,
                                                 UIImageOrientation::Left);
    std::shared_ptr<UIImage> result;
    bool called = false, onMainThread = false;
    // The callback writes to locals of this test, so the loop has to be turned until it has run
    // before the test returns.
    transform->convertImage(image, [&](std::shared_ptr<UIImage> converted) {
        called = true;
        onMainThread = RunLoop::isMainThread();
        result = std::move(converted);
    });
    EXPECT_FALSE(called) << "a conversion that starts answers later";
    runMainLoopUntil([&] { return called; });
    ASSERT_TRUE(result);
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(result->scale(), 1.0f);
    EXPECT_EQ(result->imageOrientation(), UIImageOrientation::Up);
    const auto& converted = result->CGImageRef();
    EXPECT_EQ(converted->colorSpace(), CGColorSpace::deviceRGB());
    EXPECT_FALSE(converted->hasAlpha());
    ASSERT_EQ(converted->width(), 97u);

    // Close to Little CMS converting every pixel itself.
    const Data src = test::readFile(bundleProfile("Default_RGB")), dst = test::readFile(bundleProfile("iPhone"));
    cmsHPROFILE in = cmsOpenProfileFromMem(src.data(), cmsUInt32Number(src.size()));
    cmsHPROFILE out = cmsOpenProfileFromMem(dst.data(), cmsUInt32Number(dst.size()));
    cmsHTRANSFORM reference = cmsCreateTransform(in, TYPE_RGBA_8, out, TYPE_RGBA_8, 1, cmsFLAGS_NOOPTIMIZE);
    const QImage source = picture.convertToFormat(QImage::Format_RGBA8888);
    // The result has no alpha, so both pictures are brought to the same four-byte layout before
    // their bytes are compared.
    const QImage got = converted->qImage().convertToFormat(QImage::Format_RGBA8888);
    int worst = 0;
    double total = 0;
    for (int y = 0; y < source.height(); ++y) {
        std::vector<uint8_t> expected(size_t(source.width()) * 4);
        cmsDoTransform(reference, source.constScanLine(y), expected.data(), cmsUInt32Number(source.width()));
        for (int x = 0; x < source.width() * 4; ++x) {
            // Little CMS leaves the extra output channel alone unless told to copy it, so expected
            // holds zeros there.
            if (x % 4 == 3) continue;
            const int difference = std::abs(int(got.constScanLine(y)[x]) - int(expected[size_t(x)]));
            worst = std::max(worst, difference);
            total += difference;
        }
    }
    cmsDeleteTransform(reference);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    // Little CMS's own 8-bit conversion rounds through 16-bit steps.
    const double mean = total / (3.0 * source.width() * source.height());
    EXPECT_LE(worst, 2);
    EXPECT_LT(mean, 0.1);
    std::printf("conversion against Little CMS: worst %d, mean %.3f levels\n", worst, mean);
}

TEST(KVColorProfileTransformTest, PicturesWithAlphaComeBackOpaque) {
    const auto transform = photoTransform();
    QImage picture(8, 8, QImage::Format_RGBA8888);
    picture.fill(QColor(200, 100, 50, 40));
    std::shared_ptr<const CGImage> result;
    transform->convertCGImage(CGImage::create(picture, CGColorSpace::deviceRGB()),
                              [&](std::shared_ptr<const CGImage> converted) { result = std::move(converted); });
    // An answer of none would look like no answer here: the wait would run to its time limit and
    // the next line would fail.
    runMainLoopUntil([&] { return result != nullptr; });
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->hasAlpha());
    EXPECT_EQ(result->qImage().pixelColor(3, 3).alpha(), 255);
}

TEST(KVColorProfileTransformTest, ConversionsThatCannotStartAnswerAtOnceWithNone) {
    const auto transform = photoTransform();
    int calls = 0;
    transform->convertImage(nullptr, [&](std::shared_ptr<UIImage> image) {
        EXPECT_FALSE(image);
        ++calls;
    });
    // The run loop was not turned, so the count proves that the callback ran inside the call.
    EXPECT_EQ(calls, 1);
    transform->convertCGImage(nullptr, [&](std::shared_ptr<const CGImage> image) {
        EXPECT_FALSE(image);
        ++calls;
    });
    EXPECT_EQ(calls, 2);
    // The bitmap context takes RGB only.
    const auto grey = CGImage::create(testPicture(4, 4, QImage::Format_Grayscale8), CGColorSpace::deviceGray());
    transform->convertCGImage(grey, [&](std::shared_ptr<const CGImage> image) {
        EXPECT_FALSE(image);
        ++calls;
    });
    EXPECT_EQ(calls, 3);
}

TEST(KVColorProfileTransformTest, ConversionsRunOneAfterAnotherInOrder) {
    const auto transform = photoTransform();
    std::vector<int> order;
    for (int i = 0; i < 4; ++i) {
        // The widths go 300, 240, 180, 120, so later pictures are less work and would tend to
        // overtake earlier ones if conversions ran side by side.
        const auto image = CGImage::create(testPicture(300 - 60 * i, 200), CGColorSpace::deviceRGB());
        // The index is captured by value because the callback runs after its loop pass has ended.
        // The list needs no lock, as the callbacks arrive on the main thread, where this test
        // waits.
        transform->convertCGImage(image, [&order, i](std::shared_ptr<const CGImage> converted) {
            EXPECT_TRUE(converted);
            order.push_back(i);
        });
    }
    runMainLoopUntil([&] { return order.size() == 4; });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace mv
