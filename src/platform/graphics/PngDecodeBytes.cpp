// What the PNG decoder makes: an image of the depth and channels of the picture's header (16-bit
// pictures at 8 bytes a pixel, palette and grey ones at 1), room for each chunk but the pixels' as
// long as it says it is, and every text chunk inflated and kept in several copies, before and after
// the pixels. The walk stops at the first chunk past what may be inflated: a file of thousands of
// such chunks would cost as many inflations before it is refused.
#include "platform/graphics/DecodeBytes.h"
#include "platform/graphics/DeviceBytes.h"
#include "platform/graphics/PngRows.h"

#include <QIODevice>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace mv {

namespace {

// The decoder's own limit on a picture's side.
constexpr uint32_t kLargestPngSide = 1000000;
// Copies of each text the decoder and its reader keep (measured at three), and of a colour profile.
constexpr uint64_t kTextCopies = 8, kProfileCopies = 4;

// The bytes `length` bytes of deflated data inflate to, read on to at most `most` + 1 of them.
uint64_t inflatedBytes(DeviceBytes& in, uint64_t length, uint64_t most) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return 0;
    uint8_t input[4096], output[16384];
    uint64_t total = 0;
    int status = Z_OK;
    while (status == Z_OK && total <= most) {
        if (stream.avail_in == 0) {
            const size_t part = size_t(std::min<uint64_t>(length, sizeof input));
            if (part == 0 || !in.read(input, part)) break;
            length -= part;
            stream.next_in = input;
            stream.avail_in = uInt(part);
        }
        stream.next_out = output;
        stream.avail_out = sizeof output;
        status = inflate(&stream, Z_NO_FLUSH);
        total += sizeof output - stream.avail_out;
        if (status == Z_BUF_ERROR && stream.avail_in == 0) status = Z_OK;
    }
    inflateEnd(&stream);
    in.skip(length);
    return total;
}

// Reads on through the chunk's data past the null that ends each of `fields` texts; false when
// they are not there.
bool skipTexts(DeviceBytes& in, uint64_t& length, int fields) {
    while (fields > 0 && length > 0) {
        --length;
        if (in.byte() == 0) --fields;
        if (in.ended()) return false;
    }
    return fields == 0;
}

// What its header says: bit depth, colour type, interlace method.
bool decodesReduced(uint8_t depth, uint8_t colour, uint8_t interlace) {
    return depth == 8 && (colour == 2 || colour == 4 || colour == 6) && interlace == 0;
}

}  // namespace

bool pngDecodesReduced(QIODevice& device) {
    const QByteArray head = device.peek(8 + 8 + 13);
    if (head.size() < 8 + 8 + 13) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(head.constData());
    return decodesReduced(bytes[24], bytes[25], bytes[28]);
}

std::optional<DecodedImage> decodedPngOf(QIODevice& device) {
    DeviceBytes in(device);
    uint8_t head[8 + 8 + 13];
    if (!in.read(head, sizeof head) || std::memcmp(head + 12, "IHDR", 4) != 0 || be32(head + 8) != 13)
        return std::nullopt;
    const uint32_t width = be32(head + 16), height = be32(head + 20);
    const uint8_t depth = head[24], colour = head[25], interlace = head[28];
    if (width == 0 || height == 0 || width > kLargestPngSide || height > kLargestPngSide) return std::nullopt;
    in.skip(4);

    bool transparency = false, palette = false, pixelsSeen = false;
    uint64_t text = 0, profile = 0, otherChunks = 0;
    const auto left = [](uint64_t inflated) { return kMostPngTextBytes - std::min(inflated, kMostPngTextBytes); };
    while (text <= kMostPngTextBytes && profile <= kMostPngTextBytes) {
        uint8_t chunk[8];
        if (!in.read(chunk, sizeof chunk)) break;
        uint64_t length = be32(chunk);
        // The decoder makes room for a chunk as long as it says it is before it reads it; one
        // past the end of the file is never read whole.
        if (length > 0x7FFFFFFF || length + 4 > in.size() - in.position()) return std::nullopt;
        const auto is = [&](const char* type) { return std::memcmp(chunk + 4, type, 4) == 0; };
        if (is("IEND")) break;
        if (is("IDAT")) pixelsSeen = true;
        else otherChunks += is("sPLT") ? 2 * length : length;
        if (is("tRNS") && !pixelsSeen) transparency = true;
        if (is("PLTE") && !pixelsSeen) palette = length <= 3 * 256;
        if (is("tEXt")) text += length;
        if (is("zTXt") && skipTexts(in, length, 1) && length > 0) {
            in.skip(1);  // the way it is compressed
            text += inflatedBytes(in, length - 1, left(text));
            length = 0;
        }
        if (is("iTXt") && length >= 2 && skipTexts(in, length, 1) && length >= 2) {
            const bool compressed = in.byte() != 0;
            in.skip(1);
            length -= 2;
            if (compressed && skipTexts(in, length, 2)) {
                text += inflatedBytes(in, length, left(text));
                length = 0;
            } else {
                text += length;
            }
        }
        if (is("iCCP") && skipTexts(in, length, 1) && length > 0) {
            in.skip(1);
            profile += inflatedBytes(in, length - 1, left(profile));
            length = 0;
        }
        if (!in.skip(length + 4)) break;
    }

    DecodedImage image;
    image.size = QSize(int(width), int(height));
    const bool alpha = (colour & 4) != 0 || transparency;
    if (colour == 0) {
        image.format = depth == 1    ? QImage::Format_Mono
                       : depth == 16 ? (transparency ? QImage::Format_RGBA64 : QImage::Format_Grayscale16)
                       : depth == 8 && !transparency ? QImage::Format_Grayscale8
                                                     : QImage::Format_Indexed8;
    } else if (colour == 3 && palette) {
        image.format = depth == 1 ? QImage::Format_Mono : QImage::Format_Indexed8;
    } else if (depth == 16 && colour != 3) {
        image.format = alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
    } else {
        image.format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        image.decodesReduced = decodesReduced(depth, colour, interlace);
    }
    // Read by rows and reduced as they come, whatever its size (PngRows.h).
    if (pngReadByRows(depth, colour, interlace)) image.decodesReduced = true;
    image.tableWithAlpha = transparency && (image.format == QImage::Format_Indexed8 || image.format == QImage::Format_Mono);
    const std::string most = " (more than " + std::to_string(kMostPngTextBytes >> 20) + " MB inflated).";
    if (profile > kMostPngTextBytes) image.refusal = "The picture carries too large a colour profile to be read" + most;
    else if (text > kMostPngTextBytes) image.refusal = "The picture carries too much text to be read" + most;
    // A pointer to each row, and a few rows of the widest kind.
    image.otherBytes = uint64_t(height) * 8 + uint64_t(width) * 48 + text * kTextCopies + profile * kProfileCopies + otherChunks +
                       profileMatchBytes(profile);
    image.profileBytes = profile;
    return image;
}

}  // namespace mv
