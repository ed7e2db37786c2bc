/*
 * Checks equality and ordering of colours and of figure trees. Tables give two values and the
 * expected sign of their comparison, and equality has to agree with an order of 0. Comparison goes
 * by kind first and then field by field, with NaN unequal to everything, itself included. The last
 * test makes sure that heavily shared trees are compared by node and not by leaf.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "Velmora/Figures.h"

namespace velmora {
namespace {

Color rgb(double r, double g, double b) {
  return Color{Color::RGB{r, g, b}};
}

// A comparison that finds neither equal nor less answers 1, so with a NaN both directions give 1.
// Such colours therefore have no consistent sort order. Named colours come before rgb ones, and
// black is not equal to rgb(0, 0, 0).
TEST(Colour, EqualityAndOrder) {
  const double nan = std::nan("");
  struct {
    Color a, b;
    bool equal;
    int order; // of a with b
  } cases[] = {
      {black, rgb(0, 0, 0), false, -1},
      {rgb(0, 0, 0), black, false, 1},
      {red, red, true, 0},
      {gray, green, false, -1}, // the third character decides
      {yellow, white, false, 1},
      {rgb(1, 2, 3), rgb(1, 2, 4), false, -1},
      {rgb(1, 3, 0), rgb(1, 2, 9), false, 1},
      {rgb(-0.0, 0, 0), rgb(0, 0, 0), true, 0},
      {rgb(nan, 0, 0), rgb(nan, 0, 0), false, 1},
      {rgb(nan, 0, 0), rgb(1, 0, 0), false, 1},
      {rgb(1, 0, 0), rgb(nan, 0, 0), false, 1},
      {rgb(1, 0, nan), rgb(1, 0, 0), false, 1},
      {rgb(1, 0, 0), rgb(1, 0, nan), false, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(colorEqual(c.a, c.b), c.equal) << showColor(c.a) << " " << showColor(c.b);
    EXPECT_EQ(colorCompare(c.a, c.b), c.order) << showColor(c.a) << " " << showColor(c.b);
  }
  // Named colours sort alphabetically; checking each neighbouring pair covers the whole list.
  const Color sorted[] = {black, blue, gray, green, red, white, yellow};
  for (std::size_t i = 0; i + 1 < std::size(sorted); ++i)
    EXPECT_LT(colorCompare(sorted[i], sorted[i + 1]), 0) << i;
  // Parts outside 0 to 255 and fractions are kept as given; rounding happens only when the colour
  // is written as text.
  const Color odd = rgb(300, -5, 0.5);
  const auto& kept = std::get<Color::RGB>(odd.v);
  EXPECT_EQ(kept.r, 300);
  EXPECT_EQ(kept.g, -5);
  EXPECT_EQ(kept.b, 0.5);
}

// The first differing field decides and later ones are not consulted: {1, 2} against {1, 1} gives
// 1 although the second polygon has more points.
TEST(FigureOrder, StructuralFieldByField) {
  const double nan = std::nan("");
  struct {
    Fig a, b;
    int order;
  } cases[] = {
      {emptyFig(), emptyFig(), 0},
      {emptyFig(), circle(1), -1}, // variant order first
      {overlay(circle(1), circle(1)), circle(5), 1},
      {circle(1), circle(2), -1},
      {line({0, 0}, {1, 2}), line({0, 0}, {1, 1}), 1},
      {poly({{1, 1}}), poly({{1, 1}, {0, 0}}), -1}, // a proper prefix first
      {poly({{1, 2}}), poly({{1, 1}, {0, 0}}), 1},
      {text(8, "ab"), text(8, "b"), -1},
      {text(8, "\u00f1"), text(8, "z"), 1}, // by code point
      {move({1, 2}, circle(1)), move({1, 2}, circle(1)), 0},
      {move({1, 2}, circle(2)), move({1, 3}, circle(1)), -1}, // the vector before the figure
      {fill(red, circle(1)), fill(blue, circle(1)), 1},
      {overlay(circle(1), rect(1, 1)), overlay(circle(1), rect(1, 2)), -1},
      {overlay(circle(2), rect(1, 1)), overlay(circle(1), rect(1, 2)), 1},
      {circle(nan), circle(nan), 1},
      {rotate(nan, emptyFig()), rotate(0, emptyFig()), 1},
      {rotate(0, emptyFig()), rotate(nan, emptyFig()), 1},
      {scale(-0.0, circle(1)), scale(0.0, circle(1)), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(figCompare(c.a, c.b), c.order) << showFig(c.a) << " / " << showFig(c.b);
    // Ties the two functions together: equal exactly when the order is 0, which also makes a NaN
    // figure unequal to itself.
    EXPECT_EQ(figEqual(c.a, c.b), c.order == 0) << showFig(c.a) << " / " << showFig(c.b);
  }
}

TEST(FigureOrder, ThreeDimensional) {
  EXPECT_EQ(fig3DCompare(sphere(1), cylinder(1, 1, 1)), -1);
  EXPECT_EQ(fig3DCompare(cube(1, 2, 3), cube(1, 2, 4)), -1);
  // The second field decides, 3 against 2, before the third, 0 against 9, is looked at.
  EXPECT_EQ(fig3DCompare(ring(1, 3, 0), ring(1, 2, 9)), 1);
  EXPECT_EQ(fig3DCompare(rotate3D({0, 0, 1}, sphere(2)), rotate3D({0, 0, 1}, sphere(1))), 1);
  EXPECT_TRUE(fig3DEqual(overlay3D(fill3D(red, sphere(1)), line3D({1, 2, 3}, {4, 5, 6})),
                         overlay3D(fill3D(red, sphere(1)), line3D({1, 2, 3}, {4, 5, 6}))));
  EXPECT_FALSE(fig3DEqual(sphere(std::nan("")), sphere(std::nan(""))));
}

// A figure that doubles itself at every level is a tree of 2^200 leaves held in 200 nodes;
// comparing it must not walk the tree. A NaN inside still makes it unequal to itself.
TEST(FigureOrder, SharedSubFiguresAreComparedOnce) {
  // Two separate leaves keep the trees free of common nodes, so the first check below cannot
  // succeed by identity alone.
  Fig a = circle(1), b = circle(1);
  for (int i = 0; i < 200; ++i) {
    a = overlay(a, a);
    b = overlay(b, b);
  }
  EXPECT_TRUE(figEqual(a, b));
  EXPECT_TRUE(figEqual(a, a));
  Fig n = circle(std::nan(""));
  for (int i = 0; i < 200; ++i)
    n = overlay(n, n);
  // Both sides are the same node here, so identity may not be taken as equality without looking
  // for a NaN inside.
  EXPECT_FALSE(figEqual(n, n));
}

} // namespace
} // namespace velmora
