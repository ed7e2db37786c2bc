#include "Velmora/Support.h"

#include <algorithm>

#include <pthread.h>
#include <sys/mman.h>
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
};

void* trampoline(void* arg) {
  const Start* start = static_cast<const Start*>(arg);
  detail::stackFloor = start->floor;
  (*start->job)();
  return nullptr;
}
} // namespace

bool runOnLargeStack(const std::function<void()>& job, std::size_t stackBytes) {
  // The stack is mapped here rather than by the thread library so that it can ask for huge
  // pages: a recursion 100000 applications deep touches some 80 MB of stack, and faulting that
  // in 4 KiB pages costs as much as the evaluation itself. The reservation stays virtual; the
  // lowest page is a guard against overflow.
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* base = mmap(nullptr, stackBytes, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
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
  // A smaller stack, as a test may ask for, gives evaluation three quarters of itself.
  const std::size_t share = std::min(evalStackBytes, stackBytes / 4 * 3);
  const Start start{&job, static_cast<const char*>(base) + stackBytes - share};
  pthread_t thread;
  ok = ok && pthread_create(&thread, &attr, trampoline, const_cast<Start*>(&start)) == 0;
  pthread_attr_destroy(&attr);
  if (ok)
    pthread_join(thread, nullptr);
  munmap(base, stackBytes);
  return ok;
}

} // namespace velmora
