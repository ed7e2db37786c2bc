#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

LineEditor::LineEditor() : terminal_(isatty(STDIN_FILENO) == 1) {
  if (!terminal_)
    return;
  // Readline's own completer completes file names; history stays in memory only.
  rl_readline_name = "Velmora";
  rl_instream = stdin;
  rl_outstream = stdout;
  rl_completion_entry_function = nullptr;
  using_history();
}

LineEditor::~LineEditor() {
  if (terminal_)
    clear_history();
}

std::optional<std::string> LineEditor::readLine(const std::string& prompt) {
  (void)flushOut(); // the loop has looked at the outcome already
  if (terminal_) {
    char* line = readline(prompt.c_str());
    if (!line)
      return std::nullopt;
    std::string text(line);
    std::free(line);
    add_history(text.c_str());
    return text;
  }
  // Readline would echo the line it reads from a pipe, which would corrupt the web protocol.
  writeOut(prompt);
  (void)flushOut(); // a failure ends the session after this line
  char* buffer = nullptr;
  std::size_t capacity = 0;
  ssize_t n = getline(&buffer, &capacity, stdin);
  if (n < 0) {
    std::free(buffer);
    return std::nullopt;
  }
  std::string text(buffer, static_cast<std::size_t>(n));
  std::free(buffer);
  if (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
}

} // namespace velmora
