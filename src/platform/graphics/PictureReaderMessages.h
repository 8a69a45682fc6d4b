#pragma once
// What the program and its picture reader (PictureReader.h) tell each other over their socket: one
// request, with the picture's bytes as a descriptor beside it, the reader's mark that it has taken
// it, and one answer of a fixed head and the pixels. The head comes from a process that decodes
// outside pictures: the program checks it as it checks any outside input before it makes room for
// the pixels.
#include "platform/graphics/PictureFormat.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <optional>

namespace mv {

inline constexpr uint32_t kPictureRequestMagic = 0x4d565051;  // "MVPQ"
inline constexpr uint32_t kPictureAnswerMagic = 0x4d565041;   // "MVPA"
// The reader's first byte on each request, sent as it takes it: what it spends from then on is the
// picture's; a reader just started may still have been loading its decoders when the request came.
inline constexpr uint8_t kPictureRequestTaken = 0x54;  // "T"

// What the reader is asked to do, and held to while it does it.
struct PictureRequest {
    uint32_t magic = kPictureRequestMagic;
    uint8_t format = 0;  // PictureFormat
    uint8_t autoTransform = 0;
    uint8_t testHook = 0;  // PictureReaderHook; test builds only
    // One of a run (thumbnails): the reader waits for the next request once it has answered.
    uint8_t inARun = 0;
    int32_t scaledWidth = 0, scaledHeight = 0;  // 0: read at its own size
    int32_t allocationLimitMB = 0;
    uint64_t dataCeiling = 0;  // bytes of data the reader may add to what it has
    uint32_t cpuMilliseconds = 0;
};

enum class PictureAnswer : uint32_t {
    Read = 1,
    // The decoder turned the picture down: its handler cannot read it, or it is damaged.
    Unsupported,
    Damaged,
    // An allocation failed at the reader's memory ceiling.
    OutOfMemory,
};

// What the reader makes of a request that a test asks of it, in the test builds
// (PictureReaderTestHooks.h).
enum class PictureReaderHook : uint8_t {
    None,
    Crash,
    Spin,
    Allocate,
    Escape,
    Descriptors,
    SpinToLimit,
    Dribble,
    Stop,
    Linger,
    AnswerAhead,
};

struct PictureAnswerHead {
    uint32_t magic = kPictureAnswerMagic;
    uint32_t answer = 0;  // PictureAnswer
    int32_t width = 0, height = 0;
    int32_t format = 0;  // QImage::Format
    int32_t transformation = 0;  // QImageIOHandler::Transformations
    uint32_t color = 0;          // PictureColor
    int32_t colorCount = 0;
    uint32_t colors[256] = {};
    uint64_t pixelBytes = 0;
};

// The picture the program asked its reader for: the answer must be that, or it is refused.
struct AskedPicture {
    PictureFormat format = PictureFormat::Png;
    // The size asked: the one it is scaled to, or the picture's own from its header.
    QSize size;
    // Turned by its EXIF orientation: a quarter turn swaps its sides.
    bool turned = false;
    uint64_t mostPixelBytes = 0;
};

// The image a head announces, made with room for its pixels (its bytes, image.sizeInBytes(),
// follow the head), or none when the head is not the answer asked for: another magic or answer, a
// size other than the one asked, a format the format's decoder does not yield, a colour table or
// byte count that does not fit, or more than the most bytes asked.
std::optional<QImage> imageOfAnswerHead(const PictureAnswerHead& head, const AskedPicture& asked);

// Whether a decoder of `format` (with the scaling, turning and colour matching after it) yields
// images in `image`.
bool decoderYields(PictureFormat format, QImage::Format image);

// The highest colour index the pixels of an indexed image use; -1 for any other image or none.
int mostColorIndexUsed(const QImage& image);
// Whether every pixel of an indexed image has its colour in the table: Qt draws an index past the
// table from whatever memory follows it.
inline bool colorsCoverPixels(const QImage& image) { return mostColorIndexUsed(image) < image.colorCount(); }

}  // namespace mv
