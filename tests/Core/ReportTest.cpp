#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "Velmora/Core.h"

using namespace velmora;

namespace {

using InternalErrorDeathTest = ::testing::Test;

// Without a catalogue the report is the two English sentences, the code as given, and the one
// place every report names, after the program's name.
TEST_F(InternalErrorDeathTest, ReportTextAndStatus) {
  for (const char* code : {"C3.", "C1.1", "TC1.", "EVAL1."}) {
    std::string escaped;
    for (const char* p = code; *p; ++p)
      escaped += *p == '.' ? std::string("\\.") : std::string(1, *p);
    EXPECT_EXIT(brainExploded(code), ::testing::ExitedWithCode(1),
                "^test_core: Brain exploded!\nPlease report this error with code: " + escaped +
                    "\n[^\n]*src/Velmora/Core, line 108, column 22[^\n]*\n$");
  }
}

TEST_F(InternalErrorDeathTest, EarlierOutputIsWrittenFirst) {
  const std::string path = ::testing::TempDir() + "velmora_report_stdout.txt";
  EXPECT_EXIT(
      {
        if (!std::freopen(path.c_str(), "w", stdout))
          std::exit(2);
        std::cout << "written ";
        std::printf("before");
        brainExploded("C3.");
      },
      ::testing::ExitedWithCode(1), "Brain exploded!");
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "written before");
  std::remove(path.c_str());
}

} // namespace
