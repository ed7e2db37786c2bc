#include "Harness.h"

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Velmora/Support.h"

// The linker sends every call of _Exit here (--wrap=_Exit). The internal-error report ends the
// process through _Exit so that no destructor runs; libFuzzer would take that for the end of the
// run and keep nothing. Raised while an input runs, it becomes an abort, which libFuzzer treats as
// a crash and saves the input. Everything else (libFuzzer's own exits) passes through.
extern "C" [[noreturn]] void __real__Exit(int status);

namespace {
// Per thread: the sanitizers of the fuzz builds make runOnLargeStack run every input on a fresh
// thread, so libFuzzer's own thread never carries the flag.
thread_local bool commandThread = false;
std::atomic<bool> aborted{false};
} // namespace

// Only the command thread's first exit aborts: libFuzzer's own handlers, which end the process
// through _Exit after reporting (also from a signal delivered to the command thread, and from the
// handler of this very abort), pass through.
extern "C" [[noreturn]] void __wrap__Exit(int status) {
  if (commandThread && !aborted.exchange(true)) {
    static const char text[] = "fuzz: internal error reported while running an input\n";
    (void)!write(2, text, sizeof text - 1);
    std::abort();
  }
  __real__Exit(status);
}

namespace velmora::fuzz {

namespace fs = std::filesystem;

namespace {
std::string& scratch() {
  static std::string path;
  return path;
}
} // namespace

void setUp() {
  std::setlocale(LC_ALL, "C.UTF-8");
  if (!std::freopen("/dev/null", "w", stdout))
    std::abort();
  std::string templ = (fs::temp_directory_path() / "velmora-fuzz-XXXXXX").string();
  if (!mkdtemp(templ.data()))
    std::abort();
  scratch() = templ + "/";
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(scratch(), ec);
  });
  for (const auto& entry : fs::directory_iterator(VELMORA_FUZZ_EXAMPLES))
    if (entry.path().extension() == ".vl")
      fs::copy_file(entry.path(), fs::path(templ) / entry.path().filename());
}

const std::string& scratchPath() {
  return scratch();
}

void writeScratch(const std::string& name, std::string_view content) {
  std::ofstream out(scratch() + name, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void runInput(const std::function<void()>& job) {
  if (!runOnLargeStack([&job] {
        commandThread = true;
        job();
      }))
    std::abort();
}

} // namespace velmora::fuzz
