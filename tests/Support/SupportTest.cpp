#include "Velmora/Support.h"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace velmora {
namespace {

struct Link {
  int depth;
  Rc<Link> next;
};

Rc<Link> chain(int n) {
  Rc<Link> head;
  for (int i = 0; i < n; ++i)
    head = makeRc<Link>(Link{i, head});
  return head;
}

TEST(Rc, DroppingAChainOfAMillionLinksDoesNotRecurse) {
  // On the default 8 MB stack a recursive drop of this chain overflows.
  Rc<Link> head = chain(1'000'000);
  EXPECT_EQ(head->depth, 999'999);
  head = Rc<Link>();
  EXPECT_FALSE(head);
}

// Two node types linking each other: released nodes of each type wait on their own list, and
// the release must go on until both lists are empty.
struct Bead;
struct Knot {
  Rc<Bead> bead;
  Rc<Link> side;
};
struct Bead {
  Rc<Knot> knot;
};

TEST(Rc, DroppingAChainOfAlternatingNodeTypesDoesNotRecurse) {
  Rc<Link> side = chain(3);
  Rc<Knot> head;
  for (int i = 0; i < 1'000'000; ++i)
    head = makeRc<Knot>(Knot{makeRc<Bead>(Bead{head}), i % 1000 == 0 ? side : Rc<Link>()});
  EXPECT_EQ(side.useCount(), 1001);
  head = nullptr;
  EXPECT_EQ(side.useCount(), 1);
  EXPECT_EQ(side->next->depth, 1);
}

// Payloads that make a node exactly the largest pooled size, and one grain more.
template <std::size_t Node> struct Sized { char bytes[Node - sizeof(detail::RcHeader)]; };
struct Throws {
  Throws() { throw std::runtime_error("no"); }
  char bytes[sizeof(Sized<detail::poolLargest>)];
};

TEST(Rc, FreedNodesUpToThePoolLimitAreReused) {
  if (sanitizedBuild)
    GTEST_SKIP() << "sanitizer builds take every node from the general allocator";
  using Largest = Sized<detail::poolLargest>;
  using Beyond = Sized<detail::poolLargest + detail::poolGrain>;
  static_assert(sizeof(detail::RcBox<Largest>) == detail::poolLargest);
  static_assert(sizeof(detail::RcBox<Beyond>) == detail::poolLargest + detail::poolGrain);

  Rc<Largest> a = makeRc<Largest>();
  const void* at = a.get();
  a = nullptr;
  EXPECT_EQ(makeRc<Largest>().get(), at);
  // A constructor that throws gives its node back.
  EXPECT_THROW(makeRc<Throws>(), std::runtime_error);
  EXPECT_EQ(makeRc<Largest>().get(), at);

  Rc<Beyond> b = makeRc<Beyond>(Beyond{{'x'}});
  EXPECT_EQ(b->bytes[0], 'x');
}

// Arrays nested in arrays, as tuples nest: dropping the outermost parks all the others.
struct Nest {
  RcArray<Nest> inner;
};

TEST(RcArray, DroppingAMillionNestedArraysDoesNotRecurse) {
  RcArray<Nest> head;
  for (int i = 0; i < 1'000'000; ++i) {
    RcArray<Nest> outer(1);
    outer.exclusive()[0].inner = std::move(head);
    head = std::move(outer);
  }
  EXPECT_EQ(head[0].inner.size(), 1u);
  head = RcArray<Nest>();
  EXPECT_TRUE(head.empty());
}

// An array node's size depends on its length: each goes back to the list of its own size, or to
// the general allocator beyond the largest pooled one, with all its elements released.
TEST(RcArray, NodesOfEveryLengthGoBackWhereTheyCameFrom) {
  using Node = detail::RcArrayNode<Rc<Link>>;
  constexpr std::size_t fits = (detail::poolLargest - sizeof(Node)) / sizeof(Rc<Link>);
  static_assert(Node::bytes(fits) == detail::poolLargest);
  const Rc<Link> shared = chain(1);
  for (std::size_t n : {std::size_t{1}, fits, fits + 1}) {
    RcArray<Rc<Link>> a(n);
    for (std::size_t i = 0; i < n; ++i)
      a.exclusive()[i] = shared;
    EXPECT_EQ(shared.useCount(), static_cast<long>(n) + 1);
    const void* at = a.begin();
    a = RcArray<Rc<Link>>();
    EXPECT_EQ(shared.useCount(), 1);
    if (!sanitizedBuild && n <= fits) {
      EXPECT_EQ(RcArray<Rc<Link>>(n).begin(), at) << n;
    }
  }
}

TEST(RcArray, FailuresLeaveNothingHalfMade) {
  // An exception while the elements are filled in releases the filled ones and the rest.
  const Rc<Link> shared = chain(1);
  EXPECT_THROW(
      {
        RcArray<Rc<Link>> a(3);
        a.exclusive()[1] = shared;
        throw std::runtime_error("no");
      },
      std::runtime_error);
  EXPECT_EQ(shared.useCount(), 1);
  // A length whose node's bytes overflow a size is out of memory, not a small node.
  EXPECT_THROW(RcArray<Rc<Link>>(std::numeric_limits<std::size_t>::max() / 4), std::bad_alloc);
}

// Nodes of two sizes carved side by side over a dozen chunks. Freeing every node of one size
// empties no chunk; freeing the other size's nodes in alternate runs of three chunks' worth
// empties at least two chunks per run, which go back, while the live nodes stay as they were.
// The free lists then hold only nodes of the chunks kept: every node handed out afterwards lies
// in one of them.
TEST(Pools, ChunksWhoseEveryNodeIsFreeAreGivenBack) {
  if (sanitizedBuild)
    GTEST_SKIP() << "sanitizer builds take every node from the general allocator";
  using detail::allocateNode;
  using detail::freeNode;
  using detail::pools;
  constexpr std::size_t pairBytes = 32 + 64;
  constexpr std::size_t run = 3 * detail::poolChunkBytes / pairBytes; // pairs in three chunks
  constexpr std::size_t count = 4 * run;
  releasePooledMemory();
  const std::size_t before = pools.chunks;
  std::vector<void*> small, large;
  for (std::size_t i = 0; i < count; ++i) {
    small.push_back(allocateNode(32));
    large.push_back(allocateNode(64));
    std::memset(large.back(), static_cast<int>(i % 251), 64);
  }
  const std::size_t filled = pools.chunks;
  for (void* n : small)
    freeNode(n, 32);
  releasePooledMemory();
  EXPECT_EQ(pools.chunks, filled);
  auto freed = [&](std::size_t i) { return (i / run) % 2 == 0; };
  for (std::size_t i = 0; i < count; ++i)
    if (freed(i))
      freeNode(large[i], 64);
  releasePooledMemory();
  EXPECT_LE(pools.chunks, filled - 4);
  auto inAChunk = [&](void* node) {
    char* at = static_cast<char*>(node);
    for (std::size_t c = 0; c < pools.chunks; ++c)
      if (at >= pools.index[c] && at < pools.index[c] + detail::poolChunkBytes)
        return true;
    return false;
  };
  for (std::size_t i = 0; i < count; ++i) {
    if (freed(i))
      continue;
    ASSERT_TRUE(inAChunk(large[i])) << i;
    const unsigned char* bytes = static_cast<const unsigned char*>(large[i]);
    for (std::size_t b = 0; b < 64; ++b)
      ASSERT_EQ(bytes[b], i % 251) << i;
  }
  std::vector<void*> again;
  for (std::size_t i = 0; i < count; ++i) {
    again.push_back(allocateNode(i % 2 ? 32 : 64));
    ASSERT_TRUE(inAChunk(again.back())) << i;
  }
  for (std::size_t i = 0; i < count; ++i)
    freeNode(again[i], i % 2 ? 32 : 64);
  for (std::size_t i = 0; i < count; ++i)
    if (!freed(i))
      freeNode(large[i], 64);
  releasePooledMemory();
  EXPECT_LE(pools.chunks, before + 1);
}

TEST(Rc, SharedTailSurvivesDroppingOneOwner) {
  Rc<Link> tail = chain(10);
  Rc<Link> a = makeRc<Link>(Link{100, tail});
  Rc<Link> b = makeRc<Link>(Link{200, tail});
  a = Rc<Link>();
  ASSERT_TRUE(b->next);
  EXPECT_EQ(b->next->depth, 9);
  EXPECT_EQ(tail.useCount(), 2);
}

TEST(LargeStack, RunsDeepRecursionThatTheMainStackCannotHold) {
  // 1 KiB frames, 200000 deep: 200 MB of stack, well past the main thread's 8 MB.
  struct Deep {
    static int go(int n) {
      volatile char pad[1024];
      pad[0] = static_cast<char>(n);
      return n == 0 ? pad[0] : go(n - 1) + 1;
    }
  };
  int result = -1;
  ASSERT_TRUE(runOnLargeStack([&] { result = Deep::go(200'000); }));
  EXPECT_EQ(result, 200'000);
}

// A link held by an object with static storage is released at exit, after the thread's release
// list is gone; it must still be freed cleanly.
TEST(Rc, LinkReleasedAfterTheThreadListIsGone) {
  EXPECT_EXIT(
      {
        static Rc<Link> kept = chain(1000);
        std::exit(kept ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace velmora
