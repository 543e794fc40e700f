#pragma once
// What the benchmarks measure with: wall time and the process's peak memory.

#include <sys/resource.h>

#include <chrono>

inline long peak_memory_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
