// Flattening of 2D and 3D figures into placed primitives.
//
// The figure is walked depth first with an explicit stack, keeping the transformations of the
// path from the root as a list, outermost first. Each leaf then goes through them from the
// innermost outward, one operation at a time and in the order of operations of the single
// transformations, so every coordinate is the double that flattening the subtrees one by one
// would give. Only moves, scalings and rotations are kept on the path: of the colourings only the
// outermost counts, and of the overlays only whether one lies between two transformations (it
// resets the pivot there); a long chain of overlays therefore costs nothing per leaf.

#include <cmath>
#include <cstdint>

#include "Velmora/Figures.h"
#include "Velmora/Figures/BigNat.h"
#include "Velmora/Figures/Internal.h"

namespace velmora {

namespace figures {

double floorQuot360(double angle) {
  if (!std::isfinite(angle))
    return angle;
  // Below 2^53 the product q * 360 is exact, so the rounded quotient's floor is corrected by
  // comparing it back; rounding can only lift a quotient just below an integer up onto it.
  if (std::fabs(angle) < 9007199254740992.0) {
    double q = std::floor(angle / 360.0);
    if (q * 360.0 > angle)
      q -= 1.0;
    else if ((q + 1.0) * 360.0 <= angle)
      q += 1.0;
    return q;
  }
  // Above it the angle is a whole number, f * 2^e, and the floor is taken on that integer.
  int e = 0;
  double mantissa = std::frexp(std::fabs(angle), &e);
  auto f = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
  BigNat n = BigNat(f).shiftLeft(e - 53);
  bool inexact = n.divSmall(360) != 0;
  if (angle < 0) {
    if (inexact)
      n.add(BigNat(1));
    return -n.toDouble();
  }
  return n.toDouble();
}

} // namespace figures

namespace {

constexpr double pi = 3.141592653589793;

// A turn by angle degrees is the turn by theta = (360 - (angle mod 360)) radians, the modulus
// floored; a multiple of 360, zero included, gives 2 pi rather than 0.
struct Turn {
  double c, s;
};

Turn turnOf(double angle) {
  double m = angle - (figures::floorQuot360(angle) * 360.0);
  double theta = ((360.0 - m) * pi) / 180.0;
  return {std::cos(theta), std::sin(theta)};
}

Point turnAbout(Point p, Turn t, Point q) {
  return {(p.x + (t.c * (q.x - p.x))) - (t.s * (q.y - p.y)),
          (p.y + (t.s * (q.x - p.x))) + (t.c * (q.y - p.y))};
}

struct Turn3 {
  Turn x, y, z;
};

Turn3 turnOf3(Point3 angles) {
  return {turnOf(angles.x), turnOf(angles.y), turnOf(angles.z)};
}

// About z, then y, then x; a zero angle is applied like any other.
Point3 turnAbout3(Point3 p, const Turn3& t, Point3 q) {
  double x1 = (p.x + (t.z.c * (q.x - p.x))) - (t.z.s * (q.y - p.y));
  double y1 = (p.y + (t.z.s * (q.x - p.x))) + (t.z.c * (q.y - p.y));
  double z1 = (p.z + (t.y.c * (q.z - p.z))) - (t.y.s * (x1 - p.x));
  double x2 = (p.x + (t.y.s * (q.z - p.z))) + (t.y.c * (x1 - p.x));
  double y2 = (p.y + (t.x.c * (y1 - p.y))) - (t.x.s * (z1 - p.z));
  double z2 = (p.z + (t.x.s * (y1 - p.y))) + (t.x.c * (z1 - p.z));
  return {x2, y2, z2};
}

Point scaleAbout(Point p, double s, Point q) {
  return {p.x + ((q.x - p.x) * s), p.y + ((q.y - p.y) * s)};
}

Point3 scaleAbout3(Point3 p, double s, Point3 q) {
  return {p.x + ((q.x - p.x) * s), p.y + ((q.y - p.y) * s), p.z + ((q.z - p.z) * s)};
}

Point add(Point a, Point b) {
  return {a.x + b.x, a.y + b.y};
}
Point3 add3(Point3 a, Point3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// ---- 2D -------------------------------------------------------------------------------------

// A placed primitive under transformation, its primitive unpacked so that a chain of operations
// on one leaf builds a single node at the end.
struct Work2D {
  FigNode leaf;
  bool changed = false;
  Point position{0.0, 0.0};
  double rotation = 0.0;
  Point pivot{0.0, 0.0};

  void move(Point v) {
    position = add(position, v);
    pivot = add(pivot, v);
    if (auto* l = std::get_if<fig::Line>(&leaf.v)) {
      l->from = add(l->from, v);
      l->to = add(l->to, v);
      changed = true;
    } else if (auto* p = std::get_if<fig::Poly>(&leaf.v)) {
      for (Point& q : p->vertices)
        q = add(q, v);
      changed = true;
    }
  }

  void scale(double s) {
    position = scaleAbout(pivot, s, position);
    changed = true;
    std::visit(
        [&](auto& f) {
          using T = std::decay_t<decltype(f)>;
          if constexpr (std::is_same_v<T, fig::Line>) {
            f.from = scaleAbout(pivot, s, f.from);
            f.to = scaleAbout(pivot, s, f.to);
          } else if constexpr (std::is_same_v<T, fig::Poly>) {
            for (Point& q : f.vertices)
              q = scaleAbout(pivot, s, q);
          } else if constexpr (std::is_same_v<T, fig::Circle>)
            f.radius = f.radius * s;
          else if constexpr (std::is_same_v<T, fig::Rect>) {
            f.width = f.width * s;
            f.height = f.height * s;
          } else if constexpr (std::is_same_v<T, fig::Text>)
            f.size = f.size * s;
        },
        leaf.v);
  }

  void rotate(double angle, Turn t) {
    position = turnAbout(pivot, t, position);
    rotation = rotation + angle;
    if (auto* l = std::get_if<fig::Line>(&leaf.v)) {
      l->from = turnAbout(pivot, t, l->from);
      l->to = turnAbout(pivot, t, l->to);
      changed = true;
    } else if (auto* p = std::get_if<fig::Poly>(&leaf.v)) {
      for (Point& q : p->vertices)
        q = turnAbout(pivot, t, q);
      changed = true;
    }
  }

  PlacedFig place(const Fig& original, const Color& colour) {
    Fig primitive = changed ? makeRc<FigNode>(std::move(leaf)) : original;
    return {std::move(primitive), position, rotation, colour, pivot};
  }

  static Work2D of(const PlacedFig& p) {
    return {*p.primitive, false, p.position, p.rotation, p.pivot};
  }
  PlacedFig placedLike(const PlacedFig& p) { return place(p.primitive, p.colour); }
};

struct Op2D {
  enum class Kind : std::uint8_t { move, scale, rotate } kind;
  Point vector; // the move's vector
  double value; // the factor or the angle
  Turn turn;
  bool resetAfter; // an overlay lies between this operation and the next one out
};

bool isPrimitive2D(const FigNode& n) {
  return std::holds_alternative<fig::Line>(n.v) || std::holds_alternative<fig::Circle>(n.v) ||
         std::holds_alternative<fig::Rect>(n.v) || std::holds_alternative<fig::Poly>(n.v) ||
         std::holds_alternative<fig::Text>(n.v);
}

// ---- 3D -------------------------------------------------------------------------------------

struct Work3D {
  Fig3DNode leaf;
  bool changed = false;
  Point3 position = p3D0;
  Point3 rotation = p3D0;
  Point3 pivot = p3D0;

  void move(Point3 v) {
    position = add3(position, v);
    pivot = add3(pivot, v);
    if (auto* l = std::get_if<fig3d::Line3D>(&leaf.v)) {
      l->from = add3(l->from, v);
      l->to = add3(l->to, v);
      changed = true;
    }
  }

  void scale(double s) {
    position = scaleAbout3(pivot, s, position);
    changed = true;
    std::visit(
        [&](auto& f) {
          using T = std::decay_t<decltype(f)>;
          if constexpr (std::is_same_v<T, fig3d::Line3D>) {
            f.from = scaleAbout3(pivot, s, f.from);
            f.to = scaleAbout3(pivot, s, f.to);
          } else if constexpr (std::is_same_v<T, fig3d::Sphere>)
            f.r = f.r * s;
          else if constexpr (std::is_same_v<T, fig3d::Cylinder>) {
            f.r0 = f.r0 * s;
            f.r1 = f.r1 * s;
            f.h = f.h * s;
          } else if constexpr (std::is_same_v<T, fig3d::Cube>) {
            f.w = f.w * s;
            f.h = f.h * s;
            f.l = f.l * s;
          } else if constexpr (std::is_same_v<T, fig3d::Ring>) {
            f.w = f.w * s;
            f.h = f.h * s;
            f.r = f.r * s;
          }
        },
        leaf.v);
  }

  void rotate(Point3 angles, const Turn3& t) {
    position = turnAbout3(pivot, t, position);
    rotation = add3(rotation, angles);
    if (auto* l = std::get_if<fig3d::Line3D>(&leaf.v)) {
      l->from = turnAbout3(pivot, t, l->from);
      l->to = turnAbout3(pivot, t, l->to);
      changed = true;
    }
  }

  PlacedFig3D place(const Fig3D& original, const Color& colour) {
    Fig3D primitive = changed ? makeRc<Fig3DNode>(std::move(leaf)) : original;
    return {std::move(primitive), position, rotation, colour, pivot};
  }

  static Work3D of(const PlacedFig3D& p) {
    return {*p.primitive, false, p.position, p.rotation, p.pivot};
  }
  PlacedFig3D placedLike(const PlacedFig3D& p) { return place(p.primitive, p.colour); }
};

struct Op3D {
  enum class Kind : std::uint8_t { move, scale, rotate } kind;
  Point3 vector; // the move's vector or the rotation's angles
  double factor;
  Turn3 turn;
  bool resetAfter;
};

bool isPrimitive3D(const Fig3DNode& n) {
  return std::holds_alternative<fig3d::Line3D>(n.v) || std::holds_alternative<fig3d::Sphere>(n.v) ||
         std::holds_alternative<fig3d::Cylinder>(n.v) || std::holds_alternative<fig3d::Cube>(n.v) ||
         std::holds_alternative<fig3d::Ring>(n.v);
}

// A node still to visit, with the state of the path above it.
template <class Figure> struct Pending {
  const Figure* node;
  std::size_t ops;     // how many operations of the path lie above the node
  bool overlayAbove;   // an overlay lies between the node and the innermost of them
  const Color* colour; // the outermost colouring above the node, if any
};

} // namespace

std::vector<PlacedFig> processFig(const Fig& figure) {
  std::vector<PlacedFig> out;
  forEachPlacedFig(figure, [&](PlacedFig&& p) { out.push_back(std::move(p)); });
  return out;
}

std::vector<PlacedFig3D> processFig3D(const Fig3D& figure) {
  std::vector<PlacedFig3D> out;
  forEachPlacedFig3D(figure, [&](PlacedFig3D&& p) { out.push_back(std::move(p)); });
  return out;
}

void forEachPlacedFig(const Fig& figure, const std::function<void(PlacedFig&&)>& out) {
  std::vector<Op2D> ops;
  std::vector<Pending<Fig>> stack{{&figure, 0, false, nullptr}};
  while (!stack.empty()) {
    const Pending<Fig> at = stack.back();
    stack.pop_back();
    ops.resize(at.ops);
    const Fig& node = *at.node;
    auto descend = [&](const Fig& child, Op2D op) {
      op.resetAfter = at.overlayAbove;
      ops.push_back(op);
      stack.push_back({&child, at.ops + 1, false, at.colour});
    };
    std::visit(
        [&](const auto& f) {
          using T = std::decay_t<decltype(f)>;
          if constexpr (std::is_same_v<T, fig::EmptyFig>) {
          } else if constexpr (std::is_same_v<T, fig::Move>)
            descend(f.figure, {Op2D::Kind::move, f.vector, 0.0, {}, false});
          else if constexpr (std::is_same_v<T, fig::Scale>)
            descend(f.figure, {Op2D::Kind::scale, {}, f.factor, {}, false});
          else if constexpr (std::is_same_v<T, fig::Rotate>)
            descend(f.figure, {Op2D::Kind::rotate, {}, f.angle, turnOf(f.angle), false});
          else if constexpr (std::is_same_v<T, fig::Fill>)
            stack.push_back(
                {&f.figure, at.ops, at.overlayAbove, at.colour ? at.colour : &f.colour});
          else if constexpr (std::is_same_v<T, fig::Overlay>) {
            stack.push_back({&f.second, at.ops, true, at.colour});
            stack.push_back({&f.first, at.ops, true, at.colour});
          } else if constexpr (std::is_same_v<T, fig::Line> || std::is_same_v<T, fig::Circle> ||
                               std::is_same_v<T, fig::Rect> || std::is_same_v<T, fig::Poly> ||
                               std::is_same_v<T, fig::Text>) {
            Work2D w{*node, false, {0.0, 0.0}, 0.0, {0.0, 0.0}};
            for (std::size_t i = ops.size(); i-- > 0;) {
              const Op2D& op = ops[i];
              switch (op.kind) {
              case Op2D::Kind::move:
                w.move(op.vector);
                break;
              case Op2D::Kind::scale:
                w.scale(op.value);
                break;
              case Op2D::Kind::rotate:
                w.rotate(op.value, op.turn);
                break;
              }
              if (op.resetAfter)
                w.pivot = {0.0, 0.0};
            }
            const Color& start = std::is_same_v<T, fig::Text> ? black : white;
            out(w.place(node, at.colour ? *at.colour : start));
          } else
            static_assert(sizeof(T) == 0, "a figure variant is not flattened");
        },
        node->v);
  }
}

void forEachPlacedFig3D(const Fig3D& figure, const std::function<void(PlacedFig3D&&)>& out) {
  std::vector<Op3D> ops;
  std::vector<Pending<Fig3D>> stack{{&figure, 0, false, nullptr}};
  while (!stack.empty()) {
    const Pending<Fig3D> at = stack.back();
    stack.pop_back();
    ops.resize(at.ops);
    const Fig3D& node = *at.node;
    auto descend = [&](const Fig3D& child, Op3D op) {
      op.resetAfter = at.overlayAbove;
      ops.push_back(op);
      stack.push_back({&child, at.ops + 1, false, at.colour});
    };
    std::visit(
        [&](const auto& f) {
          using T = std::decay_t<decltype(f)>;
          if constexpr (std::is_same_v<T, fig3d::EmptyFig3D>) {
          } else if constexpr (std::is_same_v<T, fig3d::Move3D>)
            descend(f.figure, {Op3D::Kind::move, f.vector, 0.0, {}, false});
          else if constexpr (std::is_same_v<T, fig3d::Scale3D>)
            descend(f.figure, {Op3D::Kind::scale, {}, f.factor, {}, false});
          else if constexpr (std::is_same_v<T, fig3d::Rotate3D>)
            descend(f.figure, {Op3D::Kind::rotate, f.angles, 0.0, turnOf3(f.angles), false});
          else if constexpr (std::is_same_v<T, fig3d::Fill3D>)
            stack.push_back(
                {&f.figure, at.ops, at.overlayAbove, at.colour ? at.colour : &f.colour});
          else if constexpr (std::is_same_v<T, fig3d::Overlay3D>) {
            stack.push_back({&f.second, at.ops, true, at.colour});
            stack.push_back({&f.first, at.ops, true, at.colour});
          } else if constexpr (std::is_same_v<T, fig3d::Line3D> ||
                               std::is_same_v<T, fig3d::Sphere> ||
                               std::is_same_v<T, fig3d::Cylinder> ||
                               std::is_same_v<T, fig3d::Cube> || std::is_same_v<T, fig3d::Ring>) {
            Work3D w{*node, false, p3D0, p3D0, p3D0};
            for (std::size_t i = ops.size(); i-- > 0;) {
              const Op3D& op = ops[i];
              switch (op.kind) {
              case Op3D::Kind::move:
                w.move(op.vector);
                break;
              case Op3D::Kind::scale:
                w.scale(op.factor);
                break;
              case Op3D::Kind::rotate:
                w.rotate(op.vector, op.turn);
                break;
              }
              if (op.resetAfter)
                w.pivot = p3D0;
            }
            out(w.place(node, at.colour ? *at.colour : white));
          } else
            static_assert(sizeof(T) == 0, "a 3D figure variant is not flattened");
        },
        node->v);
  }
}

// The single transformations leave anything but a primitive as it is.
PlacedFig moveFig(Point vector, const PlacedFig& placed) {
  Work2D w = Work2D::of(placed);
  w.move(vector);
  return w.placedLike(placed);
}

PlacedFig scaleFig(double factor, const PlacedFig& placed) {
  Work2D w = Work2D::of(placed);
  if (isPrimitive2D(w.leaf))
    w.scale(factor);
  return w.placedLike(placed);
}

PlacedFig rotateFig(double angle, const PlacedFig& placed) {
  Work2D w = Work2D::of(placed);
  w.rotate(angle, turnOf(angle));
  return w.placedLike(placed);
}

Point rotatePivot(Point pivot, double angle, Point q) {
  return turnAbout(pivot, turnOf(angle), q);
}

PlacedFig3D moveFig3D(Point3 vector, const PlacedFig3D& placed) {
  Work3D w = Work3D::of(placed);
  w.move(vector);
  return w.placedLike(placed);
}

PlacedFig3D scaleFig3D(double factor, const PlacedFig3D& placed) {
  Work3D w = Work3D::of(placed);
  if (isPrimitive3D(w.leaf))
    w.scale(factor);
  return w.placedLike(placed);
}

PlacedFig3D rotateFig3D(Point3 angles, const PlacedFig3D& placed) {
  Work3D w = Work3D::of(placed);
  w.rotate(angles, turnOf3(angles));
  return w.placedLike(placed);
}

Point3 rotatePivot3D(Point3 pivot, Point3 angles, Point3 q) {
  return turnAbout3(pivot, turnOf3(angles), q);
}

} // namespace velmora
