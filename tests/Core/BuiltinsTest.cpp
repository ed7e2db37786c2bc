/*
 * Pins down the tables of built-in functions and infix operators, then applies single built-ins to
 * hand-made values and compares what comes back. The lookup helper finds a row of the function
 * table by name and runs its implementation, and a second helper unwraps the result while
 * recording a refusal as a test failure. The tests separate two kinds of bad argument: a tuple of
 * the wrong length or an endless range comes back as a failure value, while a value of the wrong
 * kind ends the process and so has to be checked in a death test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CoreFixtures.h"
#include "Velmora/Core/Internal.h"
#include "Velmora/ReservedNames.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

const double inf = std::numeric_limits<double>::infinity();

// The built-in of stdF with that name (first match) applied to v.
BuiltinResult call(const std::string& name, const Val& v) {
  for (const StdFun& f : stdF())
    if (f.name == name)
      return f.impl(v);
  // This failure does not stop the test: the argument itself is handed back as the result, so the
  // caller still has something to unwrap and the log names the missing row.
  ADD_FAILURE() << "no built-in " << name;
  return v;
}

// Unwraps a result that is expected to succeed. On a refusal the expectation is recorded and a
// default value is returned, so value() is never called on a failed result.
Val ok(const std::string& name, const Val& v) {
  BuiltinResult r = call(name, v);
  EXPECT_TRUE(r.ok()) << name;
  return r.ok() ? r.value() : Val{};
}

// std::get throws std::bad_variant_access when the value holds another kind, so a built-in that
// returns the wrong kind fails its test here instead of being compared.
Fig figOf(const Val& v) {
  return std::get<VFig>(v.v).figure;
}
Fig3D fig3DOf(const Val& v) {
  return std::get<VFig3D>(v.v).figure;
}

// No text domain is bound in these tests, so every name is its message id.
TEST(Tables, NamesInTableOrder) {
  const std::vector<std::string> names = {
      "-",        "round",   "sin",      "cos",   "squareroot", "rgb",    "rect",    "circ",
      "line",     "poli",    "join",     "color", "move",       "rotate", "scale",   "toFig",
      "line3D",   "sphere",  "cylinder", "cube",  "ring",       "join3D", "color3D", "move3D",
      "rotate3D", "scale3D", "range",    "first", "rest"};
  // Both sizes are asserted, not just expected, because the loop below indexes both tables up to
  // the 29 names and would read past the end of a shorter one.
  ASSERT_EQ(stdF().size(), 29u);
  ASSERT_EQ(stdFT().size(), 29u);
  // The two tables run in parallel: row i of stdF carries the implementation and row i of stdFT
  // the domain and codomain. A row added or moved in one table needs the same change in the other
  // and in this list.
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(stdF()[i].name, names[i]);
    EXPECT_EQ(stdFT()[i].name, names[i]);
  }
  EXPECT_EQ(&stdF(), &stdF()); // built once
  EXPECT_EQ(stdF()[27].name, stdFunctionNameFirst());
}

// The evaluator runs a row that names its operation as that operation: the negation is the one
// built-in that names one, and each operator names the infix operation of its text.
TEST(Tables, RowsNameTheOperationsTheyDefine) {
  for (const StdFun& f : stdF())
    EXPECT_EQ(f.operation, f.name == "-" ? std::optional(Operation::Negate) : std::nullopt)
        << f.name;
  for (const StdOp& op : stdOp()) {
    const OperatorRow* row = infixOperator(op.symbol);
    // Asserted because the next line dereferences the row; an operator that is absent from the
    // infix table stops the test here.
    ASSERT_NE(row, nullptr) << op.symbol;
    EXPECT_EQ(op.operation, row->operation) << op.symbol;
  }
}

// An infix operator is found by its whole text: not by a prefix, not as a relation or the
// negation, and not from a character beyond ASCII.
TEST(Tables, InfixOperatorsByTheirText) {
  // "++" and "-x" both begin with a real operator, so they catch a lookup that matches only the
  // first character. The last text is a two-byte UTF-8 character, whose bytes are negative where
  // char is signed.
  const std::pair<std::string_view, std::optional<Operation>> cases[] = {
      {"+", Operation::Add},     {"-", Operation::Sub},      {"^", Operation::Power},
      {"!", Operation::Project}, {":", Operation::Cons},     {"++", std::nullopt},
      {"-x", std::nullopt},      {"", std::nullopt},         {"<", std::nullopt},
      {"==", std::nullopt},      {"\xc3\xa9", std::nullopt},
  };
  for (const auto& [text, operation] : cases) {
    // A null row stands for "not an infix operator" and is turned into nullopt, so hits and misses
    // go through one comparison.
    const OperatorRow* row = infixOperator(text);
    EXPECT_EQ(row ? std::optional(row->operation) : std::nullopt, operation) << text;
  }
}

// Samples the declared types by row number instead of by name. The numbers follow the order fixed
// in NamesInTableOrder, so 5 is "rgb", 12 is "move" and 27 is "first"; inserting a row shifts
// them.
TEST(Tables, Types) {
  const Ty r{TyR{}}, fig{TyFig{}}, fig3{TyFig3D{}}, any{TyAny{}};
  // Products and sequences hold their parts behind counted pointers, so two types built here share
  // no storage with the table and the comparison has to look at their structure.
  auto prod = [](std::vector<Ty> cs) { return Ty{TyProd{makeRc<std::vector<Ty>>(std::move(cs))}}; };
  auto sec = [](Ty e) { return Ty{TySec{makeRc<Ty>(std::move(e))}}; };
  const Ty r2 = prod({r, r}), r3 = prod({r, r, r});
  struct Row {
    std::size_t row;
    Ty domain, codomain;
  };
  const Row rows[] = {
      {0, r, r},
      {5, r3, Ty{TyColor{}}},
      {8, prod({r2, r2}), fig},
      {9, sec(r2), fig},
      {12, prod({fig, r2}), fig},
      {15, any, fig},
      {16, prod({r3, r3}), fig3},
      {24, prod({fig3, r3}), fig3},
      {26, r3, sec(r)},
      {27, sec(any), any},
      {28, sec(any), sec(any)},
  };
  for (const Row& row : rows) {
    EXPECT_TRUE(stdFT()[row.row].domain == row.domain) << row.row;
    EXPECT_TRUE(stdFT()[row.row].codomain == row.codomain) << row.row;
  }
}

TEST(Builtins, NumericResultsAreFloored) {
  struct Case {
    const char* name;
    double x, expected;
  };
  const Case cases[] = {
      {"-", 1.234, -1.24},      {"-", 0, 0},         {"round", 2.5, 2},
      {"round", 3.5, 4},        {"round", -2.5, -2}, {"round", 2.6, 3},
      {"sin", 1, 0.84},         {"cos", 0, 1},       {"squareroot", 2, 1.41},
      {"squareroot", -1, -inf}, // the NaN of the C library is negative
  };
  for (const Case& c : cases) {
    double r = realOf(ok(c.name, num(c.x)));
    EXPECT_EQ(r, c.expected) << c.name << " " << c.x;
    // 0 and -0 compare equal, so the line above cannot tell them apart. This check makes sure that
    // negating 0 yields a plain zero without a sign.
    EXPECT_FALSE(r == 0 && std::signbit(r)) << c.name;
  }
}

// Unlike numeric results, the numbers handed to a figure are not floored. Inputs such as 2.345,
// 0.125 and -0.001 are chosen because flooring would turn them into 2.34, 0.12 and -0.01 and make
// the figures differ.
TEST(Builtins, FigureArgumentsKeepTheirValues) {
  const Fig f = circle(1);
  const Fig3D g = sphere(1);
  const Val vf = mkVFig(f), vg = mkVFig3D(g);
  struct Case2D {
    const char* name;
    Val arg;
    Fig expected;
  };
  // Figure first in the argument, figure last in the constructor.
  const Case2D cases[] = {
      {"rect", tup({num(2.345), num(1)}), rect(2.345, 1)},
      {"circ", num(0.125), circle(0.125)},
      {"line", tup({tup({num(1), num(2)}), tup({num(3), num(4)})}), line({1, 2}, {3, 4})},
      {"poli", seqOf({}), poly({})},
      {"poli", seqOf({tup({num(1), num(2)}), tup({num(3), num(4)})}, setAny()),
       poly({{1, 2}, {3, 4}})},
      {"join", tup({vf, mkVFig(rect(1, 2))}), overlay(f, rect(1, 2))},
      {"color", tup({vf, mkVColor(red)}), fill(red, f)},
      {"move", tup({vf, tup({num(1), num(2)})}), move({1, 2}, f)},
      {"rotate", tup({vf, num(400.5)}), rotate(400.5, f)},
      {"scale", tup({vf, num(-0.001)}), scale(-0.001, f)},
  };
  for (const Case2D& c : cases)
    EXPECT_TRUE(figEqual(figOf(ok(c.name, c.arg)), c.expected)) << c.name;

  struct Case3D {
    const char* name;
    Val arg;
    Fig3D expected;
  };
  auto r3 = [](double a, double b, double c) { return tup({num(a), num(b), num(c)}); };
  const Case3D cases3D[] = {
      {"line3D", tup({r3(1, 2, 3), r3(4, 5, 6)}), line3D({1, 2, 3}, {4, 5, 6})},
      {"sphere", num(2.345), sphere(2.345)},
      {"cylinder", r3(1, 2, 3), cylinder(1, 2, 3)},
      {"cube", r3(1, 2, 3), cube(1, 2, 3)},
      {"ring", r3(1, 2, 3), ring(1, 2, 3)},
      {"join3D", tup({vg, mkVFig3D(cube(1, 1, 1))}), overlay3D(g, cube(1, 1, 1))},
      {"color3D", tup({vg, mkVColor(Color{Color::RGB{1, 2, 3}})}),
       fill3D(Color{Color::RGB{1, 2, 3}}, g)},
      {"move3D", tup({vg, r3(1, 2, 3)}), move3D({1, 2, 3}, g)},
      {"rotate3D", tup({vg, r3(90, 0, 45)}), rotate3D({90, 0, 45}, g)},
      {"scale3D", tup({vg, num(3)}), scale3D(3, g)},
  };
  for (const Case3D& c : cases3D)
    EXPECT_TRUE(fig3DEqual(fig3DOf(ok(c.name, c.arg)), c.expected)) << c.name;

  // Components outside 0 to 255 are neither clamped nor rejected, and fractions are kept: 300, -5
  // and 0.255 are stored as given.
  const Val colour = ok("rgb", tup({num(300), num(-5), num(0.255)}));
  EXPECT_TRUE(colorEqual(std::get<VColor>(colour.v).colour(), Color{Color::RGB{300, -5, 0.255}}));
}

// A 2D figure passes through unchanged, which the address comparison proves. Other values become a
// text figure of the default size holding their printed form, so 2.5 is drawn as "2.50" and a 3D
// figure as the words "3D Figure".
TEST(Builtins, ToFig) {
  const Val f = mkVFig(rect(1, 2));
  EXPECT_EQ(figOf(ok("toFig", f)).get(), figOf(f).get()); // the same figure
  const std::pair<Val, const char*> texts[] = {
      {num(3), "3"},
      {num(2.5), "2.50"},
      {tup({num(1), num(2.5)}), "(1,2.50)"},
      {seqOfReals({1, 2}), "1:2:[]"},
      {mkVFig3D(sphere(1)), "3D Figure"},
      {mkVColor(red), "Color"},
  };
  for (const auto& [v, text] : texts)
    EXPECT_TRUE(figEqual(figOf(ok("toFig", v)), velmora::text(defaultTextSize, text))) << text;
}

TEST(Builtins, FirstAndRest) {
  const Conj s{conj::CNom{"S", at(2, 3)}};
  const Val one = seqOf({num(0.125)}, s);
  // The element is returned as stored: 0.125 is not cut to 0.12, although numeric built-ins floor
  // their results.
  EXPECT_EQ(realOf(ok("first", one)), 0.125);
  const Val rest = ok("rest", one);
  EXPECT_TRUE(esVacia(rest));
  // Equality of sequences includes their set, so this also shows that the emptied rest still
  // belongs to s.
  EXPECT_TRUE(rest == seqOf({}, s));
  const Val two = seqOfReals({1, 2});
  EXPECT_EQ(std::get<VSec>(ok("rest", two).v).elements.get(),
            std::get<VSec>(two.v).elements->tail.get()); // shared, not copied
}

TEST(Builtins, RangeByItsRecurrence) {
  struct Case {
    double a, b, c;
    std::vector<double> expected;
  };
  // Each element is floored when it is returned, so rounding errors show. The fourth value of 0,
  // 0.3, ... is about 0.8999999999999999 and gives 0.89; going down, -0.30000000000000004 gives
  // -0.31, while its positive counterpart gives 0.3. The limit is inclusive, and a start already
  // past it in the direction of the step gives an empty sequence.
  const Case cases[] = {
      {1, 2, 0.5, {1, 1.5, 2}},
      {0, 1, 0.1, {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1}},
      {0, 1, 0.3, {0, 0.3, 0.6, 0.89}},
      {0, -1, -0.1, {0, -0.1, -0.2, -0.31, -0.41, -0.51, -0.61, -0.7, -0.8, -0.9, -1}},
      {1, 10, 3, {1, 4, 7, 10}},
      {2, 2, 1, {2}},
      {2, 2, -1, {2}},
      {5, 1, 1, {}},
      {1, 5, -1, {}},
      {5, 1, 0, {}}, // no step, start beyond the limit
      // Two equal elements near the largest double are no fixed point: the next overflows and
      // the one after that is a NaN, which ends the sequence.
      {1e308, inf, 1, {inf, inf, inf, inf}},
      {1, inf, inf, {1, inf, inf}},
  };
  for (const Case& c : cases) {
    const Val v = ok("range", tup({num(c.a), num(c.b), num(c.c)}));
    EXPECT_EQ(realsOf(v), c.expected) << c.a << " " << c.b << " " << c.c;
    // Only the kind of set is compared. It must be the reals even when the range is empty and has
    // no element to show it.
    EXPECT_TRUE(std::get<VSec>(v.v).set->v.index() == Conj{conj::R{}}.v.index());
  }
}

TEST(Builtins, EndlessRangeIsRefused) {
  const double cases[][3] = {
      {1, 5, 0},     // no step, start below the limit
      {1, 1, 1e-20}, // a step too small to change the start
      {0, 1e20, 1},  // the elements stop changing at 2^53
  };
  for (const auto& c : cases) {
    BuiltinResult r = call("range", tup({num(c[0]), num(c[1]), num(c[2])}));
    // Asserted because the next line reads the failure, which a successful result does not have.
    ASSERT_FALSE(r.ok()) << c[0] << " " << c[1] << " " << c[2];
    EXPECT_TRUE(std::holds_alternative<failure::EndlessSequence>(r.failure()));
  }
  // From 1 to the limit in steps of 1 there are exactly rangeLengthLimit elements, which is still
  // allowed; one more gives nullopt. Asking for the length alone avoids building such a long
  // sequence.
  const double limit = static_cast<double>(rangeLengthLimit);
  EXPECT_EQ(rangeLength(1, limit, 1), rangeLengthLimit);
  EXPECT_EQ(rangeLength(1, limit + 1, 1), std::nullopt);
}

// The reported lengths are those of the tuple at fault, which may be nested. For "line" the outer
// pair is right and its first point has three components, so the report says 2 expected and 3
// found.
TEST(Builtins, TuplesOfAnotherLengthAreReported) {
  const Val f = mkVFig(emptyFig()), g = mkVFig3D(emptyFig3D());
  struct Case {
    const char* name;
    Val arg;
    std::size_t expected, found;
  };
  const Case cases[] = {
      {"rect", tup({num(1), num(2), num(3)}), 2, 3},
      {"rgb", tup({num(1), num(2)}), 3, 2},
      {"line", tup({tup({num(1), num(2), num(3)}), tup({num(1), num(2)})}), 2, 3},
      {"poli", seqOf({tup({num(1), num(2)}), tup({num(1), num(2), num(3)})}), 2, 3},
      {"move", tup({f, tup({num(1)})}), 2, 1},
      {"join", tup({f}), 2, 1},
      {"move3D", tup({g, tup({num(1), num(2)})}), 3, 2},
      {"rotate3D", tup({g, tup({num(1), num(2), num(3), num(4)})}), 3, 4},
      {"range", tup({num(1), num(2)}), 3, 2},
      {"cube", tup({}), 3, 0},
  };
  for (const Case& c : cases) {
    BuiltinResult r = call(c.name, c.arg);
    ASSERT_FALSE(r.ok()) << c.name;
    const auto& t = std::get<failure::TupleLength>(r.failure());
    EXPECT_EQ(t.expected, c.expected) << c.name;
    EXPECT_EQ(t.found, c.found) << c.name;
  }
}

TEST(Colours, WordsConstantsAndEmptiness) {
  EXPECT_EQ(tColor(),
            (std::vector<std::string>{"Blue", "Yellow", "Red", "Green", "Black", "White", "Gray"}));
  const std::pair<const char*, const Val*> words[] = {
      {"Blue", &azul()},   {"Yellow", &amarillo()}, {"Red", &rojo()},  {"Green", &verde()},
      {"Black", &negro()}, {"White", &blanco()},    {"Gray", &gris()},
  };
  for (const auto& [word, constant] : words)
    EXPECT_TRUE(toColor(word) == *constant) << word;
  // The colour holds the fixed English name, not the word.
  EXPECT_EQ(
      colorNameText(std::get<Color::Named>(std::get<VColor>(toColor("Gray").v).colour().v).name),
      "gray");
  EXPECT_TRUE(figVacia() == mkVFig(emptyFig()));
  EXPECT_TRUE(figVacia3D() == mkVFig3D(emptyFig3D()));

  // Emptiness is a property of sequences alone: the number 0 and the empty tuple are not empty,
  // and neither is a sequence whose one element is 0.
  EXPECT_TRUE(esVacia(seqOf({}, setAny())));
  EXPECT_FALSE(esVacia(seqOfReals({0})));
  EXPECT_FALSE(esVacia(num(0)));
  EXPECT_FALSE(esVacia(tup({})));
}

using BuiltinsDeathTest = ::testing::Test;

// Each call runs in a child process, which must exit with status 1 and write the report to
// standard error.
TEST_F(BuiltinsDeathTest, ArgumentsOutsideTheDomainEndTheRun) {
  struct Case {
    const char* name;
    Val arg;
    const char* report;
  };
  // The function in the report need not carry the name of the built-in: "first" reports primero
  // and "poli" reports untag. Only the first row fixes the exact position; the others accept any
  // position under the same path.
  const Case cases[] = {
      {"round", mkVEnum("A"), "src/Velmora/Core:231:1-39\\|function red"},
      {"rect", num(1), "src/Velmora/Core/[^\n]*\\|function rect"},
      {"rect", tup({num(1), mkVEnum("A")}), "src/Velmora/Core/[^\n]*\\|function rect"},
      {"poli", seqOf({num(1)}), "src/Velmora/Core/[^\n]*\\|function untag"},
      {"first", seqOf({}), "src/Velmora/Core/[^\n]*\\|function primero"},
      {"color", tup({mkVFig(emptyFig()), num(1)}), "src/Velmora/Core/[^\n]*\\|function color"},
  };
  // The pattern is anchored at both ends, so nothing else may be written to standard error. The
  // program name test_core is part of it, and renaming the test program breaks the match.
  for (const Case& c : cases)
    EXPECT_EXIT((void)call(c.name, c.arg), ::testing::ExitedWithCode(1),
                std::string("^test_core: Brain exploded!\n") + c.report + "\n$");
  EXPECT_EXIT(toColor("Purple"), ::testing::ExitedWithCode(1),
              "src/Velmora/Core/[^\n]*\\|function toColor");
}

} // namespace
