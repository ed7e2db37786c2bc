/*
 * Pins the exact text written for 2D and 3D figures, then runs the same functions on very large
 * ones. The table tests build small figures and compare the whole output string, so field order,
 * spacing, number format and the sign of a zero all count. The depth tests put a million-level
 * chain through flattening, writing, comparing and releasing, so none of these can afford a stack
 * frame per level. The last test bounds the time taken by a long overlay chain.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "Velmora/Figures.h"

namespace velmora {
namespace {

TEST(Draw2D, Objects) {
  // The rgb row needs the raw string delimiter x because its text contains a closing parenthesis
  // followed by a quote, which would end a plain raw string early.
  struct {
    Fig figure;
    const char* text;
  } cases[] = {
      {circle(1), R"({"kind":"circle", "r":1.0, "x":0.0, "y":0.0, "color":"white", "rot":0.0})"},
      {fill(red, rect(4, 2)),
       R"({"kind":"rect", "w":4.0, "h":2.0, "x":0.0, "y":0.0, "color":"red", "rot":0.0})"},
      {line({0, 0}, {3, 4}),
       R"({"kind":"line", "pts":[[0.0,0.0],[3.0,4.0]], "color":"white", "rot":0.0})"},
      {poly({{0, 0}, {1, 0}, {0, 1}}),
       R"({"kind":"poly", "pts":[[0.0,0.0],[1.0,0.0],[0.0,1.0]], "color":"white", "rot":0.0})"},
      {poly({}), R"({"kind":"poly", "pts":[], "color":"white", "rot":0.0})"},
      {move({2, 2}, poly({{1, 1}})),
       R"({"kind":"poly", "pts":[[3.0,3.0]], "color":"white", "rot":0.0})"},
      {text(8, "abc"),
       R"({"kind":"text", "text":"abc", "size":8.0, "x":0.0, "y":0.0, "color":"black", "rot":0.0})"},
      {text(8, ""),
       R"({"kind":"text", "text":"", "size":8.0, "x":0.0, "y":0.0, "color":"black", "rot":0.0})"},
      {text(8, "\u00f1and\u00fa \"q\"\\\n"),
       R"({"kind":"text", "text":"\241and\250 \"q\"\\\n", "size":8.0, "x":0.0, "y":0.0, "color":"black", "rot":0.0})"},
      {rotate(90, move({5, 0}, circle(1))),
       R"({"kind":"circle", "r":1.0, "x":5.0, "y":0.0, "color":"white", "rot":90.0})"},
      {rotate(90, line({0, 0}, {1, 0})),
       R"({"kind":"line", "pts":[[0.0,0.0],[-1.8369701987210297e-16,-1.0]], "color":"white", "rot":90.0})"},
      {rotate(400, poly({})), R"({"kind":"poly", "pts":[], "color":"white", "rot":400.0})"},
      {rotate(-90, circle(-1)),
       R"({"kind":"circle", "r":-1.0, "x":0.0, "y":0.0, "color":"white", "rot":-90.0})"},
      {line({-1, 2.5}, {0, -0.0}),
       R"({"kind":"line", "pts":[[-1.0,2.5],[0.0,-0.0]], "color":"white", "rot":0.0})"},
      {line({10000000, 0.05}, {0, 0}),
       R"({"kind":"line", "pts":[[1.0e7,5.0e-2],[0.0,0.0]], "color":"white", "rot":0.0})"},
      {fill(Color{Color::RGB{255, 127.5, 0.5}}, circle(1)),
       R"x({"kind":"circle", "r":1.0, "x":0.0, "y":0.0, "color":"rgb(255,128,0)", "rot":0.0})x"},
      {overlay(circle(1), fill(red, rect(4, 2))),
       R"({"kind":"circle", "r":1.0, "x":0.0, "y":0.0, "color":"white", "rot":0.0},)"
       R"({"kind":"rect", "w":4.0, "h":2.0, "x":0.0, "y":0.0, "color":"red", "rot":0.0})"},
      {emptyFig(), ""},
      {overlay(emptyFig(), move({1, 1}, emptyFig())), ""},
  };
  // Several primitives are joined by a bare comma with no brackets around them, and a figure
  // without primitives gives an empty string.
  for (const auto& c : cases)
    EXPECT_EQ(showFig(c.figure), c.text);
}

// In 3D the angle is a triple in parentheses, while points stay in square brackets. Radii and
// sizes are not checked for sign: sphere(-1) is written with r -1.0.
TEST(Draw3D, Objects) {
  struct {
    Fig3D figure;
    const char* text;
  } cases[] = {
      {sphere(1),
       R"({"kind":"sphere", "r":1.0, "x":0.0, "y":0.0, "z":0.0, "color":"white", "rot":(0.0,0.0,0.0)})"},
      {line3D({0, 0, 0}, {1, 2, 3}),
       R"({"kind":"line3D", "pts":[[0.0,0.0,0.0],[1.0,2.0,3.0]], "color":"white", "rot":(0.0,0.0,0.0)})"},
      {cube(2, 3, 4),
       R"({"kind":"cube", "w":2.0, "h":3.0, "l":4.0, "x":0.0, "y":0.0, "z":0.0, "color":"white", "rot":(0.0,0.0,0.0)})"},
      {cylinder(1, 2, 3),
       R"({"kind":"cylinder", "r0":1.0, "r1":2.0, "h":3.0, "x":0.0, "y":0.0, "z":0.0, "color":"white", "rot":(0.0,0.0,0.0)})"},
      {fill3D(blue, ring(1, 2, 3)),
       R"({"kind":"ring", "w":1.0, "h":2.0, "r":3.0, "x":0.0, "y":0.0, "z":0.0, "color":"blue", "rot":(0.0,0.0,0.0)})"},
      {move3D({1, -2, 0.5}, sphere(-1)),
       R"({"kind":"sphere", "r":-1.0, "x":1.0, "y":-2.0, "z":0.5, "color":"white", "rot":(0.0,0.0,0.0)})"},
      {move3D({1, -2, 0.5}, line3D({0, 0, 0}, {0, 0, -0.0})),
       R"({"kind":"line3D", "pts":[[1.0,-2.0,0.5],[1.0,-2.0,0.5]], "color":"white", "rot":(0.0,0.0,0.0)})"},
      {rotate3D({90, 0, -45}, sphere(0)),
       R"({"kind":"sphere", "r":0.0, "x":0.0, "y":0.0, "z":0.0, "color":"white", "rot":(90.0,0.0,-45.0)})"},
      {rotate3D({-1, 0, 0}, sphere(1)),
       R"({"kind":"sphere", "r":1.0, "x":0.0, "y":0.0, "z":0.0, "color":"white", "rot":(-1.0,0.0,0.0)})"},
      {overlay3D(sphere(1), sphere(2)),
       R"({"kind":"sphere", "r":1.0, "x":0.0, "y":0.0, "z":0.0, "color":"white", "rot":(0.0,0.0,0.0)},)"
       R"({"kind":"sphere", "r":2.0, "x":0.0, "y":0.0, "z":0.0, "color":"white", "rot":(0.0,0.0,0.0)})"},
      {emptyFig3D(), ""},
      {overlay3D(emptyFig3D(), emptyFig3D()), ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(showFig3D(c.figure), c.text);
}

TEST(Draw, FrameOfEachDimension) {
  // The first argument is spliced in as finished text, so it has to bring its own quotes. The type
  // of the angle picks the form of "rot": a double gives one number, a Point3 a triple.
  EXPECT_EQ(plotFigPrime(R"("x")", white, 0.0), R"({"kind":"x", "color":"white", "rot":0.0})");
  EXPECT_EQ(plotFigPrime(R"("x")", gray, Point3{0, 90, -45}),
            R"({"kind":"x", "color":"gray", "rot":(0.0,90.0,-45.0)})");
}

// Built the way a recursive user function builds a figure: one level per call. Every leaf goes
// through every move and rotation above it, so the chain holds a single primitive to keep the
// work linear in the depth.
constexpr int deep = 1000000;

// Each of the four steps occurs 250000 times. The last turn is at i = 999999 and the last
// colouring at i = 999998, where i % 8 is 6, so the outermost colour is blue. Changing deep or the
// order of the cases changes what the test below must expect.
Fig deepChain() {
  Fig f = circle(1);
  for (int i = 0; i < deep; ++i) {
    switch (i % 4) {
    case 0:
      f = move({1, 0}, f);
      break;
    case 1:
      f = overlay(f, emptyFig());
      break;
    case 2:
      f = fill(i % 8 == 2 ? red : blue, f);
      break;
    default:
      f = rotate(0.5, f);
    }
  }
  return f;
}

TEST(DeepFigures, FlattenWriteCompareAndDrop2D) {
  Fig f = deepChain();
  auto placed = processFig(f);
  ASSERT_EQ(placed.size(), 1u);
  // 250000 turns of 0.5 add up to 125000. Every partial sum is a multiple of 0.5 and so exact in a
  // double, which allows a comparison without tolerance.
  EXPECT_EQ(placed[0].rotation, 0.5 * (deep / 4));
  EXPECT_TRUE(colorEqual(placed[0].colour, blue)); // the outermost of the colourings
  std::string text = showFig(f);
  // The prefix is 21 characters long. The x and y that follow are left unchecked, as they come out
  // of a long run of rounded turns.
  EXPECT_EQ(text.substr(0, 21), R"({"kind":"circle", "r")");
  EXPECT_NE(text.find(R"("color":"blue", "rot":125000.0})"), std::string::npos) << text;
  // The second chain is built afresh, so the comparison cannot end early by finding the same root
  // node on both sides.
  EXPECT_TRUE(figEqual(f, deepChain()));
  placed.clear();
  f = emptyFig(); // the only owner lets go of a million-level chain
}

TEST(DeepFigures, FlattenWriteCompareAndDrop3D) {
  Fig3D f = sphere(1);
  // Odd steps move by 1 along x and even steps scale by 1, which changes nothing, so 500000 moves
  // give x = 500000 exactly.
  for (int i = 0; i < deep; ++i)
    f = i % 2 ? move3D({1, 0, 0}, f) : scale3D(1, f);
  auto placed = processFig3D(f);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].position.x, deep / 2);
  EXPECT_EQ(showFig3D(f),
            R"({"kind":"sphere", "r":1.0, "x":500000.0, "y":0.0, "z":0.0, "color":"white", )"
            R"("rot":(0.0,0.0,0.0)})");
  // Both figures have the same move on top. They differ one level down, where one has a scaling
  // and the other a further move.
  EXPECT_FALSE(fig3DEqual(f, move3D({1, 0, 0}, f)));
  f = emptyFig3D();
}

// An overlay chain as long as the figure is deep costs the leaves below it nothing: only moves,
// scalings and rotations are applied leaf by leaf.
TEST(DeepFigures, LongOverlayChainIsLinear) {
  // The starting empty figure adds no leaf, so the 200000 circles are the whole result.
  Fig f = emptyFig();
  for (int i = 0; i < 200000; ++i)
    f = overlay(f, fill(blue, circle(i)));
  // The clock starts after the chain is built, so only the flattening and the single move on top
  // are timed.
  auto start = std::chrono::steady_clock::now();
  auto placed = processFig(move({1, 1}, f));
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(placed.size(), 200000u);
  EXPECT_EQ(placed.back().position.x, 1.0);
  // The limit is generous for linear work. Walking the chain above each leaf would take about
  // 200000 * 200000 / 2, or 2e10, steps.
  EXPECT_LT(seconds, 10.0);
}

} // namespace
} // namespace velmora
