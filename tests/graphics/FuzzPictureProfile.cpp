// Feeds arbitrary bytes to the profile path of a picture's reader: read as a picture's own bytes
// by the profile walk of each format, and carried as a profile in a JPEG's APP2 segments, then
// matched into sRGB on small images of each kind the decoders make, as a grey and as a colour
// picture's, and as a CMYK JPEG's profile.
// Nothing may crash or hang, and what the matching allocates stays within what the reader is
// allowed for a profile of that size (DecodeBytes.h), beside the images' own bytes.
#include "platform/graphics/DecodeBytes.h"
#include "platform/graphics/PictureColorMatch.h"
#include "platform/graphics/PictureProfile.h"
#include "AllocatedPeak.h"
#include "TaggedPhotos.h"

#include <QBuffer>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

mv::PictureProfile profileOf(const std::string& bytes, mv::PictureFormat format) {
    QByteArray data = QByteArray::fromStdString(bytes);
    QBuffer device(&data);
    device.open(QIODevice::ReadOnly);
    return mv::pictureProfileOf(device, format);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The bytes as a picture of each format whose profile is read.
    const std::string raw(reinterpret_cast<const char*>(data), size);
    for (const auto format : {mv::PictureFormat::Jpeg, mv::PictureFormat::Png, mv::PictureFormat::Webp}) {
        const mv::PictureProfile profile = profileOf(raw, format);
        if (profile.icc.size() > mv::kMostPictureProfileBytes) std::abort();
    }
    mv::PictureProfile carried = profileOf(mv::test::jpegWithProfile("\xFF\xD8\xFF\xD9", data, size), mv::PictureFormat::Jpeg);
    if (carried.icc.empty()) return 0;
    if (carried.icc != std::vector<uint8_t>(data, data + size)) std::abort();

    QImage images[] = {QImage(8, 4, QImage::Format_RGB32), QImage(8, 4, QImage::Format_ARGB32_Premultiplied),
                       QImage(8, 4, QImage::Format_Grayscale8), QImage(8, 4, QImage::Format_RGBA64),
                       QImage(8, 4, QImage::Format_Grayscale16),
                       QImage(8, 4, QImage::Format_Indexed8)};
    for (QImage& image : images) {
        image.fill(0);
        if (image.format() == QImage::Format_Indexed8) image.setColorTable({qRgb(10, 200, 30), qRgba(1, 2, 3, 4)});
    }
    const uint64_t allocated = mv::test::allocatedPeak([&] {
        // As the pixels of a grey picture and of a colour one, whichever the profile fits.
        for (const auto pixels : {mv::PictureSpace::Gray, mv::PictureSpace::Rgb}) {
            carried.pixels = pixels;
            for (QImage& image : images) (void)mv::matchToSRGB(image, carried);
        }
        // A CMYK picture's, for a thumbnail's few pixels (a pick's grid of inks is sampled through
        // the same unoptimised transform, at a second's cost a profile); a colour picture's for a
        // pick's many, through Little CMS's optimised transform.
        mv::PictureColor why;
        (void)mv::colorMatchTransform(carried.icc, TYPE_CMYK_8_REV, TYPE_BGRA_8, 32, why);
        (void)mv::colorMatchTransform(carried.icc, TYPE_BGRA_8, TYPE_BGRA_8, mv::mostPixelsMatchedExactly(TYPE_BGRA_8), why);
    });
    // The images converted for matching, and the sanitizer's own records of each block.
    constexpr uint64_t kImagesAndRecords = uint64_t(1) << 20;
    const uint64_t allowed = mv::profileMatchBytes(size) + kImagesAndRecords;
    if (mv::test::countsAllocations() && allocated > allowed) {
        std::fprintf(stderr, "matching a profile of %zu bytes allocated %llu, past %llu\n", size,
                     static_cast<unsigned long long>(allocated), static_cast<unsigned long long>(allowed));
        std::abort();
    }
    return 0;
}
