#include <gtest/gtest.h>

#include "Trees.h"
#include "Velmora/FrontEnd.h"
#include "Velmora/Warning.h"

namespace velmora::test {
namespace {

// A loaded program's context with the given switches, as the load path hands it to the warnings.
Ctx loaded(const Program& p, bool functions, bool arithmetic) {
  Loaded result = loadProgram(p, FileInfo{"Geo", ""}, functions, arithmetic);
  EXPECT_TRUE(result.errors.empty()) << texts(result.errors);
  return result.ctx;
}

CDef natSet() {
  return compSet("Nat", "n", cZ(), rel(var("n"), ">", num(0)));
}
// Ends in a newline, so expected messages can be joined with plain + when several are shown
// together.
const std::string outOfSet = "\n There is a chance that its value is out of the set.\n";

TEST(Warnings, SwitchesSelectTheKinds) {
  CDef nat = natSet();
  Program p{{nat},
            {fun("f", cR(), cNom("Nat"), {"x"}, op(var("x"), "+", num(1), at(3, 8)), at(3, 1)),
             fun("f2", cR(), cNom("Nat"), {"x"}, var("x", at(4, 9)), at(4, 1)),
             fun("g", cR(), cR(), {"x"}, op(var("x"), "*", num(2)))}};
  const std::string arith =
      "Warning: {file: Geo line: 3 column: 8} Set Nat required is a subset of resulting R." +
      outOfSet;
  const std::string variable =
      "Warning: {file: Geo line: 4 column: 9} Set Nat required is a subset of resulting R." +
      outOfSet;
  EXPECT_EQ(showWrns(wrnProgram(loaded(p, false, true))), arith);
  EXPECT_EQ(showWrns(wrnProgram(loaded(p, true, false))), variable);
  EXPECT_EQ(showWrns(runWarning(loaded(p, true, true))), arith + variable);
  EXPECT_TRUE(wrnProgram(loaded(p, false, false)).empty());
  EXPECT_TRUE(wrnProgram(loaded(Program{{nat}, {}}, true, true)).empty());
}

TEST(Warnings, ApplicationsProjectionsAndTheirOrder) {
  CDef point = compSet("Pt", "q", cProd({cR(), cR()}), rel(op(var("q"), "!", num(1)), ">", num(0)));
  CDef nat = natSet();
  Program p{{nat, point},
            {fun("r", cR(), cR(), {"x"}, var("x")),
             fun("callsR", cR(), cNom("Nat"), {"x"}, ap("r", var("x"), at(2, 5))),
             fun("h", cR(), cNom("Nat"), {"x"},
                 when(var("x", at(3, 1)), rel(var("x", at(3, 8)), ">", num(0)),
                      orElse(neg(var("x", at(3, 16)), at(3, 15))))),
             fun("proj", cNom("Pt"), cR(), {"p"}, op(var("p"), "!", num(1))),
             fun("pz", cProd({cZ(), cR()}), cR(), {"a", "b"}, var("a"))}};
  Warnings ws = wrnProgram(loaded(p, true, true));
  ASSERT_EQ(ws.size(), 3u);
  const Ty natTy = cnjToTy(loaded(p, false, false), false, cNom("Nat")).value;
  const Warning expected[] = {
      Warning{wrnk::Sub{at(2, 5), natTy, tR()}},
      Warning{wrnk::Sub{at(3, 1), natTy, tR()}},
      Warning{wrnk::ASub{at(3, 15), natTy, tR()}},
  };
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(ws[i], expected[i]) << showWarning(ws[i]);
}

// Every arithmetic operator warns as arithmetic; a projection warns of its component's set.
TEST(Warnings, EachOperatorWarnsOfItsOwnKind) {
  CDef nat = natSet();
  Program p{{nat}, {}};
  const char* const arithmetic[] = {"+", "-", "*", "/", "^"};
  for (int i = 0; i < 5; ++i)
    p.funs.push_back(fun("f" + std::to_string(i), cR(), cNom("Nat"), {"x"},
                         op(var("x"), arithmetic[i], num(1), at(i + 1, 8)), at(i + 1, 1)));
  p.funs.push_back(fun("t", cProd({cR(), cR()}), cNom("Nat"), {"a", "b"},
                       op(tup({var("a"), var("b")}), "!", num(1), at(6, 8)), at(6, 1)));
  const Ctx c = loaded(p, true, true);
  const Ty natTy = cnjToTy(c, false, cNom("Nat")).value;
  std::vector<Warning> expected;
  for (int i = 0; i < 5; ++i)
    expected.push_back(Warning{wrnk::ASub{at(i + 1, 8), natTy, tR()}});
  expected.push_back(Warning{wrnk::Sub{at(6, 8), natTy, tR()}});
  const Warnings ws = wrnProgram(c);
  ASSERT_EQ(ws.size(), expected.size()) << showWrns(ws);
  for (std::size_t i = 0; i < ws.size(); ++i)
    EXPECT_EQ(ws[i], expected[i]) << showWarning(ws[i]);
}

// Equal types are not subsets, and one equal component is enough to fail a product: Z x R against
// R x R is false.
TEST(Warnings, StrictSubsets) {
  Ty overR = tComp("P", tR(), {});
  Ty overZ = tComp("N", tZ(), {});
  const struct {
    Ty a, b;
    bool sub;
  } cases[] = {
      {tZ(), tR(), true},
      {tR(), tR(), false},
      {tR(), tZ(), false},
      {tProd({tZ(), tZ()}), tProd({tR(), tR()}), true},
      {tProd({tZ(), tR()}), tProd({tR(), tR()}), false},
      {tProd({}), tProd({tR()}), true},
      {tSec(tZ()), tSec(tR()), true},
      {tSec(tZ()), tR(), false},
      {overR, tR(), true},
      {overZ, tR(), true},
      {overR, tZ(), false},
      {tAny(), tR(), false},
  };
  for (const auto& k : cases)
    EXPECT_EQ(isSub(k.a, k.b), k.sub) << showTy(k.a) << " in " << showTy(k.b);
}

} // namespace
} // namespace velmora::test
