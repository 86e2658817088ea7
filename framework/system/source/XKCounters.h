#pragma once
// Counter helpers shared by the timer and the processor-speed measurement.

#include <cstdint>

// What one counter reading costs (performance counter, or the time-stamp
// counter when timeStamp is set); 0 while the platform clock is virtual.
uint64_t ReadCounterOverhead(bool timeStamp);

// Returns once read() reaches target: yielding meanwhile, or, while the
// platform clock is virtual, advancing the clock to it.
void WaitForCounter(uint64_t (*read)(), uint64_t target);
