#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <libintl.h>

#include "Velmora/Core.h"

using namespace velmora;

namespace {

// The tables and the colour words are kept from their first read, process-wide, so the catalogue
// is bound in a fresh process ("threadsafe" death tests re-execute the test program) before
// anything reads them. The catalogue renames "round" and "range", and translates both "Red" and
// "Gray" to one word, "Rojo".
TEST(LocalisedTables, NamesAndColourWordsFollowTheCatalogue) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [] {
    setenv("LANGUAGE", "xx", 1);
    if (!std::setlocale(LC_ALL, "C.UTF-8"))
      std::_Exit(2);
    bindtextdomain("velmoracoretest", VELMORA_TEST_DATA "/translations");
    textdomain("velmoracoretest");

    int failures = 0;
    auto check = [&](bool ok, const char* what) {
      if (!ok) {
        std::fprintf(stderr, "failed: %s\n", what);
        ++failures;
      }
    };
    check(stdF()[0].name == "-" && stdFT()[0].name == "-", "negation keeps its fixed name");
    check(stdF()[1].name == "redondear" && stdFT()[1].name == "redondear", "round translated");
    check(stdF()[26].name == "rango" && stdFT()[26].name == "rango", "range translated");
    check(stdF()[2].name == "sin", "an id without translation");
    check(tColor()[2] == "Rojo" && tColor()[6] == "Rojo", "colour words translated");
    // The first match wins, and the colour keeps its English name.
    check(toColor("Rojo") == rojo(), "translated word to the colour red");
    if (failures != 0)
      std::_Exit(3);
    brainExploded("C3.");
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1),
              "^test_core: \u00a1Cerebro explotado!\nInforme de este error con el c\u00f3digo: "
              "C3\\.\n");
}

} // namespace
