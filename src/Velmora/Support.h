// Foundation shared by every module: dropping deep shared trees without recursion, and the
// one large-stack thread on which all command processing runs.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace velmora {

// Figures, sequences, tuples and syntax trees are chains of shared nodes that can be nested a
// million levels deep. Letting shared_ptr destroy such a chain recurses once per level, so every
// link between nodes is an Rc: when the last owner of a node lets go, the node is parked on a
// per-thread list instead of being destroyed in place, and only the outermost release frees that
// list, in a loop. Destroying a parked node releases its own links, which park their nodes in
// turn, so the stack never grows with the depth of the chain. The parked pointer is type-erased,
// so one list serves every node type.
namespace detail {
// Set once a thread's list is destroyed: links released after that (by objects with static
// storage, at exit) are freed in place.
inline thread_local bool dropListGone = false;

struct DropList {
  std::vector<std::shared_ptr<const void>> pending;
  bool draining = false;
  ~DropList();
};
inline thread_local DropList dropList;

inline void drain(DropList& list) {
  list.draining = true;
  while (!list.pending.empty()) {
    std::shared_ptr<const void> last = std::move(list.pending.back());
    list.pending.pop_back();
    last.reset();
  }
  list.draining = false;
}

inline DropList::~DropList() {
  drain(*this);
  dropListGone = true;
}
} // namespace detail

// A shared, immutable, non-null-by-convention link to a tree node.
template <class T> class Rc {
public:
  Rc() = default;
  Rc(std::shared_ptr<const T> p) : p_(std::move(p)) {}
  Rc(const Rc&) = default;
  Rc(Rc&&) noexcept = default;
  // By value and swap: the old node is released by the parameter's destructor, through release().
  Rc& operator=(Rc other) noexcept {
    p_.swap(other.p_);
    return *this;
  }
  ~Rc() { release(); }

  const T& operator*() const { return *p_; }
  const T* operator->() const { return p_.get(); }
  const T* get() const { return p_.get(); }
  explicit operator bool() const { return static_cast<bool>(p_); }
  long useCount() const { return p_.use_count(); }
  const std::shared_ptr<const T>& shared() const { return p_; }

private:
  void release() noexcept {
    if (p_ && p_.use_count() == 1) {
      if (detail::dropListGone) {
        p_.reset();
        return;
      }
      auto& list = detail::dropList;
      try {
        list.pending.push_back(std::move(p_));
      } catch (...) {
        // No memory to grow the list (while a command that ran out of memory unwinds): this one
        // node is freed in place. The list keeps what it held and drains as before.
        p_.reset();
        return;
      }
      if (!list.draining)
        detail::drain(list);
    }
  }
  std::shared_ptr<const T> p_;
};

template <class T, class... Args> Rc<T> makeRc(Args&&... args) {
  return Rc<T>(std::make_shared<const T>(std::forward<Args>(args)...));
}

// Sanitizer builds use several times the stack frames of a release build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool sanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool sanitizedBuild = true;
#else
inline constexpr bool sanitizedBuild = false;
#endif
#else
inline constexpr bool sanitizedBuild = false;
#endif

// The stack the command thread asks for. Parsing, checking, folding and evaluation recurse on the
// nesting of expressions and on the depth of function applications; this much holds the
// parser's whole nesting limit and evaluation's whole share (below) in either build. The
// reservation is virtual memory: only the pages touched become resident, but under an
// address-space limit it competes with the heap.
inline constexpr std::size_t commandStackBytes = std::size_t{sanitizedBuild ? 4 : 2} << 30;
// Under an address-space limit the stack takes at most this fraction of it, so that the heap
// keeps the rest: a 1 GB limit gives 256 MB of stack, still room for 99,999 nested applications.
inline constexpr std::size_t stackPartOfAddressSpace = 4; // one quarter
// When the reservation fails it is halved and tried again, down to this; below it the command
// thread does not start.
inline constexpr std::size_t minCommandStackBytes = std::size_t{16} << 20;

// How much of the command stack evaluation may use at most. A recursion can nest deeper than its
// count limit alone allows for: 99,999 nested applications whose bodies each nest operators
// hundreds of levels deep would overflow any stack. Evaluation refuses to go deeper than its
// share with its nesting-limit error, which also bounds the memory such a recursion makes
// resident. The deepest plain recursion the limit admits uses under a tenth of this in a
// release build and under half with the sanitizers.
inline constexpr std::size_t evalStackBytes = std::size_t{1} << 30;

// The share of a command stack of that size that recursion guarded by a depth limit may use:
// three quarters, the rest a margin for the unguarded steps between two checks.
constexpr std::size_t guardedStackShare(std::size_t reserved) {
  return reserved / 4 * 3;
}
// Evaluation's share of a command stack of that size.
constexpr std::size_t evalStackShare(std::size_t reserved) {
  return evalStackBytes < guardedStackShare(reserved) ? evalStackBytes
                                                      : guardedStackShare(reserved);
}

namespace detail {
// The lowest address the current thread's recursive work may reach; null off the command thread.
inline thread_local const char* stackFloor = nullptr;
// The size of the current thread's command stack; 0 off the command thread.
inline thread_local std::size_t stackReserved = 0;
} // namespace detail

// True when the command thread's evaluation has used up its share of the stack.
inline bool stackNearlyFull() {
  const char* floor = detail::stackFloor;
  return floor && static_cast<const char*>(__builtin_frame_address(0)) < floor;
}

// The size of the stack the current thread runs on when it is a command thread, or 0.
inline std::size_t commandStackReserved() {
  return detail::stackReserved;
}

// Runs job to completion on a fresh thread with a stack of stackBytes, or of less when the
// address space is limited or the reservation fails, and waits for it. Returns false only when
// the thread could not be created.
[[nodiscard]] bool runOnLargeStack(const std::function<void()>& job,
                                   std::size_t stackBytes = commandStackBytes);

} // namespace velmora
