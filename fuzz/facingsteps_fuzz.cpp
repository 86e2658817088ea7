// Facing steps between two angles of any bit patterns: the count always
// returns, lies in -4..4, and swapping the angles negates it.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "simulator/people/h/QHFacingSteps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8)
        return 0;
    float first = 0.0f, second = 0.0f;
    std::memcpy(&first, data, 4);
    std::memcpy(&second, data + 4, 4);
    const int32_t steps = CountFacingSteps(first, second);
    k2gfuzz::Check(steps >= -4 && steps <= 4);
    k2gfuzz::Check(CountFacingSteps(second, first) == -steps);
    return 0;
}
