#pragma once
// The program's heap on huge pages, where the system gives them to those who ask (transparent
// huge pages in "madvise" mode). Each first touch of a page costs a fault, dear on a virtual
// machine; at start-up the program touches thousands of pages, and a huge page is one fault for
// 512 of them. Once the start is through, the heap gives back what large one-off work left free.

namespace mv {

// Once, first thing in main: grows the C library's heap by a room asked for on huge pages and
// keeps it (not handed back at each free), with large blocks such as pictures taken from it
// rather than mapped and faulted in anew each time. Does nothing under a sanitizer's allocator.
void growHeapOnHugePages();

// Once the first frame is up (main thread): each of the heap's arenas, the threads' too, keeps
// at most a few window-sized pictures free at its top, and from then on large work ended gives
// the heap's free pages back. Before it nothing is given back, so the start keeps its room.
void startGivingHeapBack();

// After large one-off work (a peer's large archive read, a photo decoded), on the thread it ran
// on: a moment later the main loop gives every free page of the heap back to the system, once for
// a burst of such work. Without it a freed block stays resident for the session, as do the free
// pages of a thread's arena.
void largeHeapWorkEnded();

// Asks for the huge pages wholly within `from` to `to` (memory of the process's own, mapped): each
// is made at its first touch, whole, or at once with `makeNow` (one call for them all, their
// contents kept; where the system cannot, at first touch after all).
void adviseHugePages(const void* from, const void* to, bool makeNow = false);

// How many times the heap has given its free pages back.
unsigned heapGiveBacks();

}  // namespace mv
