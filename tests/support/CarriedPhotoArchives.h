#pragma once
// Palette archives as a nearby device sends them, carrying a photo: a sound one of a given size,
// or any bytes at all in the photo's place.
#include "colormodel/palettes/CLUserLibrary.h"
#include "colormodel/palettes/PaletteCoding.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/graphics/Image.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <plist/plist.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace mv::test {

// A palette that carries a photo of that size in one colour (its PNG is small whatever its size).
inline std::string paletteArchiveWithPhoto(const std::shared_ptr<CLUserLibrary>& palette, int width, int height,
                                           QColor colour = Qt::darkCyan) {
    registerPaletteCodingClasses();
    QImage pixels(width, height, QImage::Format_RGB32);
    pixels.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    pixels.save(&buffer, "PNG");
    pixels = QImage();
    palette->setCarriedExtractionImage(UIImage::imageWithData({reinterpret_cast<const uint8_t*>(png.data()), size_t(png.size())}));
    palette->setEncodeExtractionImage(true);
    const Data bytes = KeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const Coding>(palette));
    return std::string(bytes.begin(), bytes.end());
}

inline std::string paletteArchiveWithPhoto(const std::string& name, int width, int height) {
    auto palette = CLUserLibrary::create();
    palette->setName(name);
    return paletteArchiveWithPhoto(palette, width, height);
}

// A palette carrying these bytes as its photo, whatever they hold: the photo of a palette archived
// with one, replaced in the archive.
inline std::string paletteArchiveCarrying(const std::string& name, const std::string& photo) {
    const std::string archive = paletteArchiveWithPhoto(name, 2, 2);
    plist_t root = nullptr;
    plist_from_bin(archive.data(), uint32_t(archive.size()), &root);
    plist_t objects = plist_dict_get_item(root, "$objects");
    for (uint32_t i = 0; i < plist_array_get_size(objects); ++i) {
        plist_t item = plist_array_get_item(objects, i);
        char* bytes = nullptr;
        uint64_t length = 0;
        if (plist_get_node_type(item) != PLIST_DATA) continue;
        plist_get_data_val(item, &bytes, &length);
        if (length >= 8 && std::string(bytes, 8) == "\x89PNG\r\n\x1a\n") plist_set_data_val(item, photo.data(), photo.size());
        std::free(bytes);
    }
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &out, &length);
    std::string replaced(out, length);
    plist_to_bin_free(out);
    plist_free(root);
    return replaced;
}

}  // namespace mv::test
