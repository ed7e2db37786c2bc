#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <unistd.h>

#include <readline/history.h>
#include <readline/readline.h>

#include "Velmora/FrontEnd.h"

namespace velmora {

namespace {
// Only the first failure is kept: the ones after it follow from it.
int firstWriteError = 0;

void noteWriteError() {
  if (firstWriteError == 0)
    firstWriteError = errno != 0 ? errno : EIO;
}
} // namespace

void writeOut(std::string_view text) {
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
    noteWriteError();
}

bool flushOut() {
  if (std::fflush(stdout) != 0)
    noteWriteError();
  return firstWriteError == 0;
}

int outputError() {
  return firstWriteError;
}

// Readline is opened when standard input is a terminal rather than linked: a run from a file or a
// pipe (the web mode, scripts) then never loads it nor the terminal library it needs, which was
// about a fifth of start-up. Its headers still give every type, and its major version the
// library's name.
#define VELMORA_TEXT(x) #x
#define VELMORA_LIBRARY_NAME(major) "libreadline.so." VELMORA_TEXT(major)

struct Readline {
  decltype(&::readline) readLine;
  decltype(&::add_history) addHistory;
  decltype(&::using_history) usingHistory;
  decltype(&::clear_history) clearHistory;
  decltype(&::rl_readline_name) name;
  decltype(&::rl_instream) in;
  decltype(&::rl_outstream) out;
  decltype(&::rl_completion_entry_function) completer;
};

namespace {
// The lines readline and getline hand over are the C library's to free.
struct FreeC {
  void operator()(char* p) const noexcept { std::free(p); }
};

template <class T> bool find(void* library, const char* symbol, T& to) {
  to = reinterpret_cast<T>(dlsym(library, symbol));
  return to != nullptr;
}

// Opened once and never closed (readline keeps its terminal state and signal handlers); null when
// the library cannot be loaded, and the terminal then gets the plain line reader.
const Readline* readlineLibrary() {
  static const Readline* library = []() -> const Readline* {
    void* handle = dlopen(VELMORA_LIBRARY_NAME(RL_VERSION_MAJOR), RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
      return nullptr;
    static Readline r;
    bool found =
        find(handle, "readline", r.readLine) && find(handle, "add_history", r.addHistory) &&
        find(handle, "using_history", r.usingHistory) &&
        find(handle, "clear_history", r.clearHistory) && find(handle, "rl_readline_name", r.name) &&
        find(handle, "rl_instream", r.in) && find(handle, "rl_outstream", r.out) &&
        find(handle, "rl_completion_entry_function", r.completer);
    return found ? &r : nullptr;
  }();
  return library;
}
} // namespace

LineEditor::LineEditor() : readline_(isatty(STDIN_FILENO) == 1 ? readlineLibrary() : nullptr) {
  if (!readline_)
    return;
  // Readline's own completer completes file names; history stays in memory only.
  *readline_->name = "Velmora";
  *readline_->in = stdin;
  *readline_->out = stdout;
  *readline_->completer = nullptr;
  readline_->usingHistory();
}

LineEditor::~LineEditor() {
  if (readline_)
    readline_->clearHistory();
}

std::optional<std::string> LineEditor::readLine(const std::string& prompt) {
  if (readline_) {
    (void)flushOut(); // the loop has looked at the outcome already
    // Held until the text is copied, which can run out of memory.
    const std::unique_ptr<char, FreeC> line(readline_->readLine(prompt.c_str()));
    if (!line)
      return std::nullopt;
    std::string text(line.get());
    readline_->addHistory(text.c_str());
    return text;
  }
  // Readline would echo the line it reads from a pipe, which would corrupt the web protocol. The
  // prompt goes out with what came before it, in one write.
  writeOut(prompt);
  (void)flushOut(); // a failure ends the session after this line
  char* buffer = nullptr;
  std::size_t capacity = 0;
  const ssize_t n = getline(&buffer, &capacity, stdin);
  const std::unique_ptr<char, FreeC> held(buffer);
  if (n < 0)
    return std::nullopt;
  std::string text(buffer, static_cast<std::size_t>(n));
  if (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
}

} // namespace velmora
