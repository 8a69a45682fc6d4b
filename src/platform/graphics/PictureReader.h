#pragma once
// Pictures from outside are decoded in a process of their own, never in the program: a decoder
// that a crafted file makes allocate without end, work without end or run code of the file's
// choosing reaches only that process. The reader is the program's own executable started again in
// a reading mode (found at /proc/self/exe, so the installed program, the build tree and the tests
// work alike), before any `main` runs. It gets the picture's bytes as a descriptor, not a path,
// loads its decoders, and then, the moment a request comes, holds itself to the request's ceilings
// (RLIMIT_DATA above what it has, RLIMIT_CPU as a backstop) and shuts itself off from files,
// sockets, programs and other processes (seccomp) before it reads a byte. The program watches its
// CPU time and the clock, kills it past them, and checks what comes back like any outside input.
//
// One process reads one picture, and the next is started as one is taken, so that a pick waits
// for no start-up. A run of thumbnails is read by one reader kept for the run (a start-up costs
// more than a thumbnail), with the same ceilings for each picture, until it has spent 10 s of CPU
// or refused one; what is read outside a run is read by a reader that has read nothing before, and
// a spare waits beside a run for the pick after it. A kept reader not taken within a few seconds is
// ended, a spare within half a minute. What a reader answers is checked as outside input: the
// picture asked for, at the size asked, or it is refused.
#include "platform/graphics/PictureFormat.h"
#include "platform/graphics/PictureProfile.h"

#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QSize>

#include <cstdint>
#include <string>

class QIODevice;

namespace mv {

struct PictureReadRequest {
    PictureFormat format = PictureFormat::Png;
    // The size to read at; invalid: the picture's own.
    QSize scaledSize;
    bool autoTransform = false;
    // What the decoder needs for the picture's declared size and coding (DecodeBytes.h,
    // JpegLayout.h): the reader's memory ceiling is this and its slack, and no image the decoder
    // makes may be larger (Qt's own check, before it makes one).
    uint64_t decodeBytes = 0;
    // Seconds of CPU the reader may use on it (pictureReaderCpuSeconds).
    double cpuSeconds = 0;
    // One of a run of pictures read one after another (thumbnails): read by a reader kept for the
    // run, which starts once for all of them.
    bool inARun = false;
    // The picture's own size, from its header (what its decoder makes of it read whole): the
    // reader's answer must be `scaledSize`, or this, turned with `autoTransform`.
    QSize size = QSize();
    // Bytes of the colour profile the picture carries (0: none): making its transform costs CPU
    // of its own, which its pixels do not account for (colorMatchCpuSeconds); more for a CMYK
    // picture's inks.
    uint64_t profileBytes = 0;
    bool inks = false;
};

struct PictureRead {
    // The pixels, or a null image with `refusal` saying why in a sentence for the user.
    QImage image;
    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone;
    std::string refusal;
    // Its colours, matched into sRGB from the profile it carries (PictureColorMatch.h), or not.
    PictureColor color = PictureColor::Untagged;
    // Read by a reader that had read no other picture: no other file's code can have answered
    // for it (a pick's is; a run's kept reader has read the run's).
    bool byAFreshReader = false;
};

// What a request holds its reader to: what Qt may allocate for its image (MB), the data it may
// add to what it has, and its CPU: its pixels' and, beside them, its profile's.
struct PictureReaderCeilings {
    int32_t allocationLimitMB = 0;
    uint64_t dataBytes = 0;
    uint32_t cpuMilliseconds = 0;
    bool operator==(const PictureReaderCeilings&) const = default;
};
PictureReaderCeilings pictureReaderCeilings(const PictureReadRequest& request);

// Bytes of data the reader may take above what it has once loaded and what the picture's decoder
// needs: what it keeps beside the decoder's own (its answer's pixels, Qt's state, the C library's
// arenas). The test builds' allocator adds its own records and red zones to every block.
#ifdef __SANITIZE_ADDRESS__
inline constexpr uint64_t kPictureReaderSlackBytes = uint64_t(160) << 20;
#else
inline constexpr uint64_t kPictureReaderSlackBytes = uint64_t(40) << 20;
#endif
// Seconds of CPU time the reader may use on one picture: a start, and its megapixels at a rate of
// its kind's decoder on a photo (PictureFormat's rates in ReducedImageFile.cpp), with room for a
// machine whose cores are all busy, up to the most any picture may take (PictureReader.cpp).
double pictureReaderCpuSeconds(double megapixels, double secondsPerMegapixel);
// Seconds of CPU a reader kept for a run of pictures spends before it takes no more requests.
inline constexpr double kPictureReaderRunCpuSeconds = 10;
// Seconds a spare reader waits to be taken before it is ended: a pick may come after a long look
// at the grid, and a spare ended by then leaves the pick to wait for a reader's start.
inline constexpr double kSpareReaderSeconds = 30;
// Seconds the reader kept for a run waits for the run's next picture before it is ended.
inline constexpr double kKeptReaderSeconds = 5;

// The picture on `device` (a file, or bytes in memory) read by a reader process. Any thread;
// blocks until the reader answers, fails or is killed.
PictureRead readPictureInReader(QIODevice& device, const PictureReadRequest& request);

// The decode a reader runs, in the calling process: for the fuzz targets and benchmarks that hold
// a decoder to the walks' bounds or time it against the reader. `error`, `transformation` and
// `color` are the reader's.
QImage decodePicture(QIODevice& device, const PictureReadRequest& request, QImageReader::ImageReaderError& error,
                     QImageIOHandler::Transformations& transformation, PictureColor* color = nullptr);

// The dynamic loader this program names as its interpreter: one it may have been started through.
std::string programInterpreter();

// Words for a reader that failed.
std::string pictureNeedsTooMuchMemory();
std::string pictureTakesTooLong();
std::string pictureReaderStopped();
// Its answer was not the picture asked for (another size or format, or colours missing).
std::string pictureReaderAnsweredNoPicture();
// Its check of itself failed for a cause of the moment: that picture only.
std::string pictureReaderFailedItsCheck();
// Kept waiting for cores past the backstop: not the picture's doing.
std::string pictureReaderHeldUp();
// Words for a system where no reader can run (said for every picture once found), with why.
std::string noPictureCanBeReadHere(const std::string& why);
std::string readerNotAllowedToHoldItself();
std::string readerStartedThroughLoader();
std::string readerNotStarted(int error);
std::string readerRefusedThreads();

}  // namespace mv
