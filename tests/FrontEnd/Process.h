// Running the built interpreter as a child process in a scratch directory.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test {

// A fresh directory under the system's temporary directory, removed with the object.
class ScratchDir {
public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes a file below the directory, creating its parent directories.
  void write(const std::string& relative, const std::string& content) const;

private:
  std::filesystem::path path_;
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;        // exit status, or 128 + signal
  double cpuSeconds = 0;  // user and system time of the child
  long maxResidentKb = 0; // the child's peak resident memory
};

// The environment every run starts from: the C.UTF-8 locale and no language preference, so that
// texts are English whatever the machine's settings.
std::vector<std::string> baseEnvironment();

// Runs the interpreter in dir with the arguments, standard input from the text, and the
// environment (NAME=VALUE entries added to baseEnvironment). A run that does not end within the
// time limit is killed.
RunResult runVelmora(const std::filesystem::path& dir, const std::vector<std::string>& args,
                     const std::string& input, const std::vector<std::string>& extraEnv = {});

// What a child can be given besides its input and environment.
struct ChildSetup {
  std::vector<std::string> extraEnv;
  // Standard output goes to this file instead of being captured; an empty text leaves it closed.
  std::optional<std::string> stdoutTo;
  // The child's address-space limit (RLIMIT_AS) in bytes; 0 leaves it unlimited.
  std::size_t addressSpace = 0;
  // The interpreter as built, or its test copy that finds the test catalogue
  // (VELMORA_CATALOGUE_BINARY).
  std::string binary = VELMORA_BINARY;
  // A run still going after this long is killed (status 128 + SIGKILL); generous, as the
  // sanitizer build starts slowly.
  std::chrono::seconds timeLimit{60};
};
RunResult runVelmoraWith(const std::filesystem::path& dir, const std::vector<std::string>& args,
                         const std::string& input, const ChildSetup& setup);

// The long inputs of the hostile-input and scaling tests: piece repeated the given number of times.
inline std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i)
    out += piece;
  return out;
}

} // namespace velmora::test
