#pragma once
// The reader's side of PictureReader.h: the program's executable started with this argument reads
// one picture from its socket (descriptor 3) and ends, before any `main` runs.

#include <cstddef>

namespace mv {

inline constexpr const char* kPictureReaderArgument = "--read-one-picture";
// The reader's descriptors, each at a number of its own, so that its filter lets it read these
// and no other: 0 and 1 on /dev/null, 2 its standard error (a pipe the program reads), the socket
// to the program, its memory record, and the picture it reads now.
inline constexpr int kPictureReaderSocket = 3;
inline constexpr int kPictureReaderRecord = 4;
inline constexpr int kPictureReaderPicture = 5;
// Threads Qt's pool may use to scale and convert a picture, made before the filter: none can be
// made after it.
inline constexpr int kPictureReaderPoolThreads = 4;
// Its threads' records (/proc/self/task/ID/status), opened at these numbers before the filter and
// read once it is in place, that each thread is held by it; closed before the picture is read.
inline constexpr int kPictureReaderThreadRecords = 6;
inline constexpr int kPictureReaderMostThreads = 8;
// Bytes of heap a reader's request is given on huge pages, made resident as its decode touches
// them, within the least data any picture's ceiling allows it (the slack, PictureReader.h).
inline constexpr size_t kPictureReaderRoomBytes = size_t(30) << 20;
// The reader's exit status when the system refused it the threads it needs (a limit on processes).
inline constexpr int kReaderRefusedThreads = 4;
// Its exit status when its check of itself failed for a cause of the moment (a thread came or went
// as it listed them, a descriptor it needs not had): that picture is not read, the next reader may
// well pass.
inline constexpr int kReaderFailedItsCheck = 5;

// Sends all of `bytes` to the program over the socket; false when it is gone.
bool sendToProgram(const void* bytes, size_t size);

// Loads the decoders, waits for the request, holds itself to its ceilings, reads and answers, and
// ends the process.
[[noreturn]] void runPictureReader();

}  // namespace mv
