// Figure and colour values: constructors, colour names, and the equality and order of colours
// and of figures.

#include <functional>
#include <unordered_set>

#include "Velmora/Figures.h"

namespace velmora {

// The returned views point at string literals, so they stay valid for the whole run. The text does
// more than display: colorCompare sorts named colours by it, so changing a spelling also changes
// the order of colours and of filled figures.
std::string_view colorNameText(ColorName name) {
  switch (name) {
  case ColorName::red:
    return "red";
  case ColorName::green:
    return "green";
  case ColorName::blue:
    return "blue";
  case ColorName::black:
    return "black";
  case ColorName::white:
    return "white";
  case ColorName::gray:
    return "gray";
  case ColorName::yellow:
    return "yellow";
  }
  // Reached for a value outside the listed names. Two different values of that kind would both
  // give empty text, and colorCompare would then report them equal, so a new enumerator needs its
  // own case above.
  return "";
}

namespace {

// Less, equal, or greater for everything else: a NaN on either side orders "greater".
int compareReal(double a, double b) {
  if (a < b)
    return -1;
  // Equality is tested with ==, so 0.0 and -0.0 count as equal, while a NaN compared with itself
  // gives 1. One NaN field therefore makes a figure unequal even to itself.
  return a == b ? 0 : 1;
}

int compareText(std::string_view a, std::string_view b) {
  int c = a.compare(b); // byte order of UTF-8 is code point order
  // compare may return any magnitude, so the sign is reduced to -1, 0 or 1. A proper prefix sorts
  // before the longer text.
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int comparePoint(Point a, Point b) {
  // A non-zero result from x settles the order; y is consulted when the x values are equal.
  if (int c = compareReal(a.x, b.x))
    return c;
  return compareReal(a.y, b.y);
}

// Lexicographic order of three reals. The 3D shapes and the RGB colours also pass their fields
// through here as plain triples, so the order of the arguments there is the order of precedence.
int comparePoint3(Point3 a, Point3 b) {
  if (int c = compareReal(a.x, b.x))
    return c;
  if (int c = compareReal(a.y, b.y))
    return c;
  return compareReal(a.z, b.z);
}

// Compares two figure trees in pre-order with an explicit stack of node pairs. Shared sub-figures
// can make a small value stand for an exponentially large tree, so a pair of shared nodes found
// equal once is not walked again: the walk stops at the first difference, so a pair met a second
// time was already found equal (acyclic trees cannot meet it again before its own walk ends).
template <class Node, class Visit>
int compareTrees(const Rc<Node>& a, const Rc<Node>& b, Visit visit) {
  // The standard library has no hash for a pair. Multiplying the first hash by 31 keeps the pairs
  // (p, q) and (q, p) apart in general.
  struct PairHash {
    std::size_t operator()(const std::pair<const Node*, const Node*>& p) const {
      return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
    }
  };
  // Raw pointers are enough here, because a and b keep every node reachable from them alive during
  // the walk.
  std::unordered_set<std::pair<const Node*, const Node*>, PairHash> seen;
  // Holds addresses of the handles rather than copies. Copied handles would raise the use counts,
  // and unshared nodes would then look shared to the test below. Deep nesting grows this vector
  // and not the call stack.
  std::vector<std::pair<const Rc<Node>*, const Rc<Node>*>> stack{{&a, &b}};
  // Both arguments must be handles living inside the trees, since their addresses outlast the
  // call.
  auto push = [&](const Rc<Node>& x, const Rc<Node>& y) { stack.emplace_back(&x, &y); };
  while (!stack.empty()) {
    // The pair is copied out before the pop, as a reference to the top element would dangle
    // afterwards.
    auto [x, y] = stack.back();
    stack.pop_back();
    // emplace records the pair and reports in one step whether it was already there; nodes with a
    // single owner skip the hashing. With two separately built figures, each doubled 30 times by
    // overlay(f, f), this visits 31 pairs instead of over two billion. Identical nodes get no
    // shortcut to "equal", because a NaN inside must still make them differ.
    if (x->useCount() > 1 && y->useCount() > 1 && !seen.emplace(x->get(), y->get()).second)
      continue;
    const auto& vx = (*x)->v;
    const auto& vy = (*y)->v;
    // Different kinds are ordered by their position in the variant, so reordering the alternatives
    // changes the order of figures. Past this point both sides hold the same alternative, which
    // the visitors rely on.
    if (vx.index() != vy.index())
      return vx.index() < vy.index() ? -1 : 1;
    // Zero means that the node's own fields agree; its sub-figures may still be waiting on the
    // stack.
    if (int c = visit(vx, vy, push))
      return c;
  }
  return 0;
}

// The fields of two figures of the same variant; sub-figures are pushed, the second before the
// first so that the first is compared first.
struct CompareFields2D {
  // A node's own fields are compared before anything is pushed, so a difference in an outer
  // vector, factor or colour outranks any difference further inside.
  template <class Push> int operator()(const auto& vx, const auto& vy, Push push) const {
    return std::visit(
        [&](const auto& x) -> int {
          using T = std::decay_t<decltype(x)>;
          // Cannot throw, as compareTrees has already matched the variant indices.
          const T& y = std::get<T>(vy);
          if constexpr (std::is_same_v<T, fig::EmptyFig>)
            return 0;
          else if constexpr (std::is_same_v<T, fig::Line>) {
            if (int c = comparePoint(x.from, y.from))
              return c;
            return comparePoint(x.to, y.to);
          } else if constexpr (std::is_same_v<T, fig::Circle>)
            return compareReal(x.radius, y.radius);
          else if constexpr (std::is_same_v<T, fig::Rect>) {
            if (int c = compareReal(x.width, y.width))
              return c;
            return compareReal(x.height, y.height);
          } else if constexpr (std::is_same_v<T, fig::Poly>) {
            // Vertices are compared pairwise over the common length, and the count decides only if
            // all of those agree. A polygon that is a prefix of another sorts first, but a single
            // vertex (5, 0) sorts after (0, 0), (1, 1).
            std::size_t n = std::min(x.vertices.size(), y.vertices.size());
            for (std::size_t i = 0; i < n; ++i)
              if (int c = comparePoint(x.vertices[i], y.vertices[i]))
                return c;
            return compareReal(static_cast<double>(x.vertices.size()),
                               static_cast<double>(y.vertices.size()));
          } else if constexpr (std::is_same_v<T, fig::Text>) {
            if (int c = compareReal(x.size, y.size))
              return c;
            return compareText(x.text, y.text);
          } else if constexpr (std::is_same_v<T, fig::Move>) {
            if (int c = comparePoint(x.vector, y.vector))
              return c;
            push(x.figure, y.figure);
            return 0;
          } else if constexpr (std::is_same_v<T, fig::Scale>) {
            if (int c = compareReal(x.factor, y.factor))
              return c;
            push(x.figure, y.figure);
            return 0;
          } else if constexpr (std::is_same_v<T, fig::Rotate>) {
            if (int c = compareReal(x.angle, y.angle))
              return c;
            push(x.figure, y.figure);
            return 0;
          } else if constexpr (std::is_same_v<T, fig::Fill>) {
            if (int c = colorCompare(x.colour, y.colour))
              return c;
            push(x.figure, y.figure);
            return 0;
          } else if constexpr (std::is_same_v<T, fig::Overlay>) {
            // The stack is last in, first out: with circle(1) against circle(2) as the first
            // figures, the result is -1 whatever the second ones hold.
            push(x.second, y.second);
            push(x.first, y.first);
            return 0;
          } else
            static_assert(sizeof(T) == 0, "a figure variant is not compared");
        },
        vx);
  }
};

// Follows the same protocol as CompareFields2D: own fields first, then pushes. Solids go through
// comparePoint3 as triples, so cylinders (1, 2, 5) and (1, 3, 0) give -1, settled by r1 before h
// is looked at.
struct CompareFields3D {
  template <class Push> int operator()(const auto& vx, const auto& vy, Push push) const {
    return std::visit(
        [&](const auto& x) -> int {
          using T = std::decay_t<decltype(x)>;
          const T& y = std::get<T>(vy);
          if constexpr (std::is_same_v<T, fig3d::EmptyFig3D>)
            return 0;
          else if constexpr (std::is_same_v<T, fig3d::Line3D>) {
            if (int c = comparePoint3(x.from, y.from))
              return c;
            return comparePoint3(x.to, y.to);
          } else if constexpr (std::is_same_v<T, fig3d::Sphere>)
            return compareReal(x.r, y.r);
          else if constexpr (std::is_same_v<T, fig3d::Cylinder>)
            return comparePoint3({x.r0, x.r1, x.h}, {y.r0, y.r1, y.h});
          else if constexpr (std::is_same_v<T, fig3d::Cube>)
            return comparePoint3({x.w, x.h, x.l}, {y.w, y.h, y.l});
          else if constexpr (std::is_same_v<T, fig3d::Ring>)
            return comparePoint3({x.w, x.h, x.r}, {y.w, y.h, y.r});
          else if constexpr (std::is_same_v<T, fig3d::Move3D>) {
            if (int c = comparePoint3(x.vector, y.vector))
              return c;
            push(x.figure, y.figure);
            return 0;
          } else if constexpr (std::is_same_v<T, fig3d::Scale3D>) {
            if (int c = compareReal(x.factor, y.factor))
              return c;
            push(x.figure, y.figure);
            return 0;
          } else if constexpr (std::is_same_v<T, fig3d::Rotate3D>) {
            if (int c = comparePoint3(x.angles, y.angles))
              return c;
            push(x.figure, y.figure);
            return 0;
          } else if constexpr (std::is_same_v<T, fig3d::Fill3D>) {
            if (int c = colorCompare(x.colour, y.colour))
              return c;
            push(x.figure, y.figure);
            return 0;
          } else if constexpr (std::is_same_v<T, fig3d::Overlay3D>) {
            push(x.second, y.second);
            push(x.first, y.first);
            return 0;
          } else
            static_assert(sizeof(T) == 0, "a 3D figure variant is not compared");
        },
        vx);
  }
};

} // namespace

// A named colour never equals an RGB one, even where both would paint the same.
bool colorEqual(const Color& a, const Color& b) {
  if (a.v.index() != b.v.index())
    return false;
  if (const auto* na = std::get_if<Color::Named>(&a.v))
    return na->name == std::get<Color::Named>(b.v).name;
  const auto& x = std::get<Color::RGB>(a.v);
  const auto& y = std::get<Color::RGB>(b.v);
  return x.r == y.r && x.g == y.g && x.b == y.b;
}

// Named colours sort alphabetically by their text, not by enumerator value: black, blue, gray,
// green, red, white, yellow. The two kinds are kept apart by variant index first.
int colorCompare(const Color& a, const Color& b) {
  if (a.v.index() != b.v.index())
    return a.v.index() < b.v.index() ? -1 : 1;
  if (const auto* na = std::get_if<Color::Named>(&a.v))
    return compareText(colorNameText(na->name), colorNameText(std::get<Color::Named>(b.v).name));
  const auto& x = std::get<Color::RGB>(a.v);
  const auto& y = std::get<Color::RGB>(b.v);
  // Red outweighs green and green outweighs blue, so (255, 0, 0) sorts after (0, 255, 255).
  return comparePoint3({x.r, x.g, x.b}, {y.r, y.g, y.b});
}

// Equality is by structure, not by node address, and costs a full walk when the figures are equal.
bool figEqual(const Fig& a, const Fig& b) {
  return figCompare(a, b) == 0;
}
int figCompare(const Fig& a, const Fig& b) {
  return compareTrees(a, b, CompareFields2D{});
}
bool fig3DEqual(const Fig3D& a, const Fig3D& b) {
  return fig3DCompare(a, b) == 0;
}
int fig3DCompare(const Fig3D& a, const Fig3D& b) {
  return compareTrees(a, b, CompareFields3D{});
}

namespace {
// Wraps one variant alternative in a new node. It is taken by value and moved on, so strings,
// vertex lists and sub-figure handles are handed over rather than copied.
Fig make(auto variant) {
  return makeRc<FigNode>(FigNode{std::move(variant)});
}
Fig3D make3D(auto variant) {
  return makeRc<Fig3DNode>(Fig3DNode{std::move(variant)});
}
} // namespace

Fig emptyFig() {
  return make(fig::EmptyFig{});
}
Fig line(Point from, Point to) {
  return make(fig::Line{from, to});
}
// Numbers are stored as given here and in the other builders; a negative or NaN radius is not
// rejected.
Fig circle(double radius) {
  return make(fig::Circle{radius});
}
Fig rect(double width, double height) {
  return make(fig::Rect{width, height});
}
// An empty list is accepted, and it sorts before every non-empty one.
Fig poly(std::vector<Point> vertices) {
  return make(fig::Poly{std::move(vertices)});
}
Fig text(double size, std::string text) {
  return make(fig::Text{size, std::move(text)});
}
// Within this namespace an unqualified move names this builder, so the standard one must be
// written std::move. A caller that passes a figure it keeps shares the node instead of duplicating
// the tree.
Fig move(Point vector, Fig figure) {
  return make(fig::Move{vector, std::move(figure)});
}
Fig scale(double factor, Fig figure) {
  return make(fig::Scale{factor, std::move(figure)});
}
Fig rotate(double angle, Fig figure) {
  return make(fig::Rotate{angle, std::move(figure)});
}
Fig fill(Color colour, Fig figure) {
  return make(fig::Fill{colour, std::move(figure)});
}
// The order of the arguments is part of the value: swapping two unequal figures gives an unequal
// overlay.
Fig overlay(Fig first, Fig second) {
  return make(fig::Overlay{std::move(first), std::move(second)});
}

Fig3D emptyFig3D() {
  return make3D(fig3d::EmptyFig3D{});
}
Fig3D line3D(Point3 from, Point3 to) {
  return make3D(fig3d::Line3D{from, to});
}
Fig3D sphere(double r) {
  return make3D(fig3d::Sphere{r});
}
Fig3D cylinder(double r0, double r1, double h) {
  return make3D(fig3d::Cylinder{r0, r1, h});
}
Fig3D cube(double w, double h, double l) {
  return make3D(fig3d::Cube{w, h, l});
}
Fig3D ring(double w, double h, double r) {
  return make3D(fig3d::Ring{w, h, r});
}
Fig3D move3D(Point3 vector, Fig3D figure) {
  return make3D(fig3d::Move3D{vector, std::move(figure)});
}
Fig3D scale3D(double factor, Fig3D figure) {
  return make3D(fig3d::Scale3D{factor, std::move(figure)});
}
Fig3D rotate3D(Point3 angles, Fig3D figure) {
  return make3D(fig3d::Rotate3D{angles, std::move(figure)});
}
Fig3D fill3D(Color colour, Fig3D figure) {
  return make3D(fig3d::Fill3D{colour, std::move(figure)});
}
Fig3D overlay3D(Fig3D first, Fig3D second) {
  return make3D(fig3d::Overlay3D{std::move(first), std::move(second)});
}

} // namespace velmora
