#include "Velmora/Support.h"

#include <pthread.h>

namespace velmora {

namespace {
void* trampoline(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}
} // namespace

bool runOnLargeStack(const std::function<void()>& job, std::size_t stackBytes) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0)
    return false;
  bool ok = pthread_attr_setstacksize(&attr, stackBytes) == 0;
  pthread_t thread;
  ok = ok && pthread_create(&thread, &attr, trampoline,
                            const_cast<std::function<void()>*>(&job)) == 0;
  pthread_attr_destroy(&attr);
  if (!ok)
    return false;
  pthread_join(thread, nullptr);
  return true;
}

} // namespace velmora
