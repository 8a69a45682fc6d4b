#pragma once
// A launch on a home that another process holds: the holder, when it is a copy of this program,
// is asked to show its window, and this launch ends. A copy still starting (it answers once its
// window is made) is waited for while it runs; one that is stopped or does not answer, and a lock
// that another program holds, are said in a window of this launch, with what holds the home, and
// it ends when the user has read it. Nothing is written to the home meanwhile.
#include "platform/foundation/HomeClaim.h"

#include <optional>
#include <string>

namespace mv {

// The status to end this launch with; none when the home was freed meanwhile and this launch
// holds it now (or cannot know), so that it starts.
std::optional<int> handOverToHomeHolder(int argc, char** argv);

// What the window says, for the tests of its words.
struct HomeHeldWords {
    std::string title, message;
};
// `taken`: another user's program listens where the holder would answer.
HomeHeldWords homeHeldWords(const HomeHolder& holder, const std::string& home, const std::optional<ShowNameTaken>& taken);

}  // namespace mv
