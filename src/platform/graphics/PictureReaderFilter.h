#pragma once
// The reader's seccomp filter (PictureReader.h): what a decoder needs, and nothing else.
#include <seccomp.h>

namespace mv {

// The reader's exit status when this system will not let it hold itself to its ceilings or load
// its filter: no picture can be read here, whatever the picture.
inline constexpr int kReaderCannotHoldItself = 3;

// A filter that refuses every call by default and allows reading its own descriptors, writing,
// memory of its own, futexes, clocks, signals to itself and ending, and no new thread; none when
// libseccomp cannot make it. Loaded by the caller once its ceilings are set and its threads made:
// it holds every thread of the process at once, with no-new-privileges, or its load fails.
scmp_filter_ctx pictureReaderFilter();

}  // namespace mv
