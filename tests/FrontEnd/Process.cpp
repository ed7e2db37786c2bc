/*
 * Runs a program as a child process with its standard streams redirected to files, and collects
 * its exit status, output, CPU time and peak memory. The stream files have fixed names inside the
 * working directory, so two runs must not share a directory at the same time. The parent writes
 * the input, forks, polls until the child ends or its time is up, then reads the files back and
 * removes them.
 */
#include "Process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velmora::test {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

} // namespace

ScratchDir::ScratchDir() {
  std::string templ = (fs::temp_directory_path() / "velmora-frontend-XXXXXX").string();
  if (!mkdtemp(templ.data()))
    throw std::runtime_error("mkdtemp failed");
  // mkdtemp replaces the X's within templ itself, so the path is taken only after the call.
  path_ = templ;
}

ScratchDir::~ScratchDir() {
  // The error_code overload reports failure without throwing, which a destructor must not do.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void ScratchDir::write(const std::string& relative, const std::string& content) const {
  fs::path p = path_ / relative;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << content;
}

std::vector<std::string> baseEnvironment() {
  std::vector<std::string> env = {"LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"};
  for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TMPDIR"})
    if (const char* v = std::getenv(keep))
      env.push_back(std::string(keep) + "=" + v);
  return env;
}

RunResult runVelmora(const fs::path& dir, const std::vector<std::string>& args,
                     const std::string& input, const std::vector<std::string>& extraEnv) {
  return runVelmoraWith(dir, args, input, ChildSetup{extraEnv, std::nullopt, 0});
}

RunResult runVelmoraWith(const fs::path& dir, const std::vector<std::string>& args,
                         const std::string& input, const ChildSetup& setup) {
  const fs::path in = dir / ".stdin", out = dir / ".stdout", err = dir / ".stderr";
  {
    // The inner scope closes the stream, so the input is on disk before the child opens it.
    std::ofstream f(in, std::ios::binary);
    f << input;
  }
  std::vector<std::string> env = baseEnvironment();
  env.insert(env.end(), setup.extraEnv.begin(), setup.extraEnv.end());
  std::vector<std::string> argv = {setup.binary};
  argv.insert(argv.end(), args.begin(), args.end());

  // These pointers refer into argv and env, which must stay unchanged until execve.
  std::vector<char*> cargv, cenv;
  for (std::string& a : argv)
    cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (std::string& e : env)
    cenv.push_back(e.data());
  cenv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    int fin = open(in.c_str(), O_RDONLY);
    // Files are opened before chdir, so relative paths resolve against the parent's directory. An
    // empty stdoutTo means the child starts with stdout closed.
    const std::string outPath = setup.stdoutTo ? *setup.stdoutTo : out.string();
    int fout = outPath.empty() ? -1 : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int ferr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fin < 0 || (fout < 0 && !outPath.empty()) || ferr < 0 || chdir(dir.c_str()) != 0)
      _exit(126);
    if (setup.addressSpace != 0) {
      const rlimit limit{setup.addressSpace, setup.addressSpace};
      if (setrlimit(RLIMIT_AS, &limit) != 0)
        _exit(126);
    }
    dup2(fin, 0);
    if (fout < 0)
      close(1);
    else
      dup2(fout, 1);
    dup2(ferr, 2);
    execve(cargv[0], cargv.data(), cenv.data());
    _exit(127);
  }
  RunResult r;
  int status = 0;
  rusage usage{};
  const auto deadline = std::chrono::steady_clock::now() + setup.timeLimit;
  for (;;) {
    pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid)
      break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // The blocking wait reaps the killed child and fills in status and usage.
      wait4(pid, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  r.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  r.maxResidentKb = usage.ru_maxrss;
  // A child ended by SIGKILL (9) gives 128 + 9 = 137; setup failures give 126 and a failed execve
  // 127.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // With stdoutTo set, .stdout is not created by this run, and remove accepts a missing file.
  r.out = readFile(out);
  r.err = readFile(err);
  fs::remove(in);
  fs::remove(out);
  fs::remove(err);
  return r;
}

} // namespace velmora::test
