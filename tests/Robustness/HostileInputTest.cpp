// Input meant to break the interpreter, fed to the built executable: every case must end with a
// clear message or a result, and the session must go on to answer the next command.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "../FrontEnd/Process.h"
#include "Velmora/Support.h"

namespace velmora::test {
namespace {

using namespace std::string_literals;

// The line every session ends with, proving that it reached the end of its input alive.
constexpr const char* aliveProbe = "1 + 1\n";
constexpr const char* endOfInput = "Error reading command to interpretate.\n";

// Runs a session and checks that it ended normally, answered the probe and never reported an
// internal error. Returns the standard output.
std::string session(const ScratchDir& dir, const std::vector<std::string>& args,
                    const std::string& input, const ChildSetup& setup = {}) {
  RunResult r = runVelmoraWith(dir.path(), args, input + aliveProbe, setup);
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  EXPECT_EQ(r.err, "");
  // The last two lines: the probe's answer and the end of the input, each after a prompt.
  const std::string& out = r.out;
  std::size_t answer = out.rfind("> 2\n");
  bool alive = answer != std::string::npos && out.ends_with(endOfInput) &&
               out.find('\n', answer + 4) == out.size() - 1;
  EXPECT_TRUE(alive) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
  return r.out;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(HostileInput, ParenthesesNestedAHundredThousandLevels) {
  ScratchDir dir;
  const std::size_t depth = 100000;
  const std::string open = repeat("(", depth), close = repeat(")", depth);
  dir.write("Deep.vl", "f :: R -> R\nf(x) = " + open + "x + 1" + close + "\n");
  std::string out = session(dir, {"-c", "Deep"}, open + "f(41)" + close + "\n");
  EXPECT_TRUE(contains(out, "Loading Deep\n\nDeep> 42\n")) << out.substr(0, 2000);
}

TEST(HostileInput, FirstNestedFortyFiveThousandLevels) {
  ScratchDir dir;
  // A 300 KB line whose check needs the type of a sequence nested 45,000 levels. Each level
  // holding its own copy of the type below took some 20 GB: under the limit, such a check runs
  // out of memory instead of taking the machine's.
  const std::size_t depth = 45000;
  const ChildSetup limited{{}, {}, sanitizedBuild ? 0 : std::size_t{2000000} * 1024};
  std::string out =
      session(dir, {}, repeat("first(", depth) + "1 : []" + repeat(")", depth) + "\n", limited);
  EXPECT_TRUE(contains(out, "No File> Error: {Interpreter column: " +
                                std::to_string(6 * depth + 1) + "}\n Expected elements of A" +
                                repeat("*", depth - 1) + " but found Z.\n\nNo File> 2\n"))
      << out.substr(0, 2000);
}

TEST(HostileInput, MillionElementSequenceBuiltPrintedAndDropped) {
  ScratchDir dir;
  std::string out = session(dir, {}, "s = range(1, 1000000, 1)\nfirst(rest(s))\ns = 0\n");
  std::size_t at = out.find("No File> 1:2:3:4:");
  ASSERT_NE(at, std::string::npos);
  std::size_t end = out.find('\n', at);
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(out.substr(end - 18, 18), ":999999:1000000:[]");
  EXPECT_TRUE(contains(out, "No File> 2\nNo File> 0\n"));
}

TEST(HostileInput, FigureNestedAMillionLevelsWrittenAndDropped) {
  ScratchDir dir;
  // Fifty moves per application keep the evaluation cheap; a call of nest adds 50,000 levels in
  // 52,000 nested applications, under the evaluator's limit.
  std::string moves = "f";
  for (int i = 0; i < 50; ++i)
    moves = "move(" + moves + ", (1, 0))";
  dir.write("Nest.vl", "moves :: Fig -> Fig\nmoves(f) = " + moves +
                           "\nnest :: (Fig X R) -> Fig\n"
                           "nest(f, n) = f if n == 0 or moves(nest(f, n - 1))\n");
  std::string input = "f = circ(1)\n" + repeat("f = nest(f, 1000)\n", 20) + "f\nf = circ(2)\n";
  std::string out = session(dir, {"-c", "Nest"}, input);
  EXPECT_TRUE(contains(out, "Nest> FIG: [{\"kind\":\"circle\", \"r\":1.0, \"x\":1000000.0, "
                            "\"y\":0.0, \"color\":\"white\", \"rot\":0.0}]\nFigure\n"
                            "Nest> FIG: [{\"kind\":\"circle\", \"r\":2.0, \"x\":0.0,"))
      << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
}

TEST(HostileInput, TenMegabyteLines) {
  const std::size_t size = 10'000'000;
  struct Case {
    const char* what;
    std::string line;
    std::string expected; // the answer, after the prompt
  };
  const std::vector<Case> cases = {
      {"block comment", "7 {-" + repeat("x", size) + "-}", "7\n"},
      {"line comment", "7 --" + repeat("y", size), "7\n"},
      {"undefined name", repeat("v", size), " Variable " + repeat("v", size) + " is not defined."},
      // Refused by the nesting limit as soon as the chain is too deep, not after gigabytes.
      {"sum of five million terms", repeat("1+", size / 2) + "1",
       "(line 1, column 500000):\nThe expression is nested too deeply.\n"},
      {"no command at all", repeat(")", size), "(line 1, column 1):\nunexpected \")\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    std::string out = session(dir, {}, c.line + "\n");
    EXPECT_TRUE(contains(out, c.expected)) << out.substr(0, 2000);
  }
}

TEST(HostileInput, InvalidUtf8AndNulOnALine) {
  ScratchDir dir;
  std::string out = session(dir, {}, "\xff\xfe 1\n1\0+1\n\xc3(\n"s);
  EXPECT_TRUE(contains(out, "No File> (line 1, column 1):\nunexpected \"\\65533\"\n"));
  EXPECT_TRUE(contains(out, "No File> (line 1, column 2):\nunexpected '\\NUL'\n"));
}

TEST(HostileInput, InvalidUtf8AndNulInAFile) {
  ScratchDir dir;
  dir.write("Latin.vl", "f :: R -> R\nf(x) = 1 -- caf\xe9\n");
  dir.write("Nul.vl", "f :: R -> R\nf(x) = 1\0\n"s);
  std::string out = session(dir, {}, "!load Latin\n!load Nul\n");
  EXPECT_TRUE(contains(out, "No File> Error in line 1, column 1\n Could not open file Latin.\n"));
  EXPECT_TRUE(contains(out, "No File> Error in line 2, column 9\n Found \"\\NUL"));
}

TEST(HostileInput, ProgramFileThatCannotBeRead) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.path() / "Dir.vl");
  // Opens, but every read fails: unreadable even for root.
  std::filesystem::create_symlink("/proc/self/mem", dir.path() / "Mem.vl");
  std::filesystem::create_symlink("Loop.vl", dir.path() / "Loop.vl");
  std::vector<std::string> names = {"Dir", "Mem", "Loop"};
  if (geteuid() != 0) {
    dir.write("Locked.vl", "f :: R -> R\nf(x) = x\n");
    chmod((dir.path() / "Locked.vl").c_str(), 0);
    names.push_back("Locked");
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::string out = session(dir, {"-c", name}, "?sets\n!reload\n");
    EXPECT_TRUE(
        contains(out, "\nError in line 1, column 1\n Could not open file " + name + ".\nNo File> "))
        << out;
  }
}

TEST(HostileInput, ProgramNamesWithASlashOrABlank) {
  ScratchDir dir;
  dir.write("sub/Prog.vl", "inc :: R -> R\ninc(x) = x + 1\n");
  dir.write("My Prog.vl", "dec :: R -> R\ndec(x) = x - 1\n");
  std::string out = session(dir, {"-c", "sub/Prog"}, "inc(1)\n!reload\ninc(2)\n");
  EXPECT_TRUE(contains(out, "Loading sub/Prog\n\nsub/Prog> 2\nsub/Prog> Loading sub/Prog\n\n"
                            "sub/Prog> 3\n"))
      << out;
  out = session(dir, {"-c", "My Prog"}, "dec(1)\n");
  EXPECT_TRUE(contains(out, "Loading My Prog\n\nMy Prog> 0\n")) << out;
}

} // namespace
} // namespace velmora::test
