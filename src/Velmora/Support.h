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
      list.pending.push_back(std::move(p_));
      if (!list.draining)
        detail::drain(list);
    }
  }
  std::shared_ptr<const T> p_;
};

template <class T, class... Args> Rc<T> makeRc(Args&&... args) {
  return Rc<T>(std::make_shared<const T>(std::forward<Args>(args)...));
}

// The stack reserved for the command thread. Parsing, checking, folding and evaluation recurse
// on the nesting of expressions and on the depth of function applications (up to the evaluator's
// limit of 100000 nested calls); the sanitizer builds use several times the frame size of a
// release build. The reservation is virtual memory: only the pages touched become resident.
inline constexpr std::size_t commandStackBytes = std::size_t{4} << 30;

// How much of the command stack evaluation may use. A recursion can nest deeper than its count
// limit alone allows for: 99,999 nested applications whose bodies each nest operators hundreds of
// levels deep would overflow any stack. Evaluation refuses to go deeper than this with its
// nesting-limit error, which also bounds the memory such a recursion makes resident. The deepest
// plain recursion the limit admits uses about a tenth of it in a release build and under half
// with the sanitizers.
inline constexpr std::size_t evalStackBytes = std::size_t{1} << 30;

namespace detail {
// The lowest address the current thread's recursive work may reach; null off the command thread.
inline thread_local const char* stackFloor = nullptr;
} // namespace detail

// True when the command thread's evaluation has used up its share of the stack.
inline bool stackNearlyFull() {
  const char* floor = detail::stackFloor;
  return floor && static_cast<const char*>(__builtin_frame_address(0)) < floor;
}

// Runs job to completion on a fresh thread with a commandStackBytes stack and waits for it.
// Returns false only when the thread could not be created.
[[nodiscard]] bool runOnLargeStack(const std::function<void()>& job,
                                   std::size_t stackBytes = commandStackBytes);

} // namespace velmora
