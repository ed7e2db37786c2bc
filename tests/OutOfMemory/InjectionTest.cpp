// Out of memory at every allocation of a session: each command of a web-mode session is made to
// fail at its n-th allocation, for every n (or a spread of them when the command allocates too
// often), and the session must end that command with the out-of-memory error and then answer it,
// asked again, and every later command exactly as a session without the failure does. The
// sessions run in children of this program, so that a crash or an internal error ends only the
// child; this program replaces the global operator new, which the node pools and the compile
// units take their chunks and blocks from, and counts the allocations in a page it shares with
// the children. A child is made to fail once in each of its commands, at a different allocation
// in each child.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../FrontEnd/Process.cpp"
#include "Velmora/FrontEnd.h"
#include "Velmora/Support.h"

namespace {

// Shared with the children: the allocations a child made so far, and the one to fail (0: none),
// which this program sets while the child waits for its next command.
struct Counter {
  std::atomic<long> made;
  std::atomic<long> failAt;
};
static_assert(std::atomic<long>::is_always_lock_free); // usable across processes
Counter* counter = nullptr;
// True in a child, the one process that counts.
bool counting = false;

// Only the allocations that throw when they fail are counted and made to fail: a caller that
// asks for memory without an exception (a sort's scratch buffer) does without it.
void* allocate(std::size_t n, std::size_t align) {
  n = n ? n : 1;
  if (align <= alignof(std::max_align_t))
    return std::malloc(n);
  return std::aligned_alloc(align, (n + align - 1) / align * align);
}
void* allocateOrThrow(std::size_t n, std::size_t align) {
  if (counting && counter->made.fetch_add(1, std::memory_order_relaxed) + 1 ==
                      counter->failAt.load(std::memory_order_relaxed))
    throw std::bad_alloc();
  if (void* p = allocate(n, align))
    return p;
  throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t n) {
  return allocateOrThrow(n, 0);
}
void* operator new[](std::size_t n) {
  return allocateOrThrow(n, 0);
}
void* operator new(std::size_t n, std::align_val_t a) {
  return allocateOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return allocateOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return allocate(n, 0);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return allocate(n, 0);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}

namespace velmora {
namespace {

using test::ScratchDir;

// How many allocations of one command are made to fail at most; beyond that the failures are
// spread over the command. The sanitizer build takes every node from the general allocator and
// runs slower.
constexpr long failuresPerCommand = sanitizedBuild ? 120 : 600;
// A child that answers nothing for this long is taken for hung.
constexpr int answerTimeoutMs = 30000;

constexpr std::string_view outOfMemoryLine = "OUTError: Out of memory.";

// The web-mode session of one child: lines go in one at a time, each after the prompt.
class Child {
public:
  explicit Child(const std::filesystem::path& dir) : errPath_(dir / ".stderr") {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
      std::abort();
    std::fflush(nullptr); // nothing of this program's buffers goes out twice
    pid_ = fork();
    if (pid_ == 0) {
      const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err < 0 || chdir(dir.c_str()) != 0)
        _exit(126);
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err, 2);
      for (int fd : {in[0], in[1], out[0], out[1], err})
        close(fd);
      setenv("LC_ALL", "C.UTF-8", 1);
      unsetenv("LANGUAGE");
      counter->made = 0;
      counter->failAt = 0;
      counting = true;
      char name[] = "Velmora", web[] = "-w";
      char* argv[] = {name, web, nullptr};
      const int status = frontEndMain(2, argv, "0");
      std::fflush(nullptr);
      // The sanitizer build ends through exit, so that its leak check runs.
      if (sanitizedBuild)
        std::exit(status);
      _exit(status);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Child() {
    if (to_ >= 0)
      close(to_);
    close(from_);
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // What the child writes up to and including its next prompt; nothing when it ends first or
  // answers nothing in time.
  std::optional<std::string> answer() {
    std::string got;
    for (;;) {
      if (endsWithPrompt(got))
        return got;
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, answerTimeoutMs) <= 0)
        return std::nullopt;
      char buffer[4096];
      const ssize_t n = read(from_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        rest_ = got;
        return std::nullopt;
      }
      got.append(buffer, static_cast<std::size_t>(n));
    }
  }
  std::optional<std::string> ask(const std::string& line) {
    const std::string text = line + "\n";
    if (write(to_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      return std::nullopt;
    return answer();
  }
  // Ends the input and returns what the child writes until it exits, and its exit status.
  std::pair<std::string, int> finish() {
    close(to_);
    to_ = -1;
    std::string got = rest_;
    char buffer[4096];
    for (;;) {
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, answerTimeoutMs) <= 0)
        break;
      const ssize_t n = read(from_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_)
      return {got, -1};
    waited_ = true;
    return {got, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
  }
  std::string errors() const {
    std::ifstream f(errPath_);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

private:
  static bool endsWithPrompt(const std::string& s) {
    if (!s.ends_with(">\n"))
      return false;
    const std::size_t start = s.rfind('\n', s.size() - 2);
    return s.compare(start == std::string::npos ? 0 : start + 1, 3, "IN:") == 0;
  }
  std::filesystem::path errPath_;
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  bool waited_ = false;
  std::string rest_;
};

// The session without a failure: the answer to each command, and the number of allocations
// each one makes, from the reading of its line to its prompt for the next.
struct Clean {
  std::string opening, closing;
  std::vector<std::string> answers;
  std::vector<long> allocations;
};

Clean cleanRun(const ScratchDir& dir, const std::vector<std::string>& commands) {
  Clean c;
  Child child(dir.path());
  c.opening = child.answer().value_or("");
  for (const std::string& command : commands) {
    const long before = counter->made;
    c.answers.push_back(child.ask(command).value_or(""));
    c.allocations.push_back(counter->made - before);
  }
  // The end of the input is met without allocating: a session that ends out of memory still
  // writes its last line and keeps its context.
  const long beforeEnd = counter->made;
  auto [closing, status] = child.finish();
  EXPECT_EQ(counter->made, beforeEnd);
  c.closing = closing;
  EXPECT_EQ(status, 0) << child.errors();
  return c;
}

// The answer of a command that ran out of memory: the error as its last line, after at most
// part of the answer it would have given (a figure line written while it is made, cut off or
// ended early).
bool ranOut(const std::string& got, const std::string& whole) {
  std::string_view s = got;
  s = s.substr(0, s.size() - (s.size() - s.rfind('\n', s.size() - 2) - 1)); // without the prompt
  while (s.ends_with('\n'))
    s.remove_suffix(1);
  if (!s.ends_with(outOfMemoryLine))
    return false;
  s.remove_suffix(outOfMemoryLine.size());
  return whole.starts_with(s) ||
         (s.ends_with('\n') && whole.starts_with(s.substr(0, s.size() - 1)));
}

// Runs the session with the failAt[i]-th allocation of command i failing (0: none). A command
// whose allocation fails must end with the error; asked again, it and every later command must
// be answered as in the clean run. Returns what went wrong, or nothing.
std::optional<std::string> failingRun(const ScratchDir& dir,
                                      const std::vector<std::string>& commands, const Clean& clean,
                                      const std::vector<long>& failAt) {
  Child child(dir.path());
  std::string at = "the opening"; // where the session is, and what fails there
  auto report = [&](const std::string& what, const std::string& got) {
    return "at " + at + ": " + what + "\n--- got:\n" + got + "\n--- stderr:\n" + child.errors();
  };
  if (child.answer() != clean.opening)
    return report("the opening differs", "");
  for (std::size_t i = 0; i < commands.size(); ++i) {
    at = "\"" + commands[i] + "\", allocation " + std::to_string(failAt[i]) + " failing";
    const long armed = failAt[i] ? counter->made + failAt[i] : 0;
    counter->failAt = armed;
    std::optional<std::string> got = child.ask(commands[i]);
    counter->failAt = 0;
    if (!got)
      return report("no answer", child.finish().first);
    // The session may allocate less than the clean one once an earlier command has failed.
    if (armed && counter->made >= armed) {
      if (!ranOut(*got, clean.answers[i]))
        return report("no out-of-memory error", *got);
      got = child.ask(commands[i]);
      if (!got)
        return report("no answer when asked again", child.finish().first);
    }
    if (*got != clean.answers[i])
      return report("answered otherwise than without the failure", *got);
  }
  auto [closing, status] = child.finish();
  if (closing != clean.closing || status != 0)
    return report("ended with status " + std::to_string(status), closing);
  return std::nullopt;
}

// The allocations of a command of that many to fail: every one, or a spread of them that still
// includes the first few.
std::vector<long> failurePoints(long allocations) {
  std::vector<long> points;
  if (allocations <= failuresPerCommand) {
    for (long n = 1; n <= allocations; ++n)
      points.push_back(n);
    return points;
  }
  constexpr long firstFew = 16;
  for (long n = 1; n <= firstFew; ++n)
    points.push_back(n);
  const long spread = failuresPerCommand - firstFew;
  const long stride = (allocations - firstFew) / spread;
  // The offset within each stride varies, so that a fault at every k-th allocation is not missed
  // for every k.
  for (long k = 0; k < spread; ++k)
    points.push_back(firstFew + 1 + k * stride + (k * 7919) % stride);
  return points;
}

void everyAllocationFails(const std::string& program, const std::vector<std::string>& commands) {
  ScratchDir dir;
  dir.write("Prog.vl", program);
  const Clean clean = cleanRun(dir, commands);
  for (std::size_t i = 0; i < commands.size(); ++i)
    ASSERT_EQ(clean.answers[i].find("Error"), std::string::npos)
        << commands[i] << ": " << clean.answers[i];
  std::vector<std::vector<long>> points;
  std::size_t runs = 0;
  for (long allocations : clean.allocations) {
    points.push_back(failurePoints(allocations));
    runs = std::max(runs, points.back().size());
  }
  int failures = 0;
  for (std::size_t run = 0; run < runs; ++run) {
    std::vector<long> failAt;
    for (const auto& p : points)
      failAt.push_back(run < p.size() ? p[run] : 0);
    if (auto wrong = failingRun(dir, commands, clean, failAt)) {
      ADD_FAILURE() << *wrong;
      if (++failures == 3)
        return;
    }
  }
}

class Injection : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    void* page =
        mmap(nullptr, sizeof(Counter), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    counter = static_cast<Counter*>(page);
  }
  static void TearDownTestSuite() {
    Counter* c = counter;
    counter = nullptr;
    munmap(c, sizeof(Counter));
  }
};

// The program of the sessions below: comprehension sets checked at run time, functions of one
// and two parameters (a tuple expression spread over them), recursion, figures, sequences.
const std::string program = "set Nat = {n in Z | n >= 0}\n"
                            "set Pos = {x in R | x > 0}\n"
                            "f2 :: R X R -> Nat\n"
                            "f2(a, b) = round(a * a + b * 2) if a > b or f2(b, a) + 1\n"
                            "tree :: R -> Fig\n"
                            "tree(n) = circ(1) if n <= 0 or join(tree(n - 1), "
                            "move(tree(n - 1), (1, 1)))\n"
                            "big :: R -> R*\n"
                            "big(n) = range(1, n, 1)\n"
                            "g19 :: Pos -> R*\n"
                            "g19(p) = p : big(4)\n"
                            "deep :: R -> R\n"
                            "deep(n) = 0 if n <= 0 or 1 + deep(n - 1)\n"
                            "pr :: R* X R -> R\n"
                            "pr(s, k) = first(s) + k\n"
                            "walk :: R* X R -> R*\n"
                            "walk(s, n) = s if n <= 0 or walk(n : s, n - 1)\n";

// Loading, the first application of each kind of function, and again after the failure.
TEST_F(Injection, LoadAndFirstApplications) {
  everyAllocationFails(
      program, {"!load Prog", "f2(2, 3)", "deep(4)", "g19(2)", "f2(2, 3)", "deep(5)", "g19(3)",
                // the components of a spread argument running out as their slots are made
                "pr(big(3), 2)", "f2(first(big(3)), 2)", "pr(big(3), first(big(2)))",
                // a body ending in its own application, whose slots it takes over
                "walk(big(2), 3)", "walk(big(2), 3)"});
}

// Figure lines, listings, assignments and a variable read back, and a sequence of a few thousand
// nodes, which takes new chunks for the node pools.
TEST_F(Injection, FiguresListingsAndAssignments) {
  everyAllocationFails(program, {"!load Prog", "tree(2)", "?funs", "x = (1, f2(1, 2))", "x",
                                 "?vars", "y = big(3)", "first(rest(big(9000)))", "tree(1)", "x",
                                 "y", "first(rest(big(9000)))"});
}

// An enumeration and a comprehension set as a domain, a tuple of conditions, the figures of both
// kinds and colours, the graph and set queries, and a reload that compiles every body anew.
TEST_F(Injection, SetsFiguresOfEachKindGraphsAndReload) {
  const std::string geo = "set Dir = {North, South}\n"
                          "set Pos = {n in R | n > 0}\n"
                          "step :: Pos X Dir -> Pos\n"
                          "step(p, d) = p + 1 if d == North or p\n"
                          "alt :: R* -> R\n"
                          "alt(s) = 0 if isEmpty(s) or first(s) if (first(s) > 0, first(s) < 9) "
                          "or -first(s)\n"
                          "solid :: R -> Fig3D\n"
                          "solid(r) = cube(r, r, r)\n"
                          "paint :: R -> Fig\n"
                          "paint(r) = color(rect(r, r), rgb(1, 0, 0))\n";
  everyAllocationFails(geo, {"!load Prog", "step(2, North)", "alt(3 : 4 : [])", "solid(2)",
                             "v = paint(1)", "?plot step", "?sets", "?set Pos", "?fun step", "v",
                             "!reload", "step(3, South)", "alt(12 : [])", "solid(1)", "?plot alt"});
}

} // namespace
} // namespace velmora
