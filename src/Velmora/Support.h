// Foundation shared by every module: dropping deep shared trees without recursion, and the
// one large stack on which all command processing runs.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace velmora {

// Threads. The reference counts, the pools and the parked lists below take no lock, so they are
// used by one thread at a time. The interpreter runs every command inside runOnLargeStack: a
// release build switches the calling thread to the large stack and back, a sanitizer build runs
// a thread on that stack while the caller waits, so two threads never work at once. The pools are
// one per process and rely on that alone; the parked lists (like the checker's cache of set
// types) are one per thread. Only what outlives every command, and is reached outside the hot
// paths, takes a lock or is atomic: the interned names of compiled code (taken when code is
// compiled), the contexts kept until exit (once per session), and the serial numbers of the
// checker's tables (once per table).

// Sanitizer builds use several times the stack frames of a release build, and take every node
// from the general allocator, which checks each one.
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

// Figures, sequences, tuples and syntax trees are chains of shared nodes that can be nested a
// million levels deep, so every link between nodes is an Rc, a reference-counted link whose
// release never recurses on the depth of the chain (or an RcArray, the same for a node that holds
// a run of elements, below).
//
// The count sits in the node's own allocation, beside the value, and is not atomic: nodes are
// built, shared and released by one thread at a time (Threads, above).
//
// When the last owner of a node lets go, the node is destroyed at once unless a release is already
// under way further up the stack; then it is parked instead, and the outermost release destroys
// the parked nodes in a loop. Destroying a node releases its own links, which park their nodes in
// turn, so the stack never grows with the depth of the chain. A parked node's count is no longer
// needed, so its storage links the node into a list of its type; the lists of the types that have
// parked nodes are chained in turn. Parking therefore never allocates, and a release cannot fail.
namespace detail {
// The head of every node's allocation.
struct RcHeader {
  union {
    std::size_t count = 1; // while owned
    RcHeader* next;        // while parked
  };
};

// Nodes are small, many and short-lived (a sequence is one node per element), so nodes up to
// poolLargest bytes come from free lists, one per multiple of poolGrain, carved from chunks of
// poolChunkBytes. A freed node goes back to its list for the next node of its size. The chunks
// are kept, listed in an index that keeps them reachable, until a command runs out of memory:
// then the chunks whose every node is free go back to the general allocator (releasePooledMemory
// below), so that the next command, whatever the sizes it needs, has the memory the failed one
// released. Like the counts, the lists are used by one thread at a time (Threads, above).
inline constexpr std::size_t poolGrain = 16;
inline constexpr std::size_t poolLargest = 256;
inline constexpr std::size_t poolChunkBytes = std::size_t{64} << 10;

struct FreeNode {
  FreeNode* next;
};
struct Pools {
  FreeNode* free[poolLargest / poolGrain];
  char* chunk;  // the newest chunk
  char* cursor; // the uncarved rest of it
  char* end;
  char** index;             // every chunk
  std::size_t chunks, room; // in the index, and the room it has
};
inline constinit Pools pools{};

// A node from a fresh part of the newest chunk, or of a new chunk; std::bad_alloc when there is
// no memory for one, and then the pools are as they were.
void* carveNode(std::size_t sizeClass);

inline void* allocateNode(std::size_t bytes) {
  if (sanitizedBuild || bytes > poolLargest)
    return ::operator new(bytes);
  const std::size_t c = (bytes - 1) / poolGrain;
  if (FreeNode* n = pools.free[c]) {
    pools.free[c] = n->next;
    return n;
  }
  return carveNode(c);
}
inline void freeNode(void* node, std::size_t bytes) noexcept {
  if (sanitizedBuild || bytes > poolLargest) {
    ::operator delete(node);
    return;
  }
  const std::size_t c = (bytes - 1) / poolGrain;
  FreeNode* n = static_cast<FreeNode*>(node);
  n->next = pools.free[c];
  pools.free[c] = n;
}

template <class T> struct RcBox : RcHeader {
  template <class... Args> explicit RcBox(Args&&... args) : value(std::forward<Args>(args)...) {}
  static void* operator new(std::size_t bytes) { return allocateNode(bytes); }
  static void operator delete(void* node, std::size_t bytes) noexcept { freeNode(node, bytes); }
  T value; // changed only through Rc::exclusive
};

// The parked nodes of one type. Constant-initialised and trivially destructible, so that the
// per-thread instances need no guarded initialisation on access and stay usable while objects with
// static storage are released at exit.
struct ParkedList {
  RcHeader* head;         // the most recently parked node; null when none is parked
  ParkedList* nextActive; // the next list with parked nodes, while this one has any
  void (*destroy)(RcHeader* node) noexcept;
};
// The lists that hold parked nodes, most recently filled first.
inline thread_local constinit ParkedList* activeLists = nullptr;
// True while a release destroys nodes on this thread.
inline thread_local constinit bool releasing = false;

template <class Node> void destroyNode(RcHeader* node) noexcept {
  delete static_cast<Node*>(node);
}
template <class Node>
inline thread_local constinit ParkedList parked{nullptr, nullptr, &destroyNode<Node>};

inline void destroyParked() noexcept {
  while (ParkedList* list = activeLists) {
    RcHeader* node = list->head;
    // A list that empties leaves the chain before its last node is destroyed, which may park
    // another node of the same type.
    list->head = node->next;
    if (!list->head)
      activeLists = list->nextActive;
    list->destroy(node);
  }
}

template <class Node> void drop(Node* node) noexcept {
  if (releasing) {
    ParkedList& list = parked<Node>;
    if (!list.head) {
      list.nextActive = activeLists;
      activeLists = &list;
    }
    node->next = list.head;
    list.head = node;
    return;
  }
  releasing = true;
  delete node;
  destroyParked();
  releasing = false;
}
} // namespace detail

// GCC 12 takes the link of a value copied out of a std::variant for one that may be
// uninitialised once the copy is inlined into the variant's own (a false positive).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// A shared, immutable, non-null-by-convention link to a tree node.
template <class T> class Rc {
public:
  Rc() = default;
  Rc(std::nullptr_t) noexcept {}
  Rc(const Rc& other) noexcept : p_(other.p_) {
    if (p_)
      ++p_->count;
  }
  Rc(Rc&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  // By value and swap: the old node is released by the parameter's destructor.
  Rc& operator=(Rc other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Rc() {
    if (p_ && --p_->count == 0)
      detail::drop(p_);
  }

  const T& operator*() const { return p_->value; }
  const T* operator->() const { return &p_->value; }
  const T* get() const { return p_ ? &p_->value : nullptr; }
  explicit operator bool() const { return p_ != nullptr; }
  long useCount() const { return p_ ? static_cast<long>(p_->count) : 0; }
  // The node for a change in place, when this is the only link to it, so that nobody else sees
  // the change; null when the node is shared. A pass that consumes a tree fills in the nodes it
  // would otherwise copy.
  T* exclusive() { return p_ && p_->count == 1 ? &p_->value : nullptr; }

private:
  template <class U, class... Args> friend Rc<U> makeRc(Args&&... args);
  explicit Rc(detail::RcBox<T>* box) noexcept : p_(box) {}
  detail::RcBox<T>* p_ = nullptr;
};

// Allocation failure throws std::bad_alloc before anything is linked, and a throwing constructor
// frees its allocation again.
template <class T, class... Args> Rc<T> makeRc(Args&&... args) {
  return Rc<T>(new detail::RcBox<T>(std::forward<Args>(args)...));
}

namespace detail {
// The head of an array's allocation; the elements follow it.
template <class E> struct RcArrayNode : RcHeader {
  std::size_t size;

  static constexpr std::size_t bytes(std::size_t size) {
    return sizeof(RcArrayNode) + size * sizeof(E);
  }
  E* elements() { return std::launder(reinterpret_cast<E*>(this + 1)); }
  // Only the node knows its size, so deleting it destroys it too: the elements last to first, as
  // a vector destroys them. The size is still there while the node is parked, which reuses only
  // its count. Out of line: inlined, the loop would make every value's destructor dearer.
  [[gnu::noinline]] static void operator delete(RcArrayNode* node,
                                                std::destroying_delete_t) noexcept {
    const std::size_t size = node->size;
    for (std::size_t i = size; i > 0; --i)
      node->elements()[i - 1].~E();
    node->~RcArrayNode();
    freeNode(node, bytes(size));
  }
};
} // namespace detail

// A shared, immutable run of elements whose length is fixed when it is made, such as the
// components of a tuple. The count, the length and the elements share one node from the pools:
// an Rc to a std::vector would take a second allocation, from the general allocator, and a
// pointer more to reach the elements. The elements are released like an Rc's node, never
// recursively. The empty array has no node.
template <class E> class RcArray {
  using Node = detail::RcArrayNode<E>;

public:
  RcArray() = default;
  // size elements, each E(), to be filled in through exclusive(). Allocation failure throws
  // std::bad_alloc before anything is made.
  explicit RcArray(std::size_t size) {
    static_assert(alignof(E) <= alignof(Node) && std::is_nothrow_default_constructible_v<E>);
    if (size == 0)
      return;
    if (size > (std::numeric_limits<std::size_t>::max() - sizeof(Node)) / sizeof(E))
      throw std::bad_alloc();
    p_ = ::new (detail::allocateNode(Node::bytes(size))) Node;
    p_->size = size;
    E* elements = p_->elements();
    for (std::size_t i = 0; i < size; ++i)
      ::new (elements + i) E();
  }
  // The elements moved out of the vector.
  explicit RcArray(std::vector<E>&& from) : RcArray(from.size()) {
    static_assert(std::is_nothrow_move_assignable_v<E>);
    E* to = exclusive();
    for (E& element : from)
      *to++ = std::move(element);
  }
  RcArray(const RcArray& other) noexcept : p_(other.p_) {
    if (p_)
      ++p_->count;
  }
  RcArray(RcArray&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  RcArray& operator=(RcArray other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~RcArray() {
    if (p_ && --p_->count == 0)
      detail::drop(p_);
  }

  std::size_t size() const { return p_ ? p_->size : 0; }
  bool empty() const { return !p_; }
  const E* begin() const { return p_ ? p_->elements() : nullptr; }
  const E* end() const { return begin() + size(); }
  const E& operator[](std::size_t i) const { return begin()[i]; }
  long useCount() const { return p_ ? static_cast<long>(p_->count) : 0; }
  // The elements for filling in place, when this is the only link to them, so that nobody else
  // sees the change; null when the array is shared or empty.
  E* exclusive() { return p_ && p_->count == 1 ? p_->elements() : nullptr; }

private:
  Node* p_ = nullptr;
};
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Gives the chunks of the node pools in which every node is free back to the general allocator,
// and the general allocator's free memory back to the system where it can. A command that ran
// out of memory leaves its nodes in the free lists of their sizes, where no other size could use
// them.
void releasePooledMemory() noexcept;

// The stack that commands run on. Parsing, checking, folding and evaluation recurse on the
// nesting of expressions and on the depth of function applications; this much holds the
// parser's whole nesting limit and evaluation's whole share (below) in either build. The
// reservation is virtual memory: only the pages touched become resident, but under an
// address-space limit it competes with the heap.
inline constexpr std::size_t commandStackBytes = std::size_t{sanitizedBuild ? 4 : 2} << 30;
// Under an address-space limit the stack takes at most this fraction of it, so that the heap
// keeps the rest: a 1 GB limit gives 256 MB of stack, still room for 99,999 nested applications.
inline constexpr std::size_t stackPartOfAddressSpace = 4; // one quarter
// When the reservation fails it is halved and tried again, down to this; below it no command
// runs.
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
// The lowest address the current thread's recursive work may reach; null off the command stack.
inline thread_local const char* stackFloor = nullptr;
// The size of the command stack the current thread runs on; 0 off the command stack.
inline thread_local std::size_t stackReserved = 0;
} // namespace detail

// True when evaluation on the command stack has used up its share of it.
inline bool stackNearlyFull() {
  const char* floor = detail::stackFloor;
  return floor && static_cast<const char*>(__builtin_frame_address(0)) < floor;
}

// The size of the command stack the current thread runs on, or 0 off the command stack.
inline std::size_t commandStackReserved() {
  return detail::stackReserved;
}

// Runs job to completion on a stack of stackBytes of its own, or of less when the address space is
// limited or the reservation fails: the calling thread switches to it and back (sanitizer builds
// run a fresh thread on it and wait for it). Returns false only when that stack could not be set
// up.
//
// job must not throw: nothing can unwind past the switch of stacks (nor out of the thread of a
// sanitizer build), so an exception that leaves job ends the process through std::terminate.
// The interpreter's command loop catches running out of memory around each command and each
// parse of a line (orOutOfMemory, FrontEnd/Loop.cpp).
[[nodiscard]] bool runOnLargeStack(const std::function<void()>& job,
                                   std::size_t stackBytes = commandStackBytes);

} // namespace velmora
