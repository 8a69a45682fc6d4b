#pragma once
// Threads, stacks and registers for the crash path, all signal-safe: the thread list from
// /proc/self/task, names from each thread's "comm", stack bounds from /proc/self/maps, and
// frame-pointer walks. Linux cannot suspend another thread from a handler, so each other thread
// is asked with a real-time signal to walk its own stack into a static slot; one that does not
// answer within 100 ms keeps an empty frame list.

#include <sys/types.h>
#include <ucontext.h>

#include <cstddef>
#include <cstdint>

namespace mv::betasdk {

inline constexpr size_t kTFMaxFrames = 128;
inline constexpr size_t kTFMaxThreads = 256;
inline constexpr size_t kTFRegisterCount = 20;

// The register keys in report order.
extern const char* const kTFRegisterNames[kTFRegisterCount];

// Installs the handler of the walk request; called with the crash handlers.
void tf_install_thread_walk_handler();

size_t tf_list_threads(pid_t* threads, size_t limit);
// "comm" of the thread, at most size - 1 bytes; empty when it cannot be read.
void tf_thread_name(pid_t thread, char* name, size_t size);

// The low and high end of the mapping that holds the address; false when none does.
bool tf_stack_bounds(uintptr_t address, uintptr_t& low, uintptr_t& high);

// The frames of an interrupted context: its pc, then the return addresses (minus one) along its
// frame-pointer chain within the stack that holds its stack pointer.
size_t tf_context_backtrace(const ucontext_t* context, uintptr_t* frames, size_t limit);
// Another thread's frames, walked by that thread on request; 0 when it does not answer.
size_t tf_request_thread_backtrace(pid_t thread, uintptr_t* frames, size_t limit);

// The 20 register values, by the table in TFCrashThreads.cpp. Null context: all 0.
void tf_context_registers(const ucontext_t* context, uint64_t values[kTFRegisterCount]);

}  // namespace mv::betasdk
