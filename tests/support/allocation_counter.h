// Replaces the global operator new with one that counts every heap allocation, so that
// a benchmark can show a hot path allocates nothing. The replacement is defined here,
// not declared: include this header in exactly one source file of a program.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace songvane::support {

inline std::atomic<long> g_allocations{0};

// Out of line, so the compiler cannot pair a free with an inlined new.
__attribute__((noinline)) inline void Release(void* p) noexcept { std::free(p); }

}  // namespace songvane::support

void* operator new(std::size_t size) {
  songvane::support::g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { songvane::support::Release(p); }
void operator delete(void* p, std::size_t) noexcept { songvane::support::Release(p); }
