#pragma once
// The program's heap on huge pages, where the system gives them to those who ask (transparent
// huge pages in "madvise" mode). Each first touch of a page costs a fault, dear on a virtual
// machine; at start-up the program touches thousands of pages, and a huge page is one fault for
// 512 of them.

namespace mv {

// Once, first thing in main: grows the C library's heap by a room asked for on huge pages and
// keeps it (not handed back at each free), with large blocks such as pictures taken from it
// rather than mapped and faulted in anew each time. Does nothing under a sanitizer's allocator.
void growHeapOnHugePages();

}  // namespace mv
