// Counts the program's heap allocations: linking AllocationCounter.cpp replaces the global
// allocation functions, so only whole programs that want counting link it.
#pragma once

namespace mv::engine::test {

// Allocations made through operator new since the program started.
long allocationCount();

}  // namespace mv::engine::test
