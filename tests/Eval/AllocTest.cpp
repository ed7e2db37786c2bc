// Arithmetic on reals and applications of one-parameter functions allocate nothing: the heap
// allocations of this program are counted.
#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "Trees.h"

namespace {
std::atomic<long> allocations{0};
}

// The sanitizer runtime owns the allocator there and must not be bypassed.
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_COUNT_ALLOCATIONS 0
#else
#define VELMORA_COUNT_ALLOCATIONS 1
[[gnu::noinline]] void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1))
    return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#endif

namespace velmora {
namespace {

using namespace test;

// The allocations made by evaluating e a second time (the first builds the tables).
long allocationsOf(const Exp& e, const Env& env) {
  if (!VELMORA_COUNT_ALLOCATIONS)
    ADD_FAILURE() << "allocations are not counted in this build";
  EXPECT_TRUE(evalExp(e, env).ok());
  const long before = allocations.load();
  EXPECT_TRUE(evalExp(e, env).ok());
  return allocations.load() - before;
}

TEST(Alloc, ArithmeticOnRealsAllocatesNothing) {
  if (!VELMORA_COUNT_ALLOCATIONS)
    GTEST_SKIP();
  const Env env = envOf();
  Exp e = num(1);
  for (int i = 0; i < 1000; ++i)
    e = inf(inf(inf(e, "*", num(1.5)), "-", pre("-", num(2))), "/", num(3));
  e = inf(inf(e, "^", num(3)), "*", num(0), 1, tyZ());
  EXPECT_EQ(allocationsOf(e, env), 0);
}

TEST(Alloc, ApplicationsOfOneParameterAllocateNothing) {
  if (!VELMORA_COUNT_ALLOCATIONS)
    GTEST_SKIP();
  const Env env = envOf({countFun()});
  EXPECT_EQ(allocationsOf(ap("count", num(1000), 1, tyZ()), env), 0);
}

} // namespace
} // namespace velmora
