// Loading programs from the fixture folder: include order, search path, names met twice, files
// that cannot be opened, read or decoded.

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <clocale>

#include "TreeDump.h"

using namespace velmora;

namespace {

const std::string data = std::string(VELMORA_TEST_DATA) + "/";

// The loaded set and function names in load order, or the error's standard text.
std::string load(const std::string& name, const std::string& path = data) {
  ParseResult<Program> r = parseFiles({name}, path);
  if (auto* e = std::get_if<ParseError>(&r))
    return "error " + showParseError(*e);
  const Program& p = std::get<Program>(r);
  std::string out;
  for (const CDef& d : p.sets)
    out += d.name + "@" + std::string(d.ann.pos.sourceName()) + " ";
  for (const FDef& f : p.funs)
    out += f.name + "@" + std::string(f.ann.pos.sourceName()) + " ";
  return out;
}

std::string circular(const std::string& x) {
  return "error \"" + x + "\" (line 1, column 1):\nCircular inclusion, file " + x +
         " depends on itself.";
}
std::string couldNotOpen(const std::string& x) {
  return "error \"" + x + "\" (line 1, column 1):\nCould not open file " + x + ".";
}

TEST(Loader, BreadthFirstInFileOrder) {
  EXPECT_EQ(load("Top"), "T@Top G@Geo C@Col f@Geo ");
  EXPECT_EQ(load("Geo"), "G@Geo f@Geo ");
  EXPECT_EQ(load("Empty"), "");
  EXPECT_EQ(load("Blank"), "");
  // Names are compared exactly: Geo and GEO are two files.
  EXPECT_EQ(load("Cases"), "G@Geo GG@GEO f@Geo ");
}

TEST(Loader, NameMetTwice) {
  EXPECT_EQ(load("Self"), circular("Self"));
  EXPECT_EQ(load("PingA"), circular("PingA"));
  EXPECT_EQ(load("Twice"), circular("Col"));
  // A diamond is refused too, at the second occurrence of the shared file.
  EXPECT_EQ(load("Diamond"), circular("DCol"));
  // Names loaded before count as met.
  ParseResult<Program> r = parseFiles({"Geo"}, data, {}, {}, {"Geo"});
  EXPECT_EQ(showParseError(std::get<ParseError>(r)),
            "\"Geo\" (line 1, column 1):\nCircular inclusion, file Geo depends on itself.");
}

TEST(Loader, FilesThatCannotBeOpened) {
  EXPECT_EQ(load("Nowhere"), couldNotOpen("Nowhere"));
  EXPECT_EQ(load("MissingInc"), couldNotOpen("Nowhere"));
  EXPECT_EQ(load("Dir"), couldNotOpen("Dir"));
  EXPECT_EQ(load("IncDir"), couldNotOpen("Dir"));
  // Bytes that are no text in the locale's encoding.
  EXPECT_EQ(load("Latin1"), couldNotOpen("Latin1"));
}

TEST(Loader, ParseErrorsNameTheirFile) {
  EXPECT_EQ(load("IncBad"), "error \"Bad\" (line 1, column 11):\nunexpected \"}\"\nexpecting "
                            "letter or digit, \"_\" or \"in\"");
}

TEST(Loader, SearchPathIsPrefixedWithoutSeparator) {
  EXPECT_EQ(load("LGeo", data + "lib/"), "InLib@LGeo ");
  EXPECT_EQ(load("LGeo", data + "lib"), "Prefixed@LGeo ");
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(data.c_str()), 0);
  std::string rel = load("Col", "");
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(rel, "C@Col ");
}

TEST(Loader, DecodesInTheLocaleEncoding) {
  std::string before = std::setlocale(LC_CTYPE, nullptr);
  // In the C locale only ASCII is text.
  EXPECT_EQ(load("IncUtf8"), couldNotOpen("Utf8"));
  if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
    GTEST_SKIP() << "no UTF-8 locale";
  std::string utf8 = load("IncUtf8");
  std::string latin1 = load("Latin1");
  std::setlocale(LC_CTYPE, before.c_str());
  EXPECT_EQ(utf8, "\xc3\x91"
                  "and\xc3\xba@Utf8 ");
  EXPECT_EQ(latin1, couldNotOpen("Latin1"));
}

} // namespace
