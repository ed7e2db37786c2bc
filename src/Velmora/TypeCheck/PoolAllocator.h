// The allocator of a table's name index: single nodes from the pool of tree nodes.
#pragma once

#include <cstddef>
#include <memory>

#include "Velmora/Support.h"

namespace velmora {

namespace detail {

// The entries of a name index come from the pool of tree nodes (Support.h): a program's index
// holds one entry per definition, and the pool hands out a node at a fraction of the general
// allocator's cost. Arrays (the buckets) come from the general allocator.
template <class T> struct PoolAllocator {
  using value_type = T;
  PoolAllocator() = default;
  template <class U> PoolAllocator(const PoolAllocator<U>&) noexcept {}
  static constexpr bool pooled(std::size_t n) { return n == 1 && alignof(T) <= poolGrain; }
  T* allocate(std::size_t n) {
    return pooled(n) ? static_cast<T*>(allocateNode(sizeof(T))) : std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (pooled(n))
      freeNode(p, sizeof(T));
    else
      std::allocator<T>().deallocate(p, n);
  }
  friend bool operator==(const PoolAllocator&, const PoolAllocator&) { return true; }
};

} // namespace detail

} // namespace velmora
