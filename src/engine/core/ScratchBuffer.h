// Work space for a conversion: on the stack up to N doubles, on the heap beyond. Conversions keep
// their intermediate values here rather than in their objects, so that one prepared conversion
// can serve several threads at once without allocating for ordinary channel counts.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace mv::engine {

template <std::size_t N = 1024>
class ScratchBuffer {
public:
    explicit ScratchBuffer(std::size_t count) {
        if (count > N) mHeap.resize(count);
    }
    double* data() { return mHeap.empty() ? mInline.data() : mHeap.data(); }
    double& operator[](std::size_t i) { return data()[i]; }

private:
    std::array<double, N> mInline;
    std::vector<double> mHeap;
};

}  // namespace mv::engine
