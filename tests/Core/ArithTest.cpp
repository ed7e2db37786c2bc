/*
 * Checks the language's arithmetic against exact doubles: results floored to hundredths, indices
 * and exponents rounded half to even, and a shortcut for whole numbers that must agree with the
 * general path. Operators are reached by symbol through the operator table or called directly, and
 * their BuiltinResult holds either a value or a typed failure. Operands of the wrong kind end the
 * process instead, so they are tried in death tests. Comparisons use no tolerance, so a changed
 * order of roundings or multiplications can fail a case.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "CoreFixtures.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

const double inf = std::numeric_limits<double>::infinity();

// The operator of stdOp with that symbol applied to two reals; its value's real.
double apply(const char* symbol, double x, double y) {
  // The first entry with the symbol is used. A failed operation yields NaN, which equals no
  // expected value, so the caller's comparison fails too; an unknown symbol is recorded as a
  // failure and yields 0.
  for (const StdOp& op : stdOp())
    if (op.symbol == symbol) {
      BuiltinResult r = op.impl(num(x), num(y));
      EXPECT_TRUE(r.ok()) << symbol;
      return r.ok() ? realOf(r.value()) : std::nan("");
    }
  ADD_FAILURE() << "no operator " << symbol;
  return 0;
}

TEST(Operators, TableOrder) {
  std::vector<std::string> symbols;
  for (const StdOp& op : stdOp())
    symbols.push_back(op.symbol);
  EXPECT_EQ(symbols, (std::vector<std::string>{"+", "-", "*", "/", "^", ":", "!"}));
}

TEST(Operators, RealResultsAreFlooredToHundredths) {
  struct Case {
    const char* op;
    double x, y, expected;
  };
  // Left unfloored on purpose: 1 - 4/3 is about -0.3333, or -33.33 hundredths, and the floor goes
  // down to -34. Negative results therefore move away from zero.
  const double third = 4.0 / 3.0;
  const Case cases[] = {
      {"/", 2, 3, 0.66},
      {"/", 10, 3, 3.33},
      {"/", 22, 7, 3.14},
      {"-", 1, 1.33, -0.34}, // 1 - (4 / 3): 1 - 1.33 is -0.33000000000000007
      {"-", 1, third, -0.34},
      {"+", 0.29, 0, 0.28}, // 0.29 * 100 is 28.999999999999996
      {"-", 2.3, 0, 2.29},
      {"*", 0.58, 1, 0.57},
      {"+", 4.35, 0, 4.34},
      {"+", 0.1, 0.2, 0.3},
      {"+", 0.125, 0.125, 0.25}, // operands are not normalised, only results
      {"+", 1.1, 0, 1.1},
      {"+", 1.005, 0, 1.0},
      {"-", 0, 0.001, -0.01},
      {"+", 0.001, 0, 0.0},
      {"*", 1e307, 100, inf},
      {"/", 1, 0, inf},
      {"/", -1, 0, -inf},
      {"-", inf, inf, -inf}, // the NaN of inf - inf has its sign bit set
      {"^", 10, 400, inf},
      {"^", 2, 10, 1024},
      {"^", 2, 2.5, 4}, // exponents round half to even
      {"^", 2, 3.5, 16},
      {"^", 2, 0.5, 1},
      {"^", 2, -0.5, 1},
      {"^", 0, 0, 1},
      {"^", inf, 0, 1},
      {"^", -2, 3, -8},
      {"^", 1.5, 3, 3.37},
      {"^", 0.1, 3, 0},
      {"^", 1.01, 100, 2.7},
      {"^", 1, 1e20, 1},
      {"^", 1, inf, 1},
      {"^", 2, inf, inf},
      // The staged order of squarings shows in the last bits.
      {"^", 3.7, 24, 4.333525711119337e13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + c.op + " " + std::to_string(c.y));
    double r = apply(c.op, c.x, c.y);
    EXPECT_EQ(r, c.expected);
    // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign has to be examined separately.
    EXPECT_FALSE(std::signbit(r) && r == 0) << "minus zero";
  }
  // In plain floating point 0 * -1 is -0.0; the operator must deliver positive zero.
  EXPECT_FALSE(std::signbit(apply("*", 0, -1)));
}

TEST(Vr, FlooringDetails) {
  EXPECT_EQ(floorHundredths(2.0 / 3.0), 0.66);
  EXPECT_EQ(floorHundredths(-1.0 / 3.0), -0.34);
  EXPECT_EQ(floorHundredths(-0.004), -0.01);
  EXPECT_FALSE(std::signbit(floorHundredths(-0.0)));
  EXPECT_FALSE(std::signbit(floorHundredths(0.004)));
  // Far from zero the two roundings can move the value up by one unit in the last place.
  EXPECT_EQ(floorHundredths(2.19506077845327825e15), 2.1950607784532785e15);
  // Multiplying by 100 overflows here, and the infinity is kept as the result.
  EXPECT_EQ(floorHundredths(2e306), inf);
  // A NaN turns into an infinity that takes its sign from the NaN's sign bit.
  EXPECT_EQ(floorHundredths(std::numeric_limits<double>::quiet_NaN()), inf);
  EXPECT_EQ(floorHundredths(-std::numeric_limits<double>::quiet_NaN()), -inf);
  EXPECT_EQ(floorHundredths(-inf), -inf);

  // Of the literals 0.00 to 9.99, 69 lose a hundredth.
  int lost = 0;
  // For i = 29 the product 0.29 * 100 is 28.999999999999996, which floors to 28, so that literal
  // is counted as lost.
  for (int i = 0; i < 1000; ++i) {
    double literal = i / 100.0; // the double nearest to i hundredths, as the literal reads
    if (floorHundredths(literal) != literal)
      ++lost;
  }
  EXPECT_EQ(lost, 69);
}

// Small whole numbers take a shortcut; on both sides of its bound both roundings give the
// general paths' results to the bit.
TEST(Vr, WholeNumbersOnBothSidesOfTheShortcutBound) {
  const double b = exactWholeBound;
  // The values straddle the bound on both signs. b - 0.5 lies below it but is not whole, so size
  // alone must not decide for the shortcut.
  for (double x : {0.0, -0.0, 1.0, -7.0, b - 1, -(b - 1), b - 0.5, b, -b, b + 1, 9007199254740994.0,
                   -9007199254740994.0, 2.19506077845327825e15, 1e300, inf, -inf}) {
    // Comparing bit patterns distinguishes -0.0 from 0.0, which == would not.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(floorHundredths(x)),
              std::bit_cast<std::uint64_t>(detail::floorHundredthsSlow(x)))
        << x;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(roundHalfEven(x)),
              std::bit_cast<std::uint64_t>(detail::roundHalfEvenSlow(x)))
        << x;
  }
  EXPECT_EQ(floorHundredths(b - 1), b - 1);
  EXPECT_FALSE(std::signbit(floorHundredths(-0.0)));
}

TEST(RoundHalfEven, TiesToEvenWithoutFlooring) {
  // Ties go to the even neighbour: 1.5 and 2.5 both give 2, and 4503599627370495.5 gives the
  // number ending in 496. Passing through hundredths would disturb large whole values, so no
  // flooring takes place.
  const std::pair<double, double> cases[] = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {2.6, 3},
      {1.4, 1},
      {-0.4, 0},
      {789400796274062.0, 789400796274062.0}, // whole but not exact when multiplied by 100
      {1e21, 1e21},
      {4503599627370495.5, 4503599627370496.0},
      {inf, inf},
  };
  for (auto [x, expected] : cases)
    EXPECT_EQ(roundHalfEven(x), expected) << x;
}

TEST(Operators, NegativeExponentHasNoResult) {
  // The exponent is rounded before its sign is judged: -0.6 becomes -1 and is refused, while -0.5
  // becomes 0 and gives 1 in the table of real results above.
  for (double y : {-1.0, -1.5, -0.6, -inf}) {
    BuiltinResult r = builtins::pow(num(2), num(y));
    ASSERT_FALSE(r.ok()) << y;
    const auto* f = std::get_if<failure::NegativeExponent>(&r.failure());
    ASSERT_NE(f, nullptr);
    // The failure carries the rounded exponent, so -1.5 is reported as -2.
    EXPECT_EQ(f->exponent, roundHalfEven(y));
  }
}

TEST(Operators, ConsSharesTheTailAndKeepsTheSet) {
  const Conj s{conj::CNom{"S", at(1, 1)}};
  const Val empty = seqOf({}, s);
  // Even an empty sequence carries its set, and the sequence built on it must keep that set.
  BuiltinResult one = builtins::cons(num(0.125), empty);
  ASSERT_TRUE(one.ok());
  EXPECT_TRUE(one.value() == seqOf({num(0.125)}, s));

  // Any value goes in front, unchecked, and the rest is shared.
  const Val reals = seqOfReals({1, 2});
  BuiltinResult mixed = builtins::cons(mkVFig(emptyFig()), reals);
  ASSERT_TRUE(mixed.ok());
  const VSec& m = std::get<VSec>(mixed.value().v);
  // Addresses are compared, since equal contents would not prove that tail and set are shared.
  EXPECT_EQ(m.elements->tail.get(), std::get<VSec>(reals.v).elements.get());
  EXPECT_EQ(m.set.get(), std::get<VSec>(reals.v).set.get());
}

TEST(Operators, ProjectionRoundsItsIndex) {
  const Val t = tup({num(10), num(20), num(30)});
  // Rounding comes before the bounds check: 2.5 becomes 2 and finds 20, and 1.4 becomes 1 and
  // finds 10.
  const std::pair<double, double> found[] = {{2, 20}, {1.5, 20}, {2.5, 20}, {1.4, 10}, {3, 30}};
  for (auto [i, expected] : found) {
    BuiltinResult r = builtins::proy(t, num(i));
    ASSERT_TRUE(r.ok()) << i;
    EXPECT_EQ(realOf(r.value()), expected) << i;
  }
  // Each pair holds the index given and the position reported. 3.5 rounds to 4, past the three
  // components, and 0.5 rounds to 0, below the first.
  const std::pair<double, double> outside[] = {{3.5, 4}, {0.5, 0}, {-1, -1}, {inf, inf}};
  for (auto [i, position] : outside) {
    BuiltinResult r = builtins::proy(t, num(i));
    ASSERT_FALSE(r.ok()) << i;
    const auto& f = std::get<failure::IndexOutOfRange>(r.failure());
    EXPECT_EQ(f.index, position);
    EXPECT_EQ(f.size, 3u);
  }
  // The component comes out exactly as stored: only arithmetic floors.
  BuiltinResult first = builtins::proy(tup({num(0.125), num(1)}), num(1));
  ASSERT_TRUE(first.ok());
  // The stored 0.125 doubles to 0.25. Adding 0 first floors it to 0.12, which doubles to 0.24; the
  // two lines together show that projection did not floor.
  EXPECT_EQ(apply("*", realOf(first.value()), 2), 0.25);
  EXPECT_EQ(apply("*", apply("+", 0.125, 0), 2), 0.24);
}

using OperatorsDeathTest = ::testing::Test;

TEST_F(OperatorsDeathTest, OperandsOfTheWrongKindAreInternalErrors) {
  const Val e = mkVEnum("A");
  struct Case {
    OperatorFn op;
    Val a, b;
    const char* code;
  };
  // Each operator has its own error code, and addV is tried with the wrong kind on either side.
  // The dots are escaped because the codes are matched as regular expressions.
  const Case cases[] = {
      {builtins::addV, e, num(1), "C3\\."},         {builtins::addV, num(1), e, "C3\\."},
      {builtins::subV, num(1), e, "C5\\."},         {builtins::mulV, e, num(1), "C4\\."},
      {builtins::divV, num(1), e, "C8\\."},         {builtins::pow, num(1), e, "C9\\."},
      {builtins::cons, num(1), num(1), "C10\\."},   {builtins::proy, num(1), num(1), "C11\\."},
      {builtins::proy, tup({num(1)}), e, "C11\\."},
  };
  // EXPECT_EXIT runs the call in a child process, so the exit with code 1 does not stop the
  // remaining cases.
  for (const Case& c : cases)
    EXPECT_EXIT((void)c.op(c.a, c.b), ::testing::ExitedWithCode(1),
                std::string("code: ") + c.code + "\n");
}

} // namespace
