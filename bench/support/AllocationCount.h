// Counts the heap allocations of the whole program by wrapping the C
// allocator, so that cairo's and the C++ library's allocations count as
// well. It defines the program's malloc: include it in one file of a
// benchmark program only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace benchsupport {
inline std::atomic<uint64_t> gAllocations{0};
}

extern "C" void* malloc(size_t n) {
  benchsupport::gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t s) {
  benchsupport::gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, s);
}
extern "C" void* realloc(void* p, size_t n) {
  benchsupport::gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
extern "C" void free(void* p) { __libc_free(p); }
