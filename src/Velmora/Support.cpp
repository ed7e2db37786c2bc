#include "Velmora/Support.h"

#include <algorithm>

#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace velmora {

namespace {
// The top of the stack stays in small pages: start-up and shallow commands touch only a few of
// them, where the first call would otherwise wait for a whole huge page to be zeroed (some 50 us,
// a sixth of the start-up's own work).
constexpr std::size_t smallPageTop = std::size_t{4} << 20;

struct Start {
  const std::function<void()>* job;
  const char* floor;
  std::size_t reserved;
};

void* trampoline(void* arg) {
  const Start* start = static_cast<const Start*>(arg);
  detail::stackFloor = start->floor;
  detail::stackReserved = start->reserved;
  (*start->job)();
  return nullptr;
}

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
  void* base = MAP_FAILED;
  for (;;) {
    base = mmap(nullptr, stackBytes, PROT_READ | PROT_WRITE,
                MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (base != MAP_FAILED || stackBytes / 2 < least)
      break;
    stackBytes = stackBytes / 2 / page * page;
  }
  if (base == MAP_FAILED)
    return false;
#ifdef MADV_HUGEPAGE
  (void)madvise(base, stackBytes - std::min(stackBytes, smallPageTop), MADV_HUGEPAGE); // advice
#endif
  bool ok = mprotect(base, page, PROT_NONE) == 0;
  pthread_attr_t attr;
  ok = ok && pthread_attr_init(&attr) == 0;
  if (!ok) {
    munmap(base, stackBytes);
    return false;
  }
  ok = pthread_attr_setstack(&attr, base, stackBytes) == 0;
  const std::size_t share = evalStackShare(stackBytes);
  const Start start{&job, static_cast<const char*>(base) + stackBytes - share, stackBytes};
  pthread_t thread;
  ok = ok && pthread_create(&thread, &attr, trampoline, const_cast<Start*>(&start)) == 0;
  pthread_attr_destroy(&attr);
  if (ok)
    pthread_join(thread, nullptr);
  munmap(base, stackBytes);
  return ok;
}

} // namespace velmora
