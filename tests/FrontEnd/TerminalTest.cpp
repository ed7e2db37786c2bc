// The interactive loop on a terminal: the interpreter runs under a pseudo-terminal, so it
// edits lines with readline; the test types keys and waits for what the screen shows.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "Process.h"

namespace velmora::test {
namespace {

class Terminal {
public:
  explicit Terminal(const std::filesystem::path& dir) {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0)
        _exit(126);
      std::vector<std::string> env = baseEnvironment();
      // A dumb terminal and no init file: the key bindings are readline's defaults.
      env.push_back("TERM=dumb");
      env.push_back("INPUTRC=/dev/null");
      env.push_back("HOME=" + dir.string());
      std::vector<char*> cenv;
      for (std::string& e : env)
        cenv.push_back(e.data());
      cenv.push_back(nullptr);
      char* argv[] = {const_cast<char*>(VELMORA_BINARY), nullptr};
      execve(argv[0], argv, cenv.data());
      _exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0)
      close(master_);
  }

  bool started() const { return pid_ > 0; }
  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Reads until the screen output since the last wait holds text; false on timeout.
  bool waitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      std::size_t at = screen_.find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0)
        return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0)
        continue;
      char buffer[4096];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0)
        return false;
      screen_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  int exitStatus() {
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const std::string& screen() const { return screen_; }

private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string screen_;
  std::size_t seen_ = 0;
};

TEST(Terminal, PromptCompletionHistoryAndEndOfInput) {
  ScratchDir dir;
  dir.write("Example.vl", "double :: R -> R\ndouble(x) = x * 2\n");
  Terminal t(dir.path());
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.waitFor("No File> ")) << t.screen();

  // Tab completes the only file name that begins with "Exa"; Ctrl-U then clears the line.
  t.type("!load Exa\t");
  ASSERT_TRUE(t.waitFor("mple.vl")) << t.screen();
  t.type("\x15!load Example\r");
  ASSERT_TRUE(t.waitFor("Loading Example")) << t.screen();
  ASSERT_TRUE(t.waitFor("Example> ")) << t.screen();

  t.type("double(21)\r");
  ASSERT_TRUE(t.waitFor("42")) << t.screen();
  ASSERT_TRUE(t.waitFor("Example> ")) << t.screen();
  // Up recalls the previous line, which runs again.
  t.type("\x1b[A");
  ASSERT_TRUE(t.waitFor("double(21)")) << t.screen();
  t.type("\r");
  ASSERT_TRUE(t.waitFor("42")) << t.screen();
  ASSERT_TRUE(t.waitFor("Example> ")) << t.screen();

  t.type("\x04"); // Ctrl-D on an empty line: the end of the input
  ASSERT_TRUE(t.waitFor("Error reading command to interpretate.")) << t.screen();
  EXPECT_EQ(t.exitStatus(), 0);
}

} // namespace
} // namespace velmora::test
