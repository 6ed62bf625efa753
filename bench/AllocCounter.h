#pragma once

#include <cstddef>

// Counts heap allocations made between start() and stop(), from every thread, by standing in for
// malloc and its kin (glibc's own functions do the work). Without that stand-in (sanitizer builds)
// isAvailable() is false and every figure stays 0.
namespace AllocCounter {

struct Figures
{
    std::size_t count = 0;
    std::size_t bytes = 0; // sum of the sizes asked for
    std::size_t largest = 0; // largest single request
};

bool isAvailable();
void start();
Figures stop();

} // namespace AllocCounter
