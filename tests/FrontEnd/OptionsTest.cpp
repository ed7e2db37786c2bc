/*
 * Runs argument lists through parseOptions, turns the result into settings with settingsOf and
 * into error text with optionErrors, and compares both with a table. The remaining tests check the
 * flag list itself, the shortened program name and the banner text.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Velmora/FrontEnd.h"

namespace velmora {
namespace {

struct OptionCase {
  std::vector<std::string> args;
  std::string program, path;
  bool wrnF, wrnArith, web;
  std::string errors; // optionErrors of the parse
};

// Parsing stops at the first argument that is not an option, "-" and "--" included, so "-f Prog
// -i" leaves wrnArith false. The first of repeated -c or -p values wins. An option that needs a
// value takes the next argument even if it begins with a dash. Missing-value errors come before
// unrecognized ones, whatever their order on the line.
TEST(Options, ParseTable) {
  const OptionCase cases[] = {
      {{}, "", "", false, false, false, ""},
      {{"Prog"}, "", "", false, false, false, ""},
      {{"-f", "Prog", "-i"}, "", "", true, false, false, ""},
      {{"-c", "A", "-c", "B", "-pX/", "-p", "Y/"}, "A", "X/", false, false, false, ""},
      {{"-cA"}, "A", "", false, false, false, ""},
      {{"-c", "-f"}, "-f", "", false, false, false, ""},
      {{"-fiw"}, "", "", true, true, true, ""},
      {{"-fcProg"}, "Prog", "", true, false, false, ""},
      {{"-", "-f"}, "", "", false, false, false, ""},
      {{"--", "-f"}, "", "", false, false, false, ""},
      {{"-w"}, "", "", false, false, true, ""},
      {{"-c"}, "", "", false, false, false, "option `-c' requires an argument FILE\n"},
      {{"-xc"},
       "",
       "",
       false,
       false,
       false,
       "option `-c' requires an argument FILE\nunrecognized option `-x'\n"},
      {{"--help", "-f"}, "", "", true, false, false, "unrecognized option `--help'\n"},
      {{"-xfy", "-é"},
       "",
       "",
       true,
       false,
       false,
       "unrecognized option `-x'\nunrecognized option `-y'\nunrecognized option `-é'\n"},
      {{"-f", "-p"}, "", "", true, false, false, "option `-p' requires an argument PATH\n"},
  };
  for (const OptionCase& c : cases) {
    std::string shown;
    for (const std::string& a : c.args)
      shown += "[" + a + "]";
    // The brackets keep argument boundaries visible in a failure message.
    SCOPED_TRACE(shown);
    OptionParse p = parseOptions(c.args);
    Settings s = settingsOf(p);
    EXPECT_EQ(s.program, c.program);
    EXPECT_EQ(s.path, c.path);
    EXPECT_EQ(s.wrnF, c.wrnF);
    EXPECT_EQ(s.wrnArith, c.wrnArith);
    EXPECT_EQ(s.web, c.web);
    EXPECT_EQ(optionErrors(p), c.errors);
  }
}

// The parse keeps repeats in order; choosing among them is left to settingsOf.
TEST(Options, RepeatedOptionsEachYieldAFlag) {
  OptionParse p = parseOptions({"-ff", "-c", "A", "-cB"});
  const std::vector<Flag> expected = {flag::Wrn{}, flag::Wrn{}, flag::Input{"A"}, flag::Input{"B"}};
  EXPECT_EQ(p.flags, expected);
}

// Up to 12 characters stay whole; 13 become the first nine plus "...", which is 12 again.
TEST(Options, PromptShortensLongNamesByCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"AVeryLongProgram", "AVeryLong..."},
      {"Abcdefghijkl", "Abcdefghijkl"},
      {"Abcdefghijklm", "Abcdefghi..."},
      {"Éééééééééééé", "Éééééééééééé"}, // 12 characters in 24 bytes
      {"Ééééééééééééé", "Ééééééééé..."},
      {"", ""},
  };
  for (const auto& [name, shown] : cases)
    EXPECT_EQ(trunc(name), shown) << name;
}

TEST(Options, BannerCarriesTheVersionOnItsSecondLine) {
  const std::string banner = logo("9.8.7");
  std::vector<std::string> lines;
  // Text after the last line break would not be collected here; the "\n\n" check below rules it
  // out.
  for (std::size_t at = 0, nl; (nl = banner.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(banner.substr(at, nl - at));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_TRUE(lines[1].ends_with("v 9.8.7 "));
  EXPECT_EQ(lines[5], "");
  EXPECT_TRUE(banner.ends_with("\n\n"));
  // Equal first and last positions mean the version occurs once.
  EXPECT_EQ(banner.find("9.8.7"), banner.rfind("9.8.7"));
  for (int i : {0, 2, 3, 4})
    EXPECT_EQ(lines[i].size(), lines[0].size()) << "art line " << i;
}

} // namespace
} // namespace velmora
