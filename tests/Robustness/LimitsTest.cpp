// The machine's limits met through the executable: a limited address space, and output that
// cannot be written. The sanitizers reserve far more address space than any limit here allows,
// so the limited runs are for the release build only.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "../FrontEnd/Process.h"
#include "Velmora/Eval/Code.h"
#include "Velmora/Parser.h"
#include "Velmora/Support.h"

namespace velmora::test {
namespace {

// What `ulimit -v 1000000` allows.
constexpr std::size_t oneGigabyte = std::size_t{1000000} * 1024;
// Less than a ten-million-element sequence takes (some 480 MB) beside the stack's quarter.
constexpr std::size_t halfAGigabyte = oneGigabyte / 2;

std::string nested(std::size_t levels) {
  return repeat("(", levels - 1) + "1" + repeat(")", levels - 1) + "\n";
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(Limits, StartsAndKeepsItsDepthGuaranteesUnderAGigabyte) {
  if (sanitizedBuild)
    GTEST_SKIP() << "the sanitizers cannot run under an address-space limit";
  // The parse limit that the stack reserved under the limit holds: one level less parses, the
  // limit itself is refused.
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t stack = oneGigabyte / stackPartOfAddressSpace / page * page;
  const std::size_t levels = guardedStackShare(stack) / parseLevelBytes;
  ASSERT_LT(levels, std::size_t{parseNestingCap});
  ScratchDir dir;
  // A plain recursion at the evaluator's count limit fits; one whose every level nests 200
  // operators does not fit evaluation's share and is refused.
  dir.write("Deep.vl", "total :: R -> R\ntotal(n) = 0 if n == 0 or n + total(n - 1)\n"
                       "wide :: R -> R\nwide(n) = 0 if n == 0 or " +
                           repeat("1 + (", 200) + "wide(n - 1)" + repeat(")", 200) + "\n");
  const std::string input = nested(levels) + nested(levels + 1) + "total(99998)\nwide(99998)\n" +
                            "s = range(1, 1000000, 1)\nfirst(rest(s))\n";
  RunResult r = runVelmoraWith(dir.path(), {"-c", "Deep"}, input, ChildSetup{{}, {}, oneGigabyte});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string tooDeep = "Deep> (line 1, column " + std::to_string(levels + 1) +
                              "):\nThe expression is nested too deeply.\n";
  EXPECT_TRUE(contains(r.out, "Loading Deep\n\nDeep> 1\n" + tooDeep + "Deep> 4999850001\n"))
      << r.out.substr(0, 2000);
  EXPECT_TRUE(contains(r.out, "Deep> Error: {file: Deep line: 4 column: "));
  EXPECT_TRUE(contains(r.out, "Evaluation steps limit exceeded.\n\nDeep> 1:2:3:"));
  EXPECT_TRUE(r.out.ends_with("Deep> 2\nDeep> Error reading command to interpretate.\n"))
      << r.out.substr(r.out.size() > 500 ? r.out.size() - 500 : 0);
}

// A recursion of one, two or three parameters carries 99,999 nested applications to their value
// and refuses the 100,000th, in less memory than 32 MB each: the frames keep their arguments
// where they lie, without a tuple per level. two and three end in their own application, which
// runs in the frame it takes over (at most 8 MB, start-up's memory and a little more); twoN and
// threeN add to it, so each level keeps its frame.
TEST(Limits, DeepRecursionsOfSeveralParametersFitIn32Megabytes) {
  ScratchDir dir;
  dir.write("Deep.vl", "one :: Z -> Z\none(n) = 0 if n == 0 or n + one(n - 1)\n"
                       "two :: Z X Z -> Z\ntwo(n, a) = a if n == 0 or two(n - 1, a + n)\n"
                       "three :: Z X Z X R -> Z\n"
                       "three(n, a, b) = a + b if n == 0 or three(n - 1, a + n, b)\n"
                       "twoN :: Z X Z -> Z\ntwoN(n, a) = a if n == 0 or n + twoN(n - 1, a)\n"
                       "threeN :: Z X Z X R -> Z\n"
                       "threeN(n, a, b) = a + b if n == 0 or n + threeN(n - 1, a, b)\n");
  struct Case {
    std::string line, out;
    long maxKb;
  };
  const std::string refused = "Evaluation steps limit exceeded.";
  const long deep = 32 * 1024;
  const long oneFrame = 8 * 1024;
  const std::vector<Case> cases = {
      {"one(99998)", "Deep> 4999850001\n", deep},
      {"one(99999)", refused, deep},
      {"two(99998, 0)", "Deep> 4999850001\n", oneFrame},
      {"two(99999, 0)", refused, oneFrame},
      {"three(99998, 0, 1)", "Deep> 4999850002\n", oneFrame},
      {"three(99999, 0, 1)", refused, oneFrame},
      {"twoN(99998, 0)", "Deep> 4999850001\n", deep},
      {"twoN(99999, 0)", refused, deep},
      {"threeN(99998, 0, 1)", "Deep> 4999850002\n", deep},
      {"threeN(99999, 0, 1)", refused, deep},
  };
  for (const Case& c : cases) {
    RunResult r = runVelmora(dir.path(), {"-c", "Deep"}, c.line + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, c.out)) << c.line << ": " << r.out.substr(0, 2000);
    if (!sanitizedBuild) {
      EXPECT_LT(r.maxResidentKb, c.maxKb) << c.line;
    }
  }
}

// Which names a lookup may search the frames for is kept per function up to nameSetLimit of
// them, past which every name counts. acc ends in its own application and applies wide, whose
// parameters a shorter tuple would leave to be looked up: with nameSetLimit of them acc's frame
// is never found and its levels run in one frame; with one more they all keep theirs.
TEST(Limits, NamesLookedUpAreKeptUpToTheirLimit) {
  if (sanitizedBuild)
    GTEST_SKIP() << "peak memory is the sanitizers' own";
  using compiled::nameSetLimit;
  for (const std::size_t names : {nameSetLimit, nameSetLimit + 1}) {
    std::string params, domain, tuple, image;
    for (std::size_t i = 0; i < names; ++i) {
      const std::string sep = i ? ", " : "";
      params += sep + "p" + std::to_string(i);
      domain += (i ? " X " : "") + std::string("Z");
      tuple += sep + "k";
    }
    ScratchDir dir;
    dir.write("Wide.vl",
              "wide :: " + domain + " -> Z\nwide(" + params + ") = p0\n" + "spread :: Z -> " +
                  domain + "\nspread(k) = (" + tuple + ")\n" + "acc :: Z X Z -> Z\n" +
                  "acc(n, a) = a if n == 0 or acc(n - 1, a + wide(spread(n)) - n + 1)\n");
    RunResult r = runVelmora(dir.path(), {"-c", "Wide"}, "acc(50000, 0)\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Wide> 50000\n")) << r.out.substr(0, 2000);
    if (names == nameSetLimit)
      EXPECT_LT(r.maxResidentKb, 8 * 1024) << names;
    else
      EXPECT_GT(r.maxResidentKb, 10 * 1024) << names;
  }
}

TEST(Limits, OutOfMemoryEndsTheCommandNotTheSession) {
  if (sanitizedBuild)
    GTEST_SKIP() << "the sanitizers cannot run under an address-space limit";
  ScratchDir dir;
  dir.write("Keep.vl", "double :: R -> R\ndouble(x) = 2 * x\n");
  // Each of these needs more than the limit: a ten-million-element sequence assigned over an
  // earlier binding, the same as a figure of its text, and in a tuple being built. Run twice
  // over, so that memory a failed command kept would make the later ones, and the
  // million-element sequence after them, fail too.
  const std::string hungry = "x = range(1, 9999999, 1)\ntoFig(range(1, 9999999, 1))\n"
                             "(x, range(1, 9999999, 1))\n";
  const std::string tail = "x\ndouble(x)\ns = range(1, 1000000, 1)\nfirst(rest(s))\n";
  RunResult r = runVelmoraWith(dir.path(), {"-c", "Keep"}, "x = 5\n" + hungry + hungry + tail,
                               ChildSetup{{}, {}, halfAGigabyte});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(contains(r.out, "Keep> 5\nKeep> " + repeat("Error: Out of memory.\n\nKeep> ", 6) +
                                  "5\nKeep> 10\nKeep> 1:2:3:"))
      << r.out.substr(0, 3000);
  EXPECT_TRUE(contains(r.out, "Keep> 2\nKeep> Error reading"));
  // In web mode the error is framed like any output.
  r = runVelmoraWith(dir.path(), {"-w", "-c", "Keep"}, "x = 5\nx = range(1, 9999999, 1)\nx\n",
                     ChildSetup{{}, {}, halfAGigabyte});
  EXPECT_TRUE(contains(r.out, "IN:Keep>\nOUT5\n\nIN:Keep>\nOUTError: Out of memory.\n\n"
                              "IN:Keep>\nOUT5\n\n"))
      << r.out;
}

TEST(Limits, AFigureLineCutByRunningOutOfMemoryEndsBeforeTheError) {
  if (sanitizedBuild)
    GTEST_SKIP() << "the sanitizers cannot run under an address-space limit";
  ScratchDir dir;
  // A circle, then a text of some 28 MB shown from a sequence of a million numbers: the text is
  // built, but under these limits its drawing object, made of copies of it, is not. Several
  // limits, as how much is left over depends on the build; each must cut the line.
  const std::string input =
      "s = range(1, 1000000, 1)\nt = join(circ(1), toFig((s, s, s, s)))\n1 + 1\n";
  const std::string circle =
      R"(FIG: [{"kind":"circle", "r":1.0, "x":0.0, "y":0.0, "color":"white", "rot":0.0})";
  for (std::size_t megabytes : {180, 230, 280}) {
    SCOPED_TRACE(megabytes);
    const ChildSetup setup{{}, {}, megabytes * 1000 * 1024};
    // The line ends where it was cut, after the last whole object and without its closing
    // bracket; the error is the command's output, on a line of its own.
    RunResult r = runVelmoraWith(dir.path(), {}, input, setup);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "No File> " + circle + "\nError: Out of memory.\n\nNo File> 2\n"))
        << r.out.substr(r.out.size() > 1000 ? r.out.size() - 1000 : 0);
    // In web mode the error line has its prefix, as a front end reading the protocol expects.
    r = runVelmoraWith(dir.path(), {"-w"}, input, setup);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "IN:No File>\n" + circle +
                                    "\nOUTError: Out of memory.\n\nIN:No File>\nOUT2\n\n"))
        << r.out.substr(r.out.size() > 1000 ? r.out.size() - 1000 : 0);
  }
}

TEST(Limits, ProgramFilesBeyondTheSizeLimitOrNotRegularCannotBeRead) {
  ScratchDir dir;
  // Sparse files: they take no disk space, and reading one costs only its pages of zeros.
  auto sized = [&](const std::string& name, std::size_t bytes) {
    dir.write(name + ".vl", "");
    std::filesystem::resize_file(dir.path() / (name + ".vl"), bytes);
  };
  sized("Over", maxProgramFileBytes + 1);
  std::filesystem::create_symlink("/dev/zero", dir.path() / "Zero.vl");
  std::filesystem::create_directory(dir.path() / "Dir.vl");
  // Under a limit far below what reading /dev/zero to the size limit would take: the link is
  // refused before anything is read.
  ChildSetup setup{{}, {}, sanitizedBuild ? 0 : std::size_t{200} << 20};
  RunResult r = runVelmoraWith(dir.path(), {}, "!load Over\n!load Zero\n!load Dir\n1+1\n", setup);
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* name : {"Over", "Zero", "Dir"})
    EXPECT_TRUE(
        contains(r.out, std::string("No File> Error in line 1, column 1\n Could not open file ") +
                            name + ".\n"))
        << name << "\n"
        << r.out;
  EXPECT_TRUE(contains(r.out, "No File> 2\n"));
  if (sanitizedBuild)
    return; // the file at the limit is decoded into a gigabyte of text
  // A file of exactly the limit is read: its zeros then fail to parse.
  sized("At", maxProgramFileBytes);
  r = runVelmoraWith(dir.path(), {"-c", "At"}, "", ChildSetup{});
  EXPECT_FALSE(contains(r.out, "Could not open file At.")) << r.out.substr(0, 2000);
  EXPECT_TRUE(contains(r.out, "Error in line 1, column 1\n")) << r.out.substr(0, 2000);
}

TEST(Limits, AProgramThatIsAFifoOrASocketIsRefusedAtOnce) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir.path() / "Pipe.vl").c_str(), 0600), 0) << std::strerror(errno);
  const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockPath = (dir.path() / "Sock.vl").string();
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0)
      << std::strerror(errno);
  dir.write("ViaPipe.vl", "include Pipe\nf :: R -> R\nf(x) = x\n");
  // Nothing ever writes to the FIFO, so a run that waits for a writer is killed well before the
  // usual time limit.
  ChildSetup setup;
  setup.timeLimit = std::chrono::seconds(10);
  auto refused = [](const std::string& name) {
    return "Error in line 1, column 1\n Could not open file " + name + ".\n";
  };
  RunResult r = runVelmoraWith(dir.path(), {"-c", "Pipe"}, "1+1\n", setup);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, refused("Pipe"))) << r.out;
  EXPECT_TRUE(contains(r.out, "> 2\n")) << r.out;
  r = runVelmoraWith(dir.path(), {}, "!load Pipe\n!load Sock\n!load ViaPipe\n1+1\n", setup);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "No File> " + refused("Pipe") + "No File> " + refused("Sock") +
                                  "No File> " + refused("Pipe") + "No File> 2\n"))
      << r.out;
  close(sock);
}

TEST(Limits, FailedWriteEndsTheSessionWithOneMessageAndStatusOne) {
  ScratchDir dir;
  // Enough output to fail many writes: the message still comes once.
  std::string input;
  for (int i = 0; i < 2000; ++i)
    input += "range(1, 100, 1)\n";
  const struct {
    const char* target;
    int error;
  } cases[] = {{"/dev/full", ENOSPC}, {"", EBADF}};
  for (const auto& c : cases) {
    RunResult r = runVelmoraWith(dir.path(), {"-w"}, input, ChildSetup{{}, c.target, 0});
    EXPECT_EQ(r.status, 1) << c.target;
    EXPECT_EQ(r.err, std::string("Velmora: write error: ") + std::strerror(c.error) + "\n")
        << c.target;
  }
}

} // namespace
} // namespace velmora::test
