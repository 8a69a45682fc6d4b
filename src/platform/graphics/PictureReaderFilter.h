#pragma once
// The reader's seccomp filter (PictureReader.h): what a decoder needs, and nothing else.
#include <seccomp.h>

namespace mv {

// The reader's exit status when this system will not let it hold itself to its ceilings or load
// its filter: no picture can be read here, whatever the picture.
inline constexpr int kReaderCannotHoldItself = 3;

// A filter that refuses every call by default and allows reading and writing the descriptors the
// reader has, memory of its own, threads, futexes, clocks, signals to itself and ending; none when
// libseccomp cannot make it. Loaded by the caller once its ceilings are set.
scmp_filter_ctx pictureReaderFilter();

}  // namespace mv
