// The compiled form's own cases: parameters in slots with every other name found through the
// callers' frames and the prompt, built-in names used as variables, and programs compiled anew.
#include "Velmora/Compile.h"

#include <gtest/gtest.h>

#include "Trees.h"
#include "Velmora/ReservedNames.h"

namespace velmora {
namespace {

using namespace test;

double number(const EvalM<Val>& r) {
  EXPECT_TRUE(r.ok()) << (r.error() ? showError(*r.error()) : "silent failure");
  const VR* x = r.ok() ? std::get_if<VR>(&r.value().v) : nullptr;
  return x ? x->number : -12345;
}

bool silent(const EvalM<Val>& r) {
  return !r.ok() && r.error() == nullptr;
}

TEST(Compile, NamesAFunctionDoesNotBindAreFoundInItsCallersThenAtThePrompt) {
  // add(y) = x + y, with x bound by whichever caller is nearest, else at the prompt.
  const Fun add{"add", {"y"}, otherwise(inf(var("x"), "+", var("y")))};
  const Fun viaX{"viaX", {"x"}, otherwise(ap("add", num(1)))};
  const Fun viaOther{"viaOther", {"z"}, otherwise(ap("add", var("z")))};
  const Fun outer{"outer", {"x"}, otherwise(ap("viaOther", num(2)))};
  // The parameter shadows the caller's binding of the same name.
  const Fun own{"own", {"x"}, otherwise(ap("viaX", inf(var("x"), "*", num(10))))};
  // A number argument is bound unboxed; the parameter is handed on, and found, all the same.
  const Fun twice{"twice", {"x"}, otherwise(ap("add", var("x")))};
  const Env env = envOf({add, viaX, viaOther, outer, own, twice}, {{"x", mkVR(100)}});
  EXPECT_EQ(number(evalExp(ap("viaX", num(5)), env)), 6);
  EXPECT_EQ(number(evalExp(ap("outer", num(7)), env)), 9); // two frames out
  EXPECT_EQ(number(evalExp(ap("viaOther", num(3)), env)), 103);
  EXPECT_EQ(number(evalExp(ap("add", num(1)), env)), 101);
  EXPECT_EQ(number(evalExp(ap("own", num(4)), env)), 41);
  EXPECT_EQ(number(evalExp(ap("twice", inf(num(2), "*", num(3))), env)), 12);
  EXPECT_TRUE(silent(evalExp(ap("add", num(1)), envOf({add}))));
}

TEST(Compile, ASetConditionSeesNeitherTheCallersNorThePrompt) {
  // g's body sees f's y, but the condition of g's codomain sees only its own variable.
  const Ty seesY = Ty{
      TyComp{"SeesY", makeRc<Ty>(Ty{TyZ{}}), consCond("v", rel(var("v"), ">", var("y")), nullptr)}};
  const Fun g{"g", {"x"}, otherwise(inf(var("x"), "+", var("y"), 1, seesY))};
  const Fun f{"f", {"y"}, otherwise(ap("g", num(1)))};
  const Env env = envOf({g, f}, {{"y", mkVR(0)}});
  EXPECT_TRUE(silent(evalExp(ap("f", num(5)), env)));
  const Fun plain{"g", {"x"}, otherwise(inf(var("x"), "+", var("y")))};
  EXPECT_EQ(number(evalExp(ap("f", num(5)), envOf({plain, f}))), 6);
}

TEST(Compile, BuiltinNamesUsedAsVariables) {
  const std::string& first = stdFunctionNameFirst();
  const std::string& round = stdFunctionNameRound();
  // A parameter named like a built-in is a variable; applied, the name is the built-in.
  const Fun f{"f", {first}, otherwise(inf(var(first), "+", ap(round, var(first))))};
  const Env env = envOf({f}, {{round, mkVR(3)}});
  EXPECT_EQ(number(evalExp(ap("f", num(1.5)), env)), 3.5);
  EXPECT_EQ(number(evalExp(inf(var(round), "*", ap(round, num(2.5))), env)), 6);
  // A user function of a built-in's name is never applied: the built-in wins.
  const Env shadowing = envOf({Fun{round, {"x"}, otherwise(num(-1))}});
  EXPECT_EQ(number(evalExp(ap(round, num(4.4)), shadowing)), 4);
}

TEST(Compile, AProgramCompiledAnewRunsItsOwnBodies) {
  const Exp call = ap("f", num(3));
  Env before = envOf({Fun{"f", {"x"}, otherwise(inf(var("x"), "*", num(2)))}});
  before.code = compileProgram(before);
  Env after = envOf({Fun{"g", {"x"}, otherwise(var("x"))},
                     Fun{"f", {"x"}, otherwise(inf(ap("g", var("x")), "*", num(3)))}});
  after.code = compileProgram(after);
  // Code compiled for another table is not used: the environment's own table decides.
  Env stale = envOf({Fun{"f", {"x"}, otherwise(inf(var("x"), "+", num(1)))}});
  stale.code = before.code;
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(number(evalExp(call, before)), 6);
    EXPECT_EQ(number(evalExp(call, after)), 9);
    EXPECT_EQ(number(evalExp(call, stale)), 4);
  }
}

} // namespace
} // namespace velmora
