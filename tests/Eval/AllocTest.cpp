// Arithmetic on reals, applications of one-parameter functions and of several, and the checks of
// integers and of sets that compare with numbers allocate nothing: the heap allocations of this
// program are counted.
#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "Trees.h"
#include "Velmora/CstProp.h"
#include "Velmora/Parser.h"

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

// A set check on success and a function of two parameters applied to a tuple expression: no tuple,
// no value and no frame is allocated.
TEST(Alloc, ApplicationsOfSeveralParametersAndSetChecksAllocateNothing) {
  if (!VELMORA_COUNT_ALLOCATIONS)
    GTEST_SKIP();
  auto parsed = parseProgram("P", "set Nat = {n in Z | n >= 0}\n"
                                  "acc :: Nat X Z -> Z\n"
                                  "acc(n, a) = a if n == 0 or acc(n - 1, a + n)\n");
  ASSERT_TRUE(std::holds_alternative<ProgramFile>(parsed));
  const ProgramFile& f = std::get<ProgramFile>(parsed);
  Program program{f.sets, f.funs};
  Ctx c = initCtx("P", "", false, false);
  c.ctxC = Table<TConj>(initCnjs(program.sets));
  c.ctxE = initEnv(program.funs);
  auto [checked, errors] = runCheck(program, c);
  ASSERT_TRUE(errors.empty());
  auto [folded, foldErrors] = cstProp(checked);
  ASSERT_TRUE(foldErrors.empty());
  auto line = parseInterp("acc(1000, 0)");
  ASSERT_TRUE(std::holds_alternative<Interp>(line));
  CheckM<Exp> e = ckExp(folded, std::get<interp::Eval>(std::get<Interp>(line).v).exp, Ty{TyAny{}});
  ASSERT_TRUE(e.errors.empty());
  EXPECT_EQ(allocationsOf(e.value, folded.ctxE), 0);
}

} // namespace
} // namespace velmora
