// Transcript cases: each file under data/transcripts runs the interpreter once and compares its
// whole standard output (and error stream and exit status) with the expected text.
//
// A case file is a list of sections, each begun by a line "=== <kind>"; every line up to the
// next such line belongs to the section, with its line break:
//   === file <relative path>   a file written into the scratch directory before the run
//   === args                   one command-line argument per line
//   === env                    NAME=VALUE lines added to the environment
//   === catalogue              (no body) run the test copy of the interpreter, which finds the
//                              test catalogue "xx" in the build tree; the interpreter itself
//                              finds no catalogue
//   === stdin                  the standard input
//   === stdout                 the exact expected standard output
//   === stderr                 the exact expected error stream (empty when absent)
//   === status                 the expected exit status (0 when absent)
// Lines before the first section are comments. In the expected texts "@VERSION@" stands for the
// version, and a line "@BANNER@" (or "@WEBBANNER@") for the whole interactive (or web-mode)
// banner with the empty lines that follow it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "Process.h"
#include "Velmora/FrontEnd.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

struct Transcript {
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> args;
  std::vector<std::string> env;
  bool catalogue = false;
  std::string input;
  std::string out;
  std::string err;
  int status = 0;
};

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    out.push_back(l);
  return out;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string expand(const std::string& expected) {
  std::string banner = logo(VELMORA_VERSION);
  std::string web;
  for (const std::string& l : lines(banner))
    web += "OUT" + l + "\n";
  web += "\n";
  std::string out = replaceAll(expected, "@BANNER@\n", banner + "\n");
  out = replaceAll(out, "@WEBBANNER@\n", web);
  return replaceAll(out, "@VERSION@", VELMORA_VERSION);
}

Transcript parse(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  Transcript t;
  std::string kind, arg, body;
  auto flush = [&] {
    if (kind == "file")
      t.files.emplace_back(arg, body);
    else if (kind == "args")
      t.args = lines(body);
    else if (kind == "env")
      t.env = lines(body);
    else if (kind == "catalogue")
      t.catalogue = true;
    else if (kind == "stdin")
      t.input = body;
    else if (kind == "stdout")
      t.out = expand(body);
    else if (kind == "stderr")
      t.err = expand(body);
    else if (kind == "status")
      t.status = std::stoi(body);
    else if (!kind.empty())
      ADD_FAILURE() << p << ": unknown section " << kind;
    body.clear();
  };
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("=== ", 0) == 0) {
      flush();
      std::string head = l.substr(4);
      std::size_t blank = head.find(' ');
      kind = head.substr(0, blank);
      arg = blank == std::string::npos ? "" : head.substr(blank + 1);
      continue;
    }
    if (!kind.empty())
      body += l + "\n";
  }
  flush();
  return t;
}

std::vector<fs::path> cases() {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(fs::path(VELMORA_TEST_DATA) / "transcripts"))
    if (entry.path().extension() == ".vt")
      out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

class Transcripts : public ::testing::TestWithParam<fs::path> {};

TEST_P(Transcripts, MatchesExpectedOutput) {
  const Transcript t = parse(GetParam());
  ScratchDir dir;
  for (const auto& [name, content] : t.files)
    dir.write(name, content);
  ChildSetup setup{t.env, std::nullopt, 0};
  if (t.catalogue)
    setup.binary = VELMORA_CATALOGUE_BINARY;
  const RunResult r = runVelmoraWith(dir.path(), t.args, t.input, setup);
  EXPECT_EQ(r.out, t.out);
  EXPECT_EQ(r.err, t.err);
  EXPECT_EQ(r.status, t.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, Transcripts, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                           std::string name = info.param.stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

} // namespace
} // namespace velmora::test
