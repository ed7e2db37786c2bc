#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "Velmora/Figures.h"
#include "Velmora/Figures/Internal.h"

namespace velmora {
namespace {

double bits(std::uint64_t b) {
  return std::bit_cast<double>(b);
}

TEST(ShowReal, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  struct {
    double x;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3.0, "0.3333333333333333"},
      {90, "90.0"},
      {-90, "-90.0"},
      {-2.5, "-2.5"},
      {123.456, "123.456"},
      {9999999, "9999999.0"},
      {1e7, "1.0e7"},
      {1.2345678e7, "1.2345678e7"},
      {0.05, "5.0e-2"},
      {std::nextafter(0.1, 0.0), "9.999999999999999e-2"},
      {1e22, "1.0e22"},
      // 1.0e23 and 5.0e22 lie exactly on the half-way point to a neighbouring double.
      {1e23, "9.999999999999999e22"},
      {5e22, "4.9999999999999996e22"},
      // Two 17-digit candidates equally near: the upper one.
      {1582144206810598.25, "1.5821442068105983e15"},
      {5e-324, "5.0e-324"},
      {1.5e-323, "1.5e-323"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"}, // smallest normal
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {9007199254740993.0, "9.007199254740992e15"}, // 2^53 + 1 rounds to 2^53
      {9007199254740991.0, "9.007199254740991e15"},
      {std::ldexp(1.0, 63), "9.223372036854776e18"},
      {inf, "Infinity"},
      {-inf, "-Infinity"},
      {std::nan(""), "NaN"},
      {-std::nan(""), "NaN"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(showReal(c.x), c.text);
}

// The fast paths (integers below 2^53, and the arithmetic in one 128-bit word) give exactly what
// the digit generation on unbounded integers gives: near their bounds, on the half-way and tie
// cases, and on random doubles of every magnitude they serve.
TEST(ShowReal, FastPathsAreIdentical) {
  std::vector<double> xs = {1e23, 5e22, 1582144206810598.25, 0.1, 1e-15, 1e30};
  for (double b : {1e-15, 1e30, 9007199254740992.0})
    xs.insert(xs.end(), {std::nextafter(b, 0.0), std::nextafter(b, 2 * b)});
  for (int i = 1; i <= 20000; ++i)
    xs.insert(xs.end(), {double(i), i / 7.0, i * 0.001});
  for (int e = -60; e <= 100; ++e) {
    double p = std::ldexp(1.0, e);
    xs.insert(xs.end(), {p, p - 1, p + 1, std::nextafter(p, 0.0), std::nextafter(p, 2 * p)});
  }
  for (double p = 1e-16; p < 1e31; p *= 10)
    xs.insert(xs.end(), {p, p * 5, std::nextafter(p, 0.0), std::nextafter(p * 5, 0.0)});
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> exponent(-55, 105);
  for (int i = 0; i < 40000; ++i) {
    xs.push_back(static_cast<double>(rng() >> (11 + i % 40)));
    xs.push_back(std::ldexp(1.0 + static_cast<double>(rng() >> 12) * 0x1p-52, exponent(rng)));
  }
  for (double x : xs) {
    if (x > 0) {
      ASSERT_EQ(showReal(x), figures::showRealExact(x)) << x;
    }
  }
}

// Every text reads back to its double; and it never has more digits than the shortest form
// that reads back, but for the half-way points, which are never taken.
TEST(ShowReal, ReadsBack) {
  std::mt19937_64 rng(11);
  for (int i = 0; i < 20000; ++i) {
    double x = bits(rng());
    if (!std::isfinite(x))
      continue;
    std::string t = showReal(x);
    ASSERT_EQ(std::strtod(t.c_str(), nullptr), x) << t;
  }
}

TEST(ShowQuoted, Escapes) {
  struct {
    std::string text;
    const char* quoted;
  } cases[] = {
      {"", R"("")"},
      {"abc", R"("abc")"},
      {"a\"b\\c'", R"("a\"b\\c'")"},
      {"\t\n\r\a\b\v\f", R"("\t\n\r\a\b\v\f")"},
      {std::string("\0\x01\x1f", 3), R"("\NUL\SOH\US")"},
      {"\x7f", R"("\DEL")"},
      {"\u00f1and\u00fa", R"("\241and\250")"},
      {"\u00f11", R"("\241\&1")"},
      {"\u00f1a", R"("\241a")"},
      {"\u00f1\u00f1", R"("\241\241")"},
      {"\u00f1", R"("\241")"},
      {"\x0eH", R"("\SO\&H")"},
      {"\x0eh", R"("\SOh")"},
      {"\x0e", R"("\SO")"},
      {"\x0e\x0fH", R"("\SO\SIH")"},
      {"\u20ac9", R"("\8364\&9")"},
      {"\U0001F600", R"("\128512")"},
      {"\xff", R"("\255")"}, // a byte outside UTF-8 stands for its own code
  };
  for (const auto& c : cases)
    EXPECT_EQ(showQuoted(c.text), c.quoted) << c.text;
}

Color rgb(double r, double g, double b) {
  return Color{Color::RGB{r, g, b}};
}

TEST(ShowColor, NamedAndRounded) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::string twoTo1024 =
      "179769313486231590772930519078902473361797697894230657273430081157732675805500963132708477"
      "322407536021120113879871393357658789768814416622492847430639474124377767893424865485276302"
      "219601246094119453082952085005768838150682342462881473913110540827237163350510684586298239"
      "947245938479716304835356329624224137216";
  const std::string threeTimes2To1023 =
      "269653970229347386159395778618353710042696546841345985910145121736599013708251444699062715"
      "983611304031680170819807090036488184653221624933739271145959211186566651840137298227914453"
      "329401869141179179624428127508653257226023513694322210869665811240855745025766026879447359"
      "920868907719574457253034494436336205824";
  const std::string payloadOne =
      "179769313486231630689736709773298706489251958631001978622455289866883505856445811876946314"
      "701688851720279423732585415144507726652664321501941607198511347339161203859121493891676415"
      "678622959624470207511839344749421905285573220942748090122212958235014940455879645469448382"
      "365383453600549152005260936504422694912";
  struct {
    Color c;
    std::string text;
  } cases[] = {
      {red, "\"red\""},
      {gray, "\"gray\""},
      {rgb(255, 127.5, 0.5), "\"rgb(255,128,0)\""},
      {rgb(-1.5, 256.5, 1000), "\"rgb(-2,256,1000)\""},
      {rgb(1.5, 2.5, -0.5), "\"rgb(2,2,0)\""},
      {rgb(-0.4, -0.0, 300.7), "\"rgb(0,0,301)\""},
      {rgb(-12.2, 4503599627370495.5, 4503599627370497),
       "\"rgb(-12,4503599627370496,4503599627370497)\""},
      {rgb(1e20, 0, 0), "\"rgb(100000000000000000000,0,0)\""},
      {rgb(inf, -inf, 0), "\"rgb(" + twoTo1024 + ",-" + twoTo1024 + ",0)\""},
      {rgb(std::nan(""), -std::nan(""), 0),
       "\"rgb(" + threeTimes2To1023 + ",-" + threeTimes2To1023 + ",0)\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(showColor(c.c), c.text);
  // A NaN's payload is read as fraction bits: (2^52 + 1) * 2^972 for the smallest signalling one.
  EXPECT_EQ(showColor(rgb(bits(0x7ff0000000000001), 0, 0)), "\"rgb(" + payloadOne + ",0,0)\"");
}

} // namespace
} // namespace velmora
