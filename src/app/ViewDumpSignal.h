#pragma once
// A look into the running program from outside, for developers and the end-to-end tests: when
// MYVELTORA_VIEW_DUMP names a file, each SIGUSR1 writes the text of every window's view tree
// there (describeViewTree, windows in the order they were shown), atomically. Its first line is
// "dump N": the number the request carried (a sigqueue value), else the count of requests; its
// second "frame F", the count of frames presented, with " behind" while the screen does not show
// the tree yet (PresentedFrames.h). Each window's tree follows a line "window", with " key" for
// the key window and " focused" while its desktop window has the keyboard focus, then where its
// picture lies. Without the variable the signal keeps its default action.
namespace mv {

void installViewDumpOnSignal();

}  // namespace mv
