/*
 * Checks the parts the type checker is built on: lookup tables and variable lists, the types of
 * set expressions and values, and the rules by which one type fits another. Set expressions and
 * values are typed against a context that holds the sets they name, and a part that cannot be
 * typed becomes Any while its error is collected beside the result. The fit rules are tried on
 * bare types and need no context.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "Trees.h"

namespace velmora::test {
namespace {

// Turns a missing result into text, so fits and failures can stand in one table of strings.
std::string shown(const std::optional<Ty>& t) {
  return t ? showTy(*t) : "no fit";
}

TEST(Context, TablesKeepOrderAndFirstMatch) {
  Env env = initEnv({});
  EXPECT_EQ(env.envC, 0);
  EXPECT_FALSE(env.envV);
  // Compares addresses: a new environment points to the shared built-in tables and does not copy
  // them.
  EXPECT_EQ(env.envF, &stdF());
  EXPECT_EQ(env.envO, &stdOp());
  EXPECT_TRUE(env.funs.empty());

  // The second S stays as a row of its own, but find gives the first, the one holding A. Keeping
  // the row is what lets duplicate definitions be reported later.
  Table<TConj> sets(initCnjs({enumSet("S", {"A"}), enumSet("T", {"B"}), enumSet("S", {"C"})}));
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(sets.rows()[2].first, "S");
  EXPECT_EQ(std::get<Enum>(sets.find("S")->v).elements, std::vector<std::string>{"A"});
  EXPECT_EQ(sets.find("U"), nullptr);

  Ctx c = addVars({{"x", tR()}, {"y", tR()}}, initCtx("Geo", "", false, true));
  // The new x goes in front and the old one stays behind it, so a lookup now gives Z while the
  // list still has three rows.
  c = addVars({{"x", tZ()}}, c);
  auto rows = assocRows(c.ctxV);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].first + rows[1].first + rows[2].first, "xxy");
  EXPECT_EQ(*assocFind(c.ctxV, "x"), tZ());
  EXPECT_FALSE(wrn(c));
  EXPECT_TRUE(wrnA(c));
  EXPECT_EQ(c.ctxPF.size(), stdFT().size());
}

TEST(Context, ATableOfTheSameNamesReadsTheOtherIndexAndOutlivesIt) {
  using Rows = std::vector<std::pair<std::string, int>>;
  Table<int> same;
  Table<int> other;
  {
    const Table<std::string> names(
        std::vector<std::pair<std::string, std::string>>{{"f", "a"}, {"g", "b"}, {"f", "c"}});
    // The names agree in number and order with those of names, so its index fits these rows. The
    // inner scope then destroys names, and the lookups below show that the index is still alive.
    same = Table<int>(Rows{{"f", 1}, {"g", 2}, {"f", 3}}, names);
    // Here the names come in another order. With the index of names, g would lead to row 1 and
    // give 2, but the lookup must give 1.
    other = Table<int>(Rows{{"g", 1}, {"f", 2}, {"f", 3}}, names);
  } // same still reads the index of names
  EXPECT_EQ(*same.find("f"), 1);
  EXPECT_EQ(*same.find("g"), 2);
  EXPECT_EQ(same.find("h"), nullptr);
  // A name that is absent has the number of rows as its position, one past the last valid index.
  EXPECT_EQ(same.position("h"), 3u);
  EXPECT_EQ(*other.find("g"), 1);
  EXPECT_EQ(*other.find("f"), 2);
  EXPECT_NE(same.serial(), other.serial());
  // An empty table offers no index that could serve for f, so the new table must still find its
  // own row.
  const Table<int> none(Rows{{"f", 1}}, Table<std::string>());
  EXPECT_EQ(*none.find("f"), 1);
}

TEST(Context, OrderedInsertionReplacesAnEqualName) {
  Assoc<Val> vars;
  for (const auto& [name, value] : std::vector<std::pair<std::string, double>>{
           {"b", 1}, {"a", 2}, {"c", 3}, {"b", 4}, {"B", 5}})
    vars = assocInsOrd(vars, name, mkVR(value));
  std::string order;
  for (const auto& [name, value] : assocRows(vars))
    order += name + showVal(value) + " ";
  // b is inserted as 1 and later as 4, and only the 4 is left. B comes first because capitals have
  // lower character codes than small letters.
  EXPECT_EQ(order, "B5 a2 b4 c3 ");
}

TEST(SetTypes, UndefinedNamesReportOnlyWhenAsked) {
  Ctx c = context();
  Conj twoUnknown = cProd({cNom("A", at(1, 3)), cNom("B", at(1, 7))});
  auto quiet = cnjToTy(c, false, twoUnknown);
  EXPECT_TRUE(quiet.errors.empty());
  // Even without reporting, the shape is kept: each unknown name becomes Any in its own place, so
  // the product still has two components.
  EXPECT_EQ(quiet.value, tProd({tAny(), tAny()}));
  auto loud = cnjToTy(c, true, twoUnknown);
  EXPECT_EQ(texts(loud.errors), "Error: {file: Geo line: 1 column: 3}\n Set A is not defined.\n"
                                "Error: {file: Geo line: 1 column: 7}\n Set B is not defined.\n");
  EXPECT_EQ(cnjToTy(c, true, cSec(cR())).value, tSec(tR()));
}

TEST(SetTypes, ComprehensionOverComprehensionFlattens) {
  Cond positive = rel(var("x"), ">", num(0));
  Cond small = rel(var("y"), "<", num(10));
  Ctx c = context({compSet("P", "x", cZ(), positive), compSet("Q", "y", cNom("P"), small),
                   enumSet("E", {"A", "B"})});
  auto q = cnjToTy(c, true, cNom("Q"));
  EXPECT_TRUE(q.errors.empty());
  // Q is defined over P, but its type rests directly on Z and lists both conditions, Q's own first
  // and then P's. Each condition keeps the variable it was written with.
  EXPECT_EQ(q.value, tComp("Q", tZ(), {{"y", small}, {"x", positive}}));
  EXPECT_EQ(cnjToTy(c, true, cNom("E")).value, tEnum("E", {"A", "B"}));
}

TEST(SetTypes, CyclicComprehensionsEndAtTheClosingReference) {
  Cond any = rel(var("v"), ">", num(0));
  // A = {v in B | ..}, B = {v in A | ..}: typing A reaches B, whose base A closes the cycle.
  Ctx c = context({compSet("A", "v", cNom("B", at(1, 10)), any),
                   compSet("B", "v", cNom("A", at(2, 10)), any),
                   compSet("C", "v", cNom("C", at(3, 10)), any)});
  auto a = cnjToTy(c, true, cNom("A", at(9, 1)));
  // The reference that closes the cycle, A at 2:10 inside B, is the one reported, not the starting
  // one at 9:1.
  EXPECT_EQ(texts(a.errors), "Error: {file: Geo line: 2 column: 10}\n Set A is not defined.\n");
  // The closing reference becomes Any as the base, and the conditions of A and B, met on the way,
  // are both kept.
  EXPECT_EQ(a.value, tComp("A", tAny(), {{"v", any}, {"v", any}}));
  auto self = cnjToTy(c, true, cNom("C", at(9, 1)));
  EXPECT_EQ(texts(self.errors), "Error: {file: Geo line: 3 column: 10}\n Set C is not defined.\n");
  EXPECT_TRUE(cnjToTy(c, false, cNom("C")).errors.empty());
}

TEST(ValueTypes, NumbersElementsSequencesTuples) {
  // B belongs to both sets, so the order of definition decides the type it gets below.
  Ctx c = context({enumSet("S", {"A", "B"}), enumSet("T", {"B", "C"})});
  Ann a = ann(at(2, 4));
  const struct {
    Val v;
    std::string type;
  } cases[] = {
      {mkVR(3), "Z"},
      {mkVR(3.0), "Z"},
      {mkVR(2.5), "R"},
      {mkVR(0.5), "R"},
      {mkVR(-0.0), "Z"},
      {mkVR(INFINITY), "Z"},
      {mkVR(789400796274062.0), "Z"},
      {mkVEnum("B"), "S"}, // the set defined first
      {mkVEnum("C"), "T"},
      {mkVSec({mkVEnum("A")}, cR()), "R*"}, // the elements are not looked at
      {mkVProd({mkVR(1), mkVR(1.5), rojo()}), "(Z X R X Color)"},
      {figVacia(), "Fig"},
  };
  for (const auto& k : cases) {
    // Number types depend on the value, not on how it was written: 3.0 and -0.0 are whole and give
    // Z, as does infinity, while 2.5 gives R.
    auto t = tyVal(c, k.v, a);
    EXPECT_TRUE(t.errors.empty()) << k.type;
    EXPECT_EQ(showTy(t.value), k.type);
  }
  // The set's type and its elements' types share one element list.
  Ty bySet = cnjToTy(c, true, cNom("T")).value;
  Ty byElement = tyVal(c, mkVEnum("C"), a).value;
  EXPECT_EQ(std::get<TyEnum>(bySet.v).elements.get(), std::get<TyEnum>(byElement.v).elements.get());
  auto missing = tyVal(c, mkVProd({mkVEnum("X"), mkVSec({}, cNom("Q", at(2, 9)))}), a);
  // The unknown element X does not stop the tuple: its second component is still typed and
  // reported. X takes the position passed to tyVal, 2:4, whereas Q is reported at its own, 2:9.
  EXPECT_EQ(missing.value, tProd({tAny(), tSec(tAny())}));
  EXPECT_EQ(
      texts(missing.errors),
      "Error: {file: Geo line: 2 column: 4}\n The element X does not belong to any defined set.\n"
      "Error: {file: Geo line: 2 column: 9}\n Set Q is not defined.\n");
}

TEST(Fits, FirstApplicableRuleDecides) {
  Cond cnd = rel(var("x"), ">", num(0));
  Ty overR = tComp("P", tR(), {{"x", cnd}});
  Ty overZ = tComp("N", tZ(), {{"x", cnd}});
  Ty overPair = tComp("Pt", tProd({tR(), tR()}), {{"x", cnd}});
  Ty s = tEnum("S", {"A"});
  // A fit mostly yields the expected type, so Z against R gives R, and R against Z gives Z.
  // Expecting Any yields the found type instead. Products are matched up to the shorter length:
  // three components against two give (R X R), and one against two gives (R). A comprehension is
  // matched through its base, which is why N over Z fits P over R but P does not fit Fig.
  const struct {
    Ty found, expected;
    std::string result;
  } cases[] = {
      {tZ(), tR(), "R"},
      {tR(), tZ(), "R"},
      {tZ(), tZ(), "Z"},
      {tAny(), overR, "P"},
      {tFig(), tAny(), "Fig"},
      {tAny(), tAnyProd(), "Any Tuple"},
      {s, tAnyEnum(), "S"},
      {s, tEnum("S2", {"A"}), "no fit"}, // same elements, another set
      {s, s, "S"},
      {tProd({tZ(), tZ(), tZ()}), tProd({tR(), tR()}), "(R X R)"},
      {tProd({tR()}), tProd({tR(), tR()}), "(R)"},
      {tProd({}), tProd({}), "()"},
      {tProd({tFig(), tR()}), tProd({tR(), tR()}), "no fit"},
      {tProd({tR(), tR()}), tAnyProd(), "(R X R)"},
      {tProd({tR(), tR()}), overPair, "Pt"},
      {tSec(tAny()), tSec(tR()), "R*"},
      {tSec(tZ()), tSec(tFig()), "no fit"},
      {tSec(tZ()), tAnyProd(), "no fit"},
      {overR, tZ(), "Z"},
      {overR, overR, "P"},
      {overZ, overR, "P"}, // through the bases
      {overR, tFig(), "no fit"},
      {overPair, tAnyProd(), "Any Tuple"},
      {tAnyEnum(), s, "S"},
      {tAnyProd(), tProd({tR()}), "(R)"},
      {tZ(), overR, "P"},
      {tFig(), overR, "no fit"},
      {tColor(), tR(), "no fit"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(shown(fits(k.found, k.expected)), k.result)
        << showTy(k.found) << " against " << showTy(k.expected);

  // The candidates are tried in order: Z does not fit Color, so R gives the result. With no
  // candidates nothing can fit.
  EXPECT_EQ(shown(anyFits(tZ(), {tColor(), tR()})), "R");
  EXPECT_EQ(shown(anyFits(tZ(), {})), "no fit");
  // After the error the value is Any, which fits whatever is expected next, so one mismatch need
  // not set off others further out. The message names every candidate, joined by "o".
  auto failed = expected(ann(at(3, 3)), {tColor(), tFig()}, tZ());
  EXPECT_EQ(failed.value, tAny());
  EXPECT_EQ(
      texts(failed.errors),
      "Error: {file: Geo line: 3 column: 3}\n Expected elements of Color o Fig but found Z.\n");
}

} // namespace
} // namespace velmora::test
