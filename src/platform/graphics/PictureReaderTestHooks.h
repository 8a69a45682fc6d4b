#pragma once
// What the test build (MV_TEST_HOOKS) makes a picture reader do in place of a crafted picture
// (MYVELTORA_PICTURE_READER_HOOK, PictureReaderMessages.h): each tries one part of the reader's
// containment from inside the real reader, after its filter and ceilings are in place.
#include "platform/graphics/PictureReaderMessages.h"

#include <sys/types.h>

#include <initializer_list>

namespace mv {

// The hook a test named in MYVELTORA_PICTURE_READER_HOOK; None in every other build.
PictureReaderHook pictureReaderHook();

#ifdef MV_TEST_HOOKS
// Runs before the reader reads `picture` for `program`: crashes, spins, allocates, stops, dribbles
// an answer (at the size `asked`), tries each way out of the reader from this thread and one of Qt's
// pool, or lists the descriptors it holds (those it may hold are `ownDescriptors`); a way out not
// refused, or a descriptor not its own, is named on standard error and the reader crashes.
void runHookBeforeReading(PictureReaderHook hook, pid_t program, int picture, std::initializer_list<int> ownDescriptors,
                          QSize asked);
// Runs once the reader has answered `answered`: lingers without end, or writes another answer
// ahead of any request.
void runHookAfterAnswering(PictureReaderHook hook, const PictureAnswerHead& answered);
#endif

}  // namespace mv
