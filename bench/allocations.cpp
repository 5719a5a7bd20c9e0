#include "bench/allocations.h"

#include <atomic>

// A sanitizer's allocator takes the C library's place itself.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MORVANEL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define MORVANEL_SANITIZED 1
#endif
#endif
#if defined(__GLIBC__) && !defined(MORVANEL_SANITIZED)
#define MORVANEL_COUNT_ALLOCATIONS 1
#endif

namespace mv::bench {

namespace {
std::atomic<unsigned long> blocks{0};
std::atomic<unsigned long> bytes{0};
}  // namespace

#if MORVANEL_COUNT_ALLOCATIONS
bool counting() { return true; }
#else
bool counting() { return false; }
#endif

Allocations allocationsSoFar() {
  return {blocks.load(std::memory_order_relaxed), bytes.load(std::memory_order_relaxed)};
}

}  // namespace mv::bench

#if MORVANEL_COUNT_ALLOCATIONS
// The C library's allocator under its own names; the four functions below
// take the place of its malloc, free, calloc and realloc for the whole
// process (operator new and the libraries call them), count, and hand on.
extern "C" {
void* __libc_malloc(size_t size);
void __libc_free(void* block);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
}

namespace {
void counted(size_t size) {
  mv::bench::blocks.fetch_add(1, std::memory_order_relaxed);
  mv::bench::bytes.fetch_add(size, std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(size_t size) {
  counted(size);
  return __libc_malloc(size);
}
void free(void* block) { __libc_free(block); }
void* calloc(size_t count, size_t size) {
  counted(count * size);
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
  counted(size);
  return __libc_realloc(block, size);
}
}
#endif
