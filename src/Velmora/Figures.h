// 2D and 3D figures and colours: the model, flattening into placed primitives, and the drawing
// objects written for a figure.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Velmora/Support.h"

namespace velmora {

struct Point {
  double x, y;
};
struct Point3 {
  double x, y, z;
};

// The seven named colours are the only names a colour ever holds, so the name is kept as an index
// into their English words rather than as a string.
enum class ColorName : std::uint8_t { red, green, blue, black, white, gray, yellow };
std::string_view colorNameText(ColorName name);

struct Color {
  struct Named {
    ColorName name;
  };
  struct RGB {
    double r, g, b;
  };
  std::variant<Named, RGB> v;
};

// Colour equality and three-way order: named before RGB, names by character code, components
// with IEEE comparison (a NaN makes the order "greater" on both sides).
bool colorEqual(const Color& a, const Color& b);
int colorCompare(const Color& a, const Color& b); // <0, 0, >0

inline const Color red{Color::Named{ColorName::red}};
inline const Color green{Color::Named{ColorName::green}};
inline const Color blue{Color::Named{ColorName::blue}};
inline const Color black{Color::Named{ColorName::black}};
inline const Color white{Color::Named{ColorName::white}};
inline const Color gray{Color::Named{ColorName::gray}};
inline const Color yellow{Color::Named{ColorName::yellow}};

inline constexpr double defaultTextSize = 8.0;

struct FigNode;
struct Fig3DNode;
// A figure is a shared immutable node; a Fig is never null.
using Fig = Rc<FigNode>;
using Fig3D = Rc<Fig3DNode>;

namespace fig {
struct EmptyFig {};
struct Line {
  Point from, to;
};
struct Circle {
  double radius;
};
struct Rect {
  double width, height;
};
struct Poly {
  std::vector<Point> vertices;
};
struct Text {
  double size;
  std::string text;
};
struct Move {
  Point vector;
  Fig figure;
};
struct Scale {
  double factor;
  Fig figure;
};
struct Rotate {
  double angle;
  Fig figure;
};
struct Fill {
  Color colour;
  Fig figure;
};
struct Overlay {
  Fig first, second;
};
} // namespace fig

struct FigNode {
  std::variant<fig::EmptyFig, fig::Line, fig::Circle, fig::Rect, fig::Poly, fig::Text, fig::Move,
               fig::Scale, fig::Rotate, fig::Fill, fig::Overlay>
      v;
};

namespace fig3d {
struct EmptyFig3D {};
struct Line3D {
  Point3 from, to;
};
struct Sphere {
  double r;
};
struct Cylinder {
  double r0, r1, h;
};
struct Cube {
  double w, h, l;
};
struct Ring {
  double w, h, r;
};
struct Move3D {
  Point3 vector;
  Fig3D figure;
};
struct Scale3D {
  double factor;
  Fig3D figure;
};
struct Rotate3D {
  Point3 angles;
  Fig3D figure;
};
struct Fill3D {
  Color colour;
  Fig3D figure;
};
struct Overlay3D {
  Fig3D first, second;
};
} // namespace fig3d

struct Fig3DNode {
  std::variant<fig3d::EmptyFig3D, fig3d::Line3D, fig3d::Sphere, fig3d::Cylinder, fig3d::Cube,
               fig3d::Ring, fig3d::Move3D, fig3d::Scale3D, fig3d::Rotate3D, fig3d::Fill3D,
               fig3d::Overlay3D>
      v;
};

// One constructor per variant, fields in model order, nothing checked.
Fig emptyFig();
Fig line(Point from, Point to);
Fig circle(double radius);
Fig rect(double width, double height);
Fig poly(std::vector<Point> vertices);
Fig text(double size, std::string text);
Fig move(Point vector, Fig figure);
Fig scale(double factor, Fig figure);
Fig rotate(double angle, Fig figure);
Fig fill(Color colour, Fig figure);
Fig overlay(Fig first, Fig second);

Fig3D emptyFig3D();
Fig3D line3D(Point3 from, Point3 to);
Fig3D sphere(double r);
Fig3D cylinder(double r0, double r1, double h);
Fig3D cube(double w, double h, double l);
Fig3D ring(double w, double h, double r);
Fig3D move3D(Point3 vector, Fig3D figure);
Fig3D scale3D(double factor, Fig3D figure);
Fig3D rotate3D(Point3 angles, Fig3D figure);
Fig3D fill3D(Color colour, Fig3D figure);
Fig3D overlay3D(Fig3D first, Fig3D second);

// Structural equality and total order of figures, field by field in variant order (reals as
// IEEE doubles, a NaN ordering "greater"). Iterative: figures may nest a million levels.
bool figEqual(const Fig& a, const Fig& b);
int figCompare(const Fig& a, const Fig& b);
bool fig3DEqual(const Fig3D& a, const Fig3D& b);
int fig3DCompare(const Fig3D& a, const Fig3D& b);

// ---- Flattening and drawing objects (declared by the figures implementation below) ----

// A primitive leaf with every transformation above it applied: Line ends and Poly vertices are
// absolute and already transformed; Circle, Rect and Text keep their shape and carry their
// placement in the position and their turn in the rotation, the raw sum of the angles.
struct PlacedFig {
  Fig primitive; // always a Line, Circle, Rect, Poly or Text
  Point position;
  double rotation;
  Color colour;
  Point pivot; // the centre of an enclosing Scale or Rotate; never written
};

inline constexpr Point3 p3D0{0.0, 0.0, 0.0};

struct PlacedFig3D {
  Fig3D primitive; // always a Line3D, Sphere, Cylinder, Cube or Ring
  Point3 position;
  Point3 rotation; // degrees about x, y and z, summed, never reduced
  Color colour;
  Point3 pivot;
};

// The placed primitives of a figure, leaves from left to right. Iterative: the figure may nest
// a million levels.
std::vector<PlacedFig> processFig(const Fig& figure);
std::vector<PlacedFig3D> processFig3D(const Fig3D& figure);
// The same primitives handed to out one by one as they are placed: a figure that shares its
// parts (doubling at each level) has far more primitives than nodes, and none is kept.
void forEachPlacedFig(const Fig& figure, const std::function<void(PlacedFig&&)>& out);
void forEachPlacedFig3D(const Fig3D& figure, const std::function<void(PlacedFig3D&&)>& out);

// The single transformations of one placed primitive, as the flattening applies them.
PlacedFig moveFig(Point vector, const PlacedFig& placed);
PlacedFig scaleFig(double factor, const PlacedFig& placed);
PlacedFig rotateFig(double angle, const PlacedFig& placed);
// q turned about pivot by angle degrees (clockwise with the y axis up).
Point rotatePivot(Point pivot, double angle, Point q);

PlacedFig3D moveFig3D(Point3 vector, const PlacedFig3D& placed);
PlacedFig3D scaleFig3D(double factor, const PlacedFig3D& placed);
PlacedFig3D rotateFig3D(Point3 angles, const PlacedFig3D& placed);
// q turned about pivot by the angles about z, then y, then x.
Point3 rotatePivot3D(Point3 pivot, Point3 angles, Point3 q);

// The shortest digits strictly inside the rounding interval of x, in fixed notation for
// 0.1 <= |x| < 1e7 and for zero, in exponent notation otherwise ("1.0e7", "5.0e-2").
std::string showReal(double x);
// text (UTF-8) between double quotes, every code outside 32..126 escaped.
std::string showQuoted(std::string_view text);
// A named colour as its quoted name, an RGB one as "rgb(r,g,b)" with the components rounded
// half to even and written in full.
std::string showColor(const Color& colour);

// One whole drawing object around a kind-specific body (which starts with the quoted kind).
std::string plotFigPrime(std::string_view body, const Color& colour, double rotation);
std::string plotFigPrime(std::string_view body, const Color& colour, Point3 rotation);
// The drawing object of one placed primitive.
std::string plotFig(const PlacedFig& placed);
std::string plotFig3D(const PlacedFig3D& placed);

// The drawing objects of every placed primitive of a figure, joined by "," with no brackets;
// the empty text when the figure has no primitive.
std::string showFig(const Fig& figure);
std::string showFig3D(const Fig3D& figure);
// The same text handed to write piece by piece as it is produced, so that a figure line far
// larger than the figure is never held whole.
void writeFig(const Fig& figure, const std::function<void(std::string_view)>& write);
void writeFig3D(const Fig3D& figure, const std::function<void(std::string_view)>& write);

} // namespace velmora
