/*
 * Checks how a tree of figures is flattened into a list of placed primitives, each with its
 * absolute position, summed angle, final colour and the pivot that later transformations turn or
 * scale about. Tables in 2D and 3D give a figure and its expected list, compared through the
 * shared helpers with exact equality. Further tests cover empty figures, leaf order, the pivot
 * rules, non-finite angles, the single-step functions and the reduction of an angle by 360. The
 * expected doubles include rounding residue, so reordering the arithmetic of a rotation can break
 * rows even where the geometry stays right.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Helpers.h"
#include "Velmora/Figures/Internal.h"

namespace velmora {
namespace {

using test::describeAll;
using test::sameList;

// Shorthand for one expected row. The arguments follow the field order of the aggregate, and
// position and pivot have the same type, so swapping them would still compile.
PlacedFig at(Fig primitive, Point position, double rotation, Color colour, Point pivot) {
  return {std::move(primitive), position, rotation, colour, pivot};
}
// Here position, rotation and pivot all share one type, so only their order tells them apart.
PlacedFig3D at3(Fig3D primitive, Point3 position, Point3 rotation, Color colour, Point3 pivot) {
  return {std::move(primitive), position, rotation, colour, pivot};
}

Fig circle1() {
  return circle(1);
}
// Starts at the origin and has length 1 along x, so after a turn its far end reads directly as the
// cosine and sine used.
Fig unitLine() {
  return line({0, 0}, {1, 0});
}

// The name is printed when a row fails; expected lists the primitives in leaf order, left before
// right.
struct Case2D {
  const char* name;
  Fig figure;
  std::vector<PlacedFig> expected;
};

// The pivot decides most rows. A move shifts it along with the primitive, so scale(2, move({1, 0},
// circle)) grows the circle where it stands, at (1, 0). An overlay sets it back to the origin, so
// the same scaling above an overlay pushes the circle out to (2, 0). Mirroring works the same way:
// the line from (2, 3) to (3, 4) with pivot (1, 2) and factor -1 becomes (0, 1) to (-1, 0).
TEST(Flatten2D, WorkedExamples) {
  // Text starts black and other primitives white. A fill replaces the colour of everything below
  // it, text included, and the outermost fill wins.
  const Fig txt = text(8, "t");
  // A positive angle turns clockwise with y pointing up: 90 takes (1, 0) to (0, -1). The numbers
  // fit a turn by 360 minus the angle reduced to one circle. For 90 that is 270, whose computed
  // cosine is -1.8369701987210297e-16. For 0 it is a full 360, whose sine is not quite zero, so
  // (1, 1) shifts in the last digit. For -1e-20 the reduced angle rounds to 360, leaving a turn of
  // 0 and the points untouched.
  const Case2D cases[] = {
      {"circle", circle1(), {at(circle1(), {0, 0}, 0, white, {0, 0})}},
      {"text starts black", txt, {at(txt, {0, 0}, 0, black, {0, 0})}},
      {"moved line",
       move({2, 3}, line({0, 0}, {1, 1})),
       {at(line({2, 3}, {3, 4}), {2, 3}, 0, white, {2, 3})}},
      {"scale in place",
       scale(2, move({1, 0}, circle1())),
       {at(circle(2), {1, 0}, 0, white, {1, 0})}},
      {"move of scale",
       move({1, 0}, scale(2, circle1())),
       {at(circle(2), {1, 0}, 0, white, {1, 0})}},
      {"overlay scales about the origin",
       scale(2, overlay(move({1, 0}, circle1()), emptyFig())),
       {at(circle(2), {2, 0}, 0, white, {0, 0})}},
      {"move scale move",
       move({2, 0}, scale(3, move({1, 0}, circle1()))),
       {at(circle(3), {3, 0}, 0, white, {3, 0})}},
      {"rotate in place",
       rotate(90, move({5, 0}, circle1())),
       {at(circle1(), {5, 0}, 90, white, {5, 0})}},
      {"overlay swings about the origin",
       rotate(90, overlay(move({5, 0}, circle1()), emptyFig())),
       {at(circle1(), {-9.184850993605148e-16, -5}, 90, white, {0, 0})}},
      {"rotate 90",
       rotate(90, unitLine()),
       {at(line({0, 0}, {-1.8369701987210297e-16, -1}), {0, 0}, 90, white, {0, 0})}},
      {"rotate -90",
       rotate(-90, unitLine()),
       {at(line({0, 0}, {6.123233995736766e-17, 1}), {0, 0}, -90, white, {0, 0})}},
      {"rotate 450",
       rotate(450, unitLine()),
       {at(line({0, 0}, {-1.8369701987210297e-16, -1}), {0, 0}, 450, white, {0, 0})}},
      {"zero angle still turns",
       rotate(0, line({0, 0}, {1, 1})),
       {at(line({0, 0}, {1.0000000000000002, 0.9999999999999998}), {0, 0}, 0, white, {0, 0})}},
      {"360 like 0",
       rotate(360, line({0, 0}, {1, 1})),
       {at(line({0, 0}, {1.0000000000000002, 0.9999999999999998}), {0, 0}, 360, white, {0, 0})}},
      {"rotate 45",
       rotate(45, unitLine()),
       {at(line({0, 0}, {0.7071067811865474, -0.7071067811865477}), {0, 0}, 45, white, {0, 0})}},
      {"rotate moved line",
       rotate(90, move({5, 0}, unitLine())),
       {at(line({5, 0}, {5, -1}), {5, 0}, 90, white, {5, 0})}},
      {"rotate scaled moved line",
       rotate(90, scale(2, move({1, 0}, unitLine()))),
       {at(line({1, 0}, {0.9999999999999997, -2}), {1, 0}, 90, white, {1, 0})}},
      {"rotate polygon 180",
       rotate(180, poly({{1, 0}, {0, 1}})),
       {at(poly({{-1, 1.2246467991473532e-16}, {-1.2246467991473532e-16, -1}}), {0, 0}, 180, white,
           {0, 0})}},
      {"angles add raw",
       rotate(400, rotate(400, circle1())),
       {at(circle1(), {0, 0}, 800, white, {0, 0})}},
      {"-90 and 90 sum to 0",
       rotate(-90, rotate(90, circle1())),
       {at(circle1(), {0, 0}, 0, white, {0, 0})}},
      {"outer fill wins",
       fill(red, fill(blue, circle1())),
       {at(circle1(), {0, 0}, 0, red, {0, 0})}},
      {"fill over overlay",
       fill(red, overlay(fill(blue, circle1()), txt)),
       {at(circle1(), {0, 0}, 0, red, {0, 0}), at(txt, {0, 0}, 0, red, {0, 0})}},
      {"fill one side",
       overlay(fill(red, circle1()), txt),
       {at(circle1(), {0, 0}, 0, red, {0, 0}), at(txt, {0, 0}, 0, black, {0, 0})}},
      {"scaled text", scale(2, txt), {at(text(16, "t"), {0, 0}, 0, black, {0, 0})}},
      {"scaled rect", scale(0.5, rect(4, 2)), {at(rect(2, 1), {0, 0}, 0, white, {0, 0})}},
      {"mirror through the pivot",
       scale(-1, move({1, 2}, line({1, 1}, {2, 2}))),
       {at(line({0, 1}, {-1, 0}), {1, 2}, 0, white, {1, 2})}},
      {"empty polygon", move({1, 1}, poly({})), {at(poly({}), {1, 1}, 0, white, {1, 1})}},
      {"tiny negative angle leaves points",
       rotate(-1e-20, line({0, 0}, {1, 1})),
       {at(line({0, 0}, {1, 1}), {0, 0}, -1e-20, white, {0, 0})}},
      {"zero factor collapses",
       scale(0, move({1, 1}, poly({{3, 4}}))),
       {at(poly({{1, 1}}), {1, 1}, 0, white, {1, 1})}},
  };
  // The stored angle is the plain sum, never reduced: 400 twice gives 800. Only the turning of
  // points works with the reduced angle.
  for (const auto& c : cases) {
    auto got = processFig(c.figure);
    // On failure both lists are printed in full, pivots included, since the drawing text alone
    // would not show a wrong pivot.
    EXPECT_TRUE(sameList(got, c.expected)) << c.name << "\n got:\n"
                                           << describeAll(got) << " expected:\n"
                                           << describeAll(c.expected);
  }
}

TEST(Flatten2D, FiguresWithoutPrimitivesGiveNothing) {
  // An empty figure stays empty under every transformation. This differs from poly({}), a
  // primitive without points, which does yield one entry.
  for (const Fig& f : {emptyFig(), overlay(emptyFig(), emptyFig()), move({1, 2}, emptyFig()),
                       fill(red, emptyFig()), rotate(3, scale(2, overlay(emptyFig(), emptyFig())))})
    EXPECT_TRUE(processFig(f).empty());
}

TEST(Flatten2D, OverlayNestingKeepsLeafOrder) {
  const Fig a = circle(1), b = rect(1, 2), c = text(3, "c");
  // Both groupings have to give a, b, c, so overlay acts as list concatenation.
  auto left = processFig(overlay(overlay(a, b), c));
  auto right = processFig(overlay(a, overlay(b, c)));
  // Stops the test here if the size is wrong, because the lines below index up to 2.
  ASSERT_EQ(left.size(), 3u);
  EXPECT_TRUE(sameList(left, right));
  EXPECT_TRUE(figEqual(left[0].primitive, a));
  EXPECT_TRUE(figEqual(left[1].primitive, b));
  EXPECT_TRUE(figEqual(left[2].primitive, c));
}

// The pivot a transformation uses is reset by an overlay below it but moved by a move above that
// overlay: rotating about the moved origin.
TEST(Flatten2D, MoveAboveOverlayCarriesThePivot) {
  // The inner move puts the circle at (5, 0), the overlay resets the pivot to the origin, and the
  // outer move takes the circle to (6, 0) and the pivot to (1, 0). The turn then swings the offset
  // (5, 0) to about (0, -5), giving (1, -5) up to rounding. With the pivot left at the origin the
  // circle would land near (0, -6).
  auto got = processFig(rotate(90, move({1, 0}, overlay(move({5, 0}, circle1()), emptyFig()))));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].position.x, 0.9999999999999991);
  EXPECT_EQ(got[0].position.y, -5.0);
  EXPECT_EQ(got[0].pivot.x, 1.0);
  EXPECT_EQ(got[0].pivot.y, 0.0);
}

// Sine and cosine of a non-finite angle are NaN, and NaN times zero is NaN too, so even the
// position, which sits on the pivot, is lost.
TEST(Flatten2D, NonFiniteAnglesGiveNaNPoints) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double a : {inf, -inf, std::nan("")}) {
    auto got = processFig(rotate(a, line({1, 2}, {3, 4})));
    ASSERT_EQ(got.size(), 1u);
    const auto& l = std::get<fig::Line>(got[0].primitive->v);
    EXPECT_TRUE(std::isnan(l.from.x) && std::isnan(l.to.y) && std::isnan(got[0].position.x));
    // The angle itself is only added to 0, so an infinite one stays infinite and just the NaN
    // input gives a NaN rotation.
    EXPECT_EQ(std::isnan(a), std::isnan(got[0].rotation));
  }
}

// The single transformations agree with the flattening of the corresponding figure.
TEST(Flatten2D, SingleTransformationsMatchTheFlattening) {
  // Already flattened: points (2, 3) and (3, 5), with position and pivot both at (1, 2). Applying
  // one transformation to this entry must equal flattening the tree with that transformation on
  // top.
  const PlacedFig start = processFig(move({1, 2}, poly({{1, 1}, {2, 3}})))[0];
  EXPECT_TRUE(test::samePlaced(rotateFig(30, start),
                               processFig(rotate(30, move({1, 2}, poly({{1, 1}, {2, 3}}))))[0]));
  EXPECT_TRUE(test::samePlaced(scaleFig(3, start),
                               processFig(scale(3, move({1, 2}, poly({{1, 1}, {2, 3}}))))[0]));
  EXPECT_TRUE(
      test::samePlaced(moveFig({-1, 0.5}, start),
                       processFig(move({-1, 0.5}, move({1, 2}, poly({{1, 1}, {2, 3}}))))[0]));
  // The pivot is the first argument and the point the last. Swapped, the result would be about (1,
  // 1).
  Point q = rotatePivot({0, 0}, 90, {1, 0});
  EXPECT_EQ(q.x, -1.8369701987210297e-16);
  EXPECT_EQ(q.y, -1.0);
}

// The floor of a / 360 is taken on the exact quotient: from 2^53 on the rounded quotient can
// lie on the integer above the true floor.
TEST(Flatten2D, FloorOfAngleOver360IsExact) {
  // The first large angle is 1562062492217866240 as a double. Divided by 360 it is
  // 4339062478382961.78, but doubles of that size are 0.5 apart, so the quotient rounds up to
  // ...962 and its floor would be one too high. Negative angles round down, so even -1e-20 gives
  // -1.
  struct {
    double angle, floor;
  } cases[] = {
      {-90, -1},
      {450, 1},
      {720.5, 2},
      {-1e-20, -1},
      {-360, -1},
      {0, 0},
      {std::nextafter(360.0, 0.0), 0},
      {1.5620624922178662e18, 4339062478382961},
      {-3.788029037659414e17, -1052230288238727},
      {-std::ldexp(1.0, 60), -3202559735019020},
      {1e300, 2.777777777777778e297},
      {1.7976931348623157e308, 4.99359204128421e305},
  };
  for (const auto& c : cases)
    EXPECT_EQ(figures::floorQuot360(c.angle), c.floor) << c.angle;
}

struct Case3D {
  const char* name;
  Fig3D figure;
  std::vector<PlacedFig3D> expected;
};

// The pivot rules are those of the 2D table, with one angle per axis. A quarter turn about z takes
// (5, 0, 0) to (0, -5, 0), about y to (0, 0, 5), and about x it takes (0, 5, 0) to (0, 0, -5). An
// axis with angle 0 still makes a full turn, which leaves residue such as 1.2246e-15, 5 times the
// rounding error in the sine of 360 degrees.
TEST(Flatten3D, WorkedExamples) {
  // Shared by figure and expectation in many rows, since moves, turns and fills leave a sphere or
  // cylinder itself unchanged; only scaling gives one with new sizes.
  const Fig3D s1 = sphere(1);
  const Fig3D cyl = cylinder(1, 2, 3);
  const Case3D cases[] = {
      {"sphere", s1, {at3(s1, p3D0, p3D0, white, p3D0)}},
      {"moved sphere", move3D({1, 2, 3}, s1), {at3(s1, {1, 2, 3}, p3D0, white, {1, 2, 3})}},
      {"moved line",
       move3D({1, 1, 1}, line3D({0, 0, 0}, {1, 2, 3})),
       {at3(line3D({1, 1, 1}, {2, 3, 4}), {1, 1, 1}, p3D0, white, {1, 1, 1})}},
      {"turns in place",
       rotate3D({0, 0, 90}, move3D({5, 0, 0}, s1)),
       {at3(s1, {5, 0, 0}, {0, 0, 90}, white, {5, 0, 0})}},
      {"about z",
       rotate3D({0, 0, 90}, overlay3D(move3D({5, 0, 0}, s1), emptyFig3D())),
       {at3(s1, {-9.184850993605148e-16, -5, 1.224646799147353e-15}, {0, 0, 90}, white, p3D0)}},
      {"about y",
       rotate3D({0, 90, 0}, overlay3D(move3D({5, 0, 0}, s1), emptyFig3D())),
       {at3(s1, {-9.184850993605148e-16, 0, 5}, {0, 90, 0}, white, p3D0)}},
      {"about x",
       rotate3D({90, 0, 0}, overlay3D(move3D({0, 5, 0}, s1), emptyFig3D())),
       {at3(s1, {1.2246467991473533e-15, -9.184850993605144e-16, -5}, {90, 0, 0}, white, p3D0)}},
      {"360 about x",
       rotate3D({360, 0, 0}, overlay3D(move3D({0, 5, 0}, s1), emptyFig3D())),
       {at3(s1, {1.2246467991473533e-15, 5, -1.2246467991473529e-15}, {360, 0, 0}, white, p3D0)}},
      {"about the moved origin",
       rotate3D({0, 0, 90}, move3D({1, 0, 0}, overlay3D(move3D({5, 0, 0}, s1), emptyFig3D()))),
       {at3(s1, {0.9999999999999991, -5, 1.224646799147353e-15}, {0, 0, 90}, white, {1, 0, 0})}},
      {"cylinder -90",
       rotate3D({0, 0, -90}, overlay3D(move3D({5, 0, 0}, cyl), emptyFig3D())),
       {at3(cyl, {3.061616997868383e-16, 5, -1.2246467991473533e-15}, {0, 0, -90}, white, p3D0)}},
      {"zero angles still turn",
       rotate3D({0, 0, 0}, line3D({1, 1, 0}, {0, 0, 0})),
       {at3(line3D({1.0000000000000002, 0.9999999999999998, 9.860761315262648e-32}, {0, 0, 0}),
            p3D0, p3D0, white, p3D0)}},
      {"angles add raw",
       rotate3D({10, 20, 30}, rotate3D({400, -20, 0.5}, s1)),
       {at3(s1, p3D0, {410, 0, 30.5}, white, p3D0)}},
      {"grows in place",
       scale3D(2, move3D({1, 2, 3}, cube(1, 2, 3))),
       {at3(cube(2, 4, 6), {1, 2, 3}, p3D0, white, {1, 2, 3})}},
      {"scaled about the origin",
       scale3D(2, overlay3D(move3D({1, 2, 3}, cube(1, 2, 3)), emptyFig3D())),
       {at3(cube(2, 4, 6), {2, 4, 6}, p3D0, white, p3D0)}},
      {"scaled line",
       scale3D(2, move3D({1, 0, 0}, line3D({0, 0, 0}, {1, 1, 1}))),
       {at3(line3D({1, 0, 0}, {3, 2, 2}), {1, 0, 0}, p3D0, white, {1, 0, 0})}},
      {"mirrored ring",
       scale3D(-1, overlay3D(move3D({1, 2, 3}, ring(1, 2, 3)), emptyFig3D())),
       {at3(ring(-1, -2, -3), {-1, -2, -3}, p3D0, white, p3D0)}},
      {"scaled cylinder", scale3D(0.5, cyl), {at3(cylinder(0.5, 1, 1.5), p3D0, p3D0, white, p3D0)}},
      {"outer fill wins", fill3D(red, fill3D(blue, s1)), {at3(s1, p3D0, p3D0, red, p3D0)}},
      {"fill one side",
       overlay3D(fill3D(red, move3D({1, 0, 0}, s1)), cube(1, 1, 1)),
       {at3(s1, {1, 0, 0}, p3D0, red, p3D0), at3(cube(1, 1, 1), p3D0, p3D0, white, p3D0)}},
      {"tiny negative angles leave points",
       rotate3D({-1e-20, -1e-20, -1e-20}, line3D({1, 2, 3}, {4, 5, 6})),
       {at3(line3D({1, 2, 3}, {4, 5, 6}), p3D0, {-1e-20, -1e-20, -1e-20}, white, p3D0)}},
  };
  // Comparison is by ==, so a coordinate of -0.0 matches a 0 in the table, but any other
  // difference in the last bit fails the row.
  for (const auto& c : cases) {
    auto got = processFig3D(c.figure);
    EXPECT_TRUE(sameList(got, c.expected)) << c.name << "\n got:\n"
                                           << describeAll(got) << " expected:\n"
                                           << describeAll(c.expected);
  }
}

TEST(Flatten3D, FiguresWithoutPrimitivesAndOrder) {
  for (const Fig3D& f : {emptyFig3D(), overlay3D(emptyFig3D(), emptyFig3D()),
                         move3D({1, 2, 3}, emptyFig3D()), fill3D(red, emptyFig3D())})
    EXPECT_TRUE(processFig3D(f).empty());
  const Fig3D a = sphere(1), b = cube(1, 2, 3), c = ring(4, 5, 6);
  auto left = processFig3D(overlay3D(overlay3D(a, b), c));
  ASSERT_EQ(left.size(), 3u);
  // sameList compares the sizes first, so the right-hand grouping needs no size check of its own.
  EXPECT_TRUE(sameList(left, processFig3D(overlay3D(a, overlay3D(b, c)))));
  EXPECT_TRUE(fig3DEqual(left[2].primitive, c));
}

TEST(Flatten3D, PointOnThePivotStaysAndNonFiniteAnglesPoison) {
  Point3 p{1.5, -2, 7};
  // The offset from the pivot is zero, and zero times any finite sine or cosine is zero, so the
  // point comes back exactly for angles of any finite size.
  for (Point3 a : {Point3{30, 45, 60}, Point3{0, 0, 0}, Point3{-720, 1e10, 3}})
    EXPECT_TRUE(test::same3(rotatePivot3D(p, a, p), p));
  const double inf = std::numeric_limits<double>::infinity();
  Point3 q = rotatePivot3D(p3D0, {inf, 0, 0}, {1, 2, 3});
  EXPECT_FALSE(std::isnan(q.x)); // about x: only y and z are lost
  EXPECT_TRUE(std::isnan(q.y) && std::isnan(q.z));
  // A NaN about y reaches all three coordinates, unlike the infinite angle about x above: what the
  // y turn spoils is carried into the remaining coordinate by another axis.
  q = rotatePivot3D(p3D0, {0, std::nan(""), 0}, {1, 2, 3});
  EXPECT_TRUE(std::isnan(q.x) && std::isnan(q.y) && std::isnan(q.z));
}

} // namespace
} // namespace velmora
