#include "Velmora/Support.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include <malloc.h>

#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

namespace velmora {

namespace {
using detail::poolChunkBytes;
using detail::poolGrain;
using detail::pools;

// The first grain of a chunk records how far it was carved once a newer chunk took over, and
// serves the count of its free bytes while the pools are swept; the rest is carved.
struct ChunkHead {
  char* carvedTo;
  std::size_t freeBytes;
};
static_assert(sizeof(ChunkHead) <= poolGrain);
ChunkHead& headOf(char* chunk) {
  return *reinterpret_cast<ChunkHead*>(chunk);
}
constexpr std::size_t whollyFree = ~std::size_t{0};
} // namespace

namespace {
// A new chunk for the pools: room in the index, then the chunk, then the change, so that a failed
// allocation leaves the pools as they were. Out of line, so that carving from the chunk at hand
// saves no registers for it.
[[gnu::noinline]] void takeChunk() {
  if (pools.chunks == pools.room) {
    const std::size_t room = std::max<std::size_t>(64, pools.room * 2);
    char** index = static_cast<char**>(::operator new(room * sizeof(char*)));
    std::copy(pools.index, pools.index + pools.chunks, index);
    ::operator delete(pools.index);
    pools.index = index;
    pools.room = room;
  }
  char* chunk = static_cast<char*>(::operator new(poolChunkBytes));
  if (pools.chunk)
    headOf(pools.chunk).carvedTo = pools.cursor;
  pools.index[pools.chunks++] = chunk;
  pools.chunk = chunk;
  pools.cursor = chunk + poolGrain;
  pools.end = chunk + poolChunkBytes;
}
} // namespace

void* detail::carveNode(std::size_t sizeClass) {
  const std::size_t bytes = (sizeClass + 1) * poolGrain;
  if (static_cast<std::size_t>(pools.end - pools.cursor) < bytes)
    takeChunk();
  void* node = pools.cursor;
  pools.cursor += bytes;
  return node;
}

void releasePooledMemory() noexcept {
  if (pools.chunks != 0) {
    if (pools.chunk)
      headOf(pools.chunk).carvedTo = pools.cursor;
    // Sorted, the index finds the chunk of a node by its address without any memory of its own:
    // there may be none to spare.
    char** const first = pools.index;
    char** const last = first + pools.chunks;
    std::sort(first, last);
    // Nodes freed one after another mostly lie in one chunk, so the chunk found last is tried
    // first.
    char* found = *first;
    auto chunkOf = [&](void* node) {
      char* at = static_cast<char*>(node);
      if (at < found || at >= found + poolChunkBytes)
        found = *(std::upper_bound(first, last, at) - 1);
      return found;
    };
    for (char** c = first; c != last; ++c)
      headOf(*c).freeBytes = 0;
    for (std::size_t c = 0; c < std::size(pools.free); ++c)
      for (detail::FreeNode* n = pools.free[c]; n; n = n->next)
        headOf(chunkOf(n)).freeBytes += (c + 1) * poolGrain;
    for (char** c = first; c != last; ++c) {
      ChunkHead& head = headOf(*c);
      if (head.freeBytes == static_cast<std::size_t>(head.carvedTo - (*c + poolGrain)))
        head.freeBytes = whollyFree;
    }
    for (detail::FreeNode*& list : pools.free) {
      detail::FreeNode** link = &list;
      while (detail::FreeNode* n = *link) {
        if (headOf(chunkOf(n)).freeBytes == whollyFree)
          *link = n->next;
        else
          link = &n->next;
      }
    }
    char** kept = first;
    for (char** c = first; c != last; ++c) {
      if (headOf(*c).freeBytes != whollyFree) {
        *kept++ = *c;
        continue;
      }
      if (*c == pools.chunk)
        pools.chunk = pools.cursor = pools.end = nullptr;
      ::operator delete(*c);
    }
    pools.chunks = static_cast<std::size_t>(kept - first);
  }
#ifdef __GLIBC__
  (void)malloc_trim(0);
#endif
}

namespace {
// The top of the stack stays in small pages: start-up and shallow commands touch some tens of
// KiB there, where the first call would otherwise wait for a whole huge page to be zeroed (some
// 250 us here, more than the start-up's own work). Below it the stack is in huge pages: a small
// page costs a fault of about 1 us per 4 KiB, so a deep recursion that faulted 4 MiB of small
// pages spent 4 ms on them, more than on its evaluation.
constexpr std::size_t smallPageTop = std::size_t{256} << 10;
// The size of a transparent huge page, and the alignment of the range that can be made of them.
constexpr std::size_t hugePageBytes = std::size_t{2} << 20;

struct Start {
  const std::function<void()>* job;
  const char* floor;
  std::size_t reserved;
};

// The sanitizers follow a thread's stack but not a switch of stacks within a thread, so their
// builds run the job on a thread of its own. Elsewhere the calling thread itself switches to the
// large stack: a thread costs its creation and two hand-overs through the scheduler, which on a
// busy machine take milliseconds, far longer than the whole start-up.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMORA_STACK_THREAD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define VELMORA_STACK_THREAD 1
#endif
#endif

#ifdef VELMORA_STACK_THREAD
void* trampoline(void* arg) {
  const Start* start = static_cast<const Start*>(arg);
  detail::stackFloor = start->floor;
  detail::stackReserved = start->reserved;
  (*start->job)();
  return nullptr;
}

bool runOn(void* base, std::size_t stackBytes, const Start& start) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0)
    return false;
  bool ok = pthread_attr_setstack(&attr, base, stackBytes) == 0;
  pthread_t thread;
  ok = ok && pthread_create(&thread, &attr, trampoline, const_cast<Start*>(&start)) == 0;
  pthread_attr_destroy(&attr);
  if (ok)
    pthread_join(thread, nullptr);
  return ok;
}
#else
// The job of the innermost switch in progress on this thread (makecontext passes no pointer).
thread_local const Start* starting = nullptr;

void onLargeStack() {
  detail::stackFloor = starting->floor;
  detail::stackReserved = starting->reserved;
  (*starting->job)();
} // returning resumes the caller's context (uc_link)

bool runOn(void* base, std::size_t stackBytes, const Start& start) {
  ucontext_t caller, callee;
  if (getcontext(&callee) != 0)
    return false;
  callee.uc_stack.ss_sp = base;
  callee.uc_stack.ss_size = stackBytes;
  callee.uc_link = &caller;
  makecontext(&callee, onLargeStack, 0);
  const Start* outer = starting;
  const char* outerFloor = detail::stackFloor;
  const std::size_t outerReserved = detail::stackReserved;
  starting = &start;
  const bool ok = swapcontext(&caller, &callee) == 0;
  starting = outer;
  detail::stackFloor = outerFloor;
  detail::stackReserved = outerReserved;
  return ok;
}
#endif

// The most the stack may take of the address space, or wanted when it is not limited.
std::size_t stackCap(std::size_t wanted, std::size_t page) {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return wanted;
  const std::size_t part = static_cast<std::size_t>(limit.rlim_cur) / stackPartOfAddressSpace;
  return std::min(wanted, part / page * page);
}
} // namespace

bool runOnLargeStack(const std::function<void()>& job, std::size_t stackBytes) {
  // The stack is mapped here rather than by the thread library so that it can ask for huge
  // pages: a recursion 100000 applications deep touches some 60 MB of stack, and faulting that
  // in 4 KiB pages costs as much as the evaluation itself. The reservation stays virtual; the
  // lowest page is a guard against overflow.
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t least = std::min(stackBytes, minCommandStackBytes);
  stackBytes = std::max(stackCap(stackBytes, page), least);
  // The mapping has a huge page's room beyond the stack, so that the stack's top can be placed
  // smallPageTop above a huge-page boundary: exactly that much is then in small pages and
  // everything below can be huge.
  void* mapping = MAP_FAILED;
  for (;;) {
    mapping = mmap(nullptr, stackBytes + hugePageBytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mapping != MAP_FAILED || stackBytes / 2 < least)
      break;
    stackBytes = stackBytes / 2 / page * page;
  }
  if (mapping == MAP_FAILED)
    return false;
  const std::size_t mapped = stackBytes + hugePageBytes;
  const std::uintptr_t low = reinterpret_cast<std::uintptr_t>(mapping);
  const std::uintptr_t hugeEnd = (low + mapped - smallPageTop) & ~(hugePageBytes - 1);
  char* const base = reinterpret_cast<char*>(hugeEnd + smallPageTop - stackBytes);
#ifdef MADV_HUGEPAGE
  (void)madvise(mapping, hugeEnd - low, MADV_HUGEPAGE); // advice
#endif
  const std::size_t share = evalStackShare(stackBytes);
  const Start start{&job, base + stackBytes - share, stackBytes};
  const bool ok = mprotect(base, page, PROT_NONE) == 0 && runOn(base, stackBytes, start);
  munmap(mapping, mapped);
  return ok;
}

} // namespace velmora
