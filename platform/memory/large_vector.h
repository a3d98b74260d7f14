/*
** A vector for large tables that are filled before they are read: growing
** it leaves the new elements as they come rather than clearing them, and a
** large one takes whole huge pages. The first touch of a fresh 4 KB page is
** the dearest part of a first pass over a new table, clearing it first
** doubles the passes, and on a virtual machine a huge page costs a small
** share of the 512 faults its 4 KB pages would.
*/
#ifndef NB_PLATFORM_MEMORY_LARGE_VECTOR_H
#define NB_PLATFORM_MEMORY_LARGE_VECTOR_H

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "platform/memory/memory.h"

namespace nbmem {

template <typename T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U>&) {}
  T* allocate(size_t n) {
    void* block = PlatformAllocateLarge(n * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t n) { PlatformFreeLarge(block, n * sizeof(T)); }
  /* Default-initialised, so an element without a value is not cleared. */
  template <typename U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const LargeAllocator<U>&) const {
    return true;
  }
};

template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace nbmem

#endif
