#pragma once
// The reader's side of PictureReader.h: the program's executable started with this argument reads
// one picture from its socket (descriptor 3) and ends, before any `main` runs.

#include <cstddef>

namespace mv {

inline constexpr const char* kPictureReaderArgument = "--read-one-picture";
inline constexpr int kPictureReaderSocket = 3;

// Sends all of `bytes` to the program over the socket; false when it is gone.
bool sendToProgram(const void* bytes, size_t size);

// Loads the decoders, waits for the request, holds itself to its ceilings, reads and answers, and
// ends the process.
[[noreturn]] void runPictureReader();

}  // namespace mv
