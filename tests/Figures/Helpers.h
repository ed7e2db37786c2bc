// Shared helpers of the figure tests: a readable text of a placed primitive with every field,
// the pivot included, so that a mismatch shows the exact doubles.
#pragma once

#include <string>

#include "Velmora/Figures.h"

namespace velmora::test {

inline std::string pt(Point p) {
  return std::string("(").append(showReal(p.x)).append(",").append(showReal(p.y)).append(")");
}
inline std::string pt3(Point3 p) {
  return std::string("(")
      .append(showReal(p.x))
      .append(",")
      .append(showReal(p.y))
      .append(",")
      .append(showReal(p.z))
      .append(")");
}

// The drawing object followed by the fields it leaves out.
inline std::string describe(const PlacedFig& p) {
  return plotFig(p) + " at " + pt(p.position) + " pivot " + pt(p.pivot);
}
inline std::string describe(const PlacedFig3D& p) {
  return plotFig3D(p) + " at " + pt3(p.position) + " pivot " + pt3(p.pivot);
}

template <class Placed> std::string describeAll(const std::vector<Placed>& list) {
  std::string out;
  for (const auto& p : list)
    out += describe(p) + "\n";
  return out;
}

} // namespace velmora::test

namespace velmora::test {

// Field by field with ==, so the table may write 0 for a zero of either sign; the texts of the
// drawing objects, which do show the sign, are checked on their own.
inline bool samePlaced(const PlacedFig& a, const PlacedFig& b) {
  return figEqual(a.primitive, b.primitive) && a.position.x == b.position.x &&
         a.position.y == b.position.y && a.rotation == b.rotation &&
         colorEqual(a.colour, b.colour) && a.pivot.x == b.pivot.x && a.pivot.y == b.pivot.y;
}
inline bool same3(Point3 a, Point3 b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool samePlaced(const PlacedFig3D& a, const PlacedFig3D& b) {
  return fig3DEqual(a.primitive, b.primitive) && same3(a.position, b.position) &&
         same3(a.rotation, b.rotation) && colorEqual(a.colour, b.colour) && same3(a.pivot, b.pivot);
}

template <class Placed> bool sameList(const std::vector<Placed>& a, const std::vector<Placed>& b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!samePlaced(a[i], b[i]))
      return false;
  return true;
}

} // namespace velmora::test
