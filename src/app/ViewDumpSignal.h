#pragma once
// A look into the running program from outside, for developers and the end-to-end tests: when
// MYVELTORA_VIEW_DUMP names a file, each SIGUSR1 writes the text of every window's view tree
// there (describeViewTree, windows in the order they were shown), atomically, its first line
// "dump N" counting the requests. Without the variable the signal keeps its default action.
namespace mv {

void installViewDumpOnSignal();

}  // namespace mv
