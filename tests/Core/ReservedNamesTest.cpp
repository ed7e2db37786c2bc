/*
 * Checks the texts shown to the user, first as plain English ids and then through a message
 * catalogue. Named entries keep the text of their first read, while translate performs a lookup on
 * each call, and the tests tell the two apart by changing the catalogue's directory midway.
 * Printing functions are checked in the same run, because words such as Figure and Any go through
 * translation as well.
 */
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libintl.h>

#include "Velmora/Core.h"
#include "Velmora/ReservedNames.h"
#include "Velmora/Translate.h"

namespace velmora {
namespace {

// The test program never sets a locale, so it runs in "C", where no catalogue is consulted.
TEST(ReservedNames, WithoutCatalogueEachEntryIsItsId) {
  const struct {
    const std::string& entry;
    const char* id;
  } cases[] = {
      {stdFunctionNamePolygone(), "poli"},
      {tColorGrey(), "Gray"},
      {tColorwhite(), "White"},
      {reservedNameFigure3D(), "3D Figure"},
      {reservedHelperProgramName(), "<program>"},
      {reservedHelperPlotDesc(), "plot a function R -> R"},
      {msgIsNotDefined(), "is not defined."},
      {msgMultipleDefinitions(), "was defined more than once. Defined in:"},
      {reservedNameColor(), "Color"},
      {stdFunctionNameColor(), "color"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.entry, c.id);
}

TEST(ReservedNames, AliasesAndRepeatedReadsAreOneText) {
  // Addresses are compared because equal text could also come from two separate entries.
  EXPECT_EQ(&reservedHelperSet(), &stdFunctionNameSet());
  EXPECT_EQ(&reservedHelperExitDesc(), &reservedHelperExit());
  EXPECT_EQ(&stdFunctionNameFirst(), &stdFunctionNameFirst());
  EXPECT_EQ(reservedHelperExitDesc(), "exit");
}

TEST(Translate, CLocaleDropsWhatAsciiCannotHold) {
  EXPECT_EQ(translate("no such id"), "no such id");
  EXPECT_EQ(translate(""), "");
  // The two letters outside ASCII vanish without a placeholder.
  EXPECT_EQ(translate("Gr\u00fc\u00dfe"), "Gre");
}

// Locale, text domain and the kept entries are process-wide, so the catalogue is exercised in a
// fresh process ("threadsafe" death tests re-execute the test program) that sets them first.
TEST(Translate, CatalogueTranslatesEntriesOnceAndPrintedWords) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [] {
    // gettext ignores LANGUAGE while the locale is "C", so another locale has to be set before the
    // first lookup. A UTF-8 one also lets accented letters and the check mark come through.
    setenv("LANGUAGE", "xx", 1);
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) {
      std::fputs("no C.UTF-8 locale\n", stderr);
      std::_Exit(2);
    }
    bindtextdomain("velmoratest", VELMORA_TEST_DATA "/translations");
    textdomain("velmoratest");

    int failures = 0;
    // A failed test expectation would be recorded only inside the child process, so mismatches are
    // counted here and turned into its exit status.
    auto check = [&](const std::string& got, const std::string& want) {
      if (got != want) {
        std::fprintf(stderr, "got \"%s\", want \"%s\"\n", got.c_str(), want.c_str());
        ++failures;
      }
    };
    check(stdFunctionNameSet(), "conjunto");
    check(reservedHelperSet(), "conjunto");
    check(msgSet(), "Conjunto");
    check(reservedHelperExitDesc(), "salir");
    check(reservedNameColor(), "Colour");
    check(stdFunctionNameColor(), "colorear");
    check(msgIsNotDefined(), "no est\u00e1 definido. ");
    check(tColorGrey(), "Gray");
    check(translate("Gr\u00fc\u00dfe"), "Saludos \u2713");
    check(translate(""), ""); // not the catalogue's header

    const Exp x = makeRc<ExpNode>(ExpNode{Var{"x", Ann{}}});
    const Exp zero = makeRc<ExpNode>(ExpNode{Lit{Val{VR{0}}, Ann{}}});
    const Cond positive = makeRc<CondNode>(CondNode{Rel{x, ">", zero, Ann{}}});
    check(showTConj(TConj{Comp{"x", Conj{conj::R{}}, positive}}), "{x en R | x > 0}");
    check(showConj(Conj{conj::Any{}}), "Cualquiera");
    check(showConj(Conj{conj::Color{}}), "Color");
    check(showTy(Ty{TyAnyEnum{}}), "Cualquier enumerado");
    check(showTy(Ty{TyAnyProd{}}), "Cualquier tupla");
    check(showTy(Ty{TyAny{}}), "A");
    check(showTy(Ty{TyColor{}}), "Color");
    // A colour value prints the translated word, while the set and the type of colours above keep
    // Color.
    check(showVal(Val{VColor{red}}), "Colour");
    check(showVal(Val{VFig{Fig{}}}), "Figura");

    // Entries keep their first text; translate looks up anew.
    bindtextdomain("velmoratest", VELMORA_TEST_DATA "/no-such-directory");
    // Falling back to the id shows that the new directory is in effect; without this the next two
    // checks would not prove that the old texts were kept.
    check(translate("set"), "set");
    check(stdFunctionNameSet(), "conjunto");
    check(showConj(Conj{conj::Any{}}), "Cualquiera");

    // _Exit does not promise to flush streams, so messages are written out before it.
    std::fflush(stderr);
    std::_Exit(failures == 0 ? 0 : 1);
  };
  // The empty pattern accepts any output, so the status alone decides: 1 means failed checks and 2
  // a missing locale.
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace velmora
