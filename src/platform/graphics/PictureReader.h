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
// or refused one. A spare or a kept reader not taken within a few seconds is ended.
#include "platform/graphics/PictureFormat.h"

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
    // The most megabytes the decoder's image may take (Qt's own check, before it makes it).
    int allocationLimitMB = 0;
    // One of a run of pictures read one after another (thumbnails): read by a reader kept for the
    // run, which starts once for all of them.
    bool inARun = false;
};

struct PictureRead {
    // The pixels, or a null image with `refusal` saying why in a sentence for the user.
    QImage image;
    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone;
    std::string refusal;
};

// Bytes of data the reader may take above what it has once loaded: all a decoder may make
// within the walks' bounds (DecodeBytes.h, JpegLayout.h) and what it keeps beside them. The test
// builds' allocator adds its own records and red zones to every block.
#ifdef __SANITIZE_ADDRESS__
inline constexpr uint64_t kPictureReaderSlackBytes = uint64_t(160) << 20;
#else
inline constexpr uint64_t kPictureReaderSlackBytes = uint64_t(40) << 20;
#endif
// Seconds of CPU time the reader may use on one picture, and of the clock it may take. A photo
// at the walks' bounds decodes in about 1 s; the test builds' allocator is slower, and their
// machines busier.
#ifdef NDEBUG
inline constexpr double kPictureReaderCpuSeconds = 1.6;
inline constexpr double kPictureReaderClockSeconds = 8;
#else
inline constexpr double kPictureReaderCpuSeconds = 4;
inline constexpr double kPictureReaderClockSeconds = 60;
#endif
// Seconds a spare reader waits to be taken before it is ended.
inline constexpr double kSpareReaderSeconds = 5;

// The picture on `device` (a file, or bytes in memory) read by a reader process. Any thread;
// blocks until the reader answers, fails or is killed.
PictureRead readPictureInReader(QIODevice& device, const PictureReadRequest& request);

// The decode a reader runs, in the calling process: for the fuzz targets and benchmarks that hold
// a decoder to the walks' bounds or time it against the reader. `error` and `transformation` are
// the reader's.
QImage decodePicture(QIODevice& device, const PictureReadRequest& request, QImageReader::ImageReaderError& error,
                     QImageIOHandler::Transformations& transformation);

// Words for a reader that failed.
std::string pictureNeedsTooMuchMemory();
std::string pictureTakesTooLong();
std::string pictureReaderStopped();
// Stopped, or kept waiting for cores past the backstop: not the picture's doing.
std::string pictureReaderHeldUp();
// Words for a system where no reader can run (said for every picture once found), with why.
std::string noPictureCanBeReadHere(const std::string& why);
std::string readerNotAllowedToHoldItself();
std::string readerStartedThroughLoader();
std::string readerNotStarted(int error);

}  // namespace mv
