// Drawing objects of placed 2D and 3D primitives, and the text of a whole figure.

#include "Velmora/Core.h"
#include "Velmora/Figures.h"

namespace velmora {

namespace {

void appendPoint(std::string& out, Point p) {
  out += '[';
  out += showReal(p.x);
  out += ',';
  out += showReal(p.y);
  out += ']';
}

void appendPoint3(std::string& out, Point3 p) {
  out += '[';
  out += showReal(p.x);
  out += ',';
  out += showReal(p.y);
  out += ',';
  out += showReal(p.z);
  out += ']';
}

// The separator comes first, so out must already hold something, here the quoted kind. The key is
// copied without escaping and must be plain text.
void appendKey(std::string& out, const char* key, double value) {
  out += ", \"";
  out += key;
  out += "\":";
  out += showReal(value);
}

// Stops right after the "rot" key: the two overloads of plotFigPrime differ in how they write the
// angle, and each adds its own value and closing brace.
void appendFrameEnd(std::string& out, const Color& colour) {
  out += ", \"color\":";
  out += showColor(colour);
  out += ", \"rot\":";
}

// Builds the middle of a drawing object, from the quoted kind up to the last key of its shape. The
// braces, the "kind" key, colour and rotation are left to plotFigPrime, so the result is not a
// whole object by itself.
std::string body2D(const PlacedFig& p) {
  std::string out;
  // Each branch below assigns to out and so replaces its content; position() appends and has to
  // come after that assignment.
  auto position = [&] {
    appendKey(out, "x", p.position.x);
    appendKey(out, "y", p.position.y);
  };
  std::visit(
      [&](const auto& f) {
        using T = std::decay_t<decltype(f)>;
        // Line and Poly write no "x" or "y", since their points are already absolute. The
        // placement's position is ignored for them, while its rotation still reaches the "rot"
        // key.
        if constexpr (std::is_same_v<T, fig::Line>) {
          out = "\"line\", \"pts\":[";
          appendPoint(out, f.from);
          out += ',';
          appendPoint(out, f.to);
          out += ']';
        } else if constexpr (std::is_same_v<T, fig::Circle>) {
          out = "\"circle\"";
          appendKey(out, "r", f.radius);
          position();
        } else if constexpr (std::is_same_v<T, fig::Rect>) {
          out = "\"rect\"";
          appendKey(out, "w", f.width);
          appendKey(out, "h", f.height);
          position();
        } else if constexpr (std::is_same_v<T, fig::Poly>) {
          out = "\"poly\", \"pts\":[";
          // A polygon without vertices skips the loop and gives an empty list, "pts":[].
          for (std::size_t i = 0; i < f.vertices.size(); ++i) {
            if (i > 0)
              out += ',';
            appendPoint(out, f.vertices[i]);
          }
          out += ']';
        } else if constexpr (std::is_same_v<T, fig::Text>) {
          out = "\"text\", \"text\":";
          out += showQuoted(f.text);
          appendKey(out, "size", f.size);
          position();
        } else
          brainExploded("FIG1."); // the flattening never places a compound
      },
      p.primitive->v);
  return out;
}

// The 3D counterpart of body2D, with the same split of work. Line3D is the one kind written
// without a position; the others end with x, y and z.
std::string body3D(const PlacedFig3D& p) {
  std::string out;
  auto position = [&] {
    appendKey(out, "x", p.position.x);
    appendKey(out, "y", p.position.y);
    appendKey(out, "z", p.position.z);
  };
  std::visit(
      [&](const auto& f) {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, fig3d::Line3D>) {
          out = "\"line3D\", \"pts\":[";
          appendPoint3(out, f.from);
          out += ',';
          appendPoint3(out, f.to);
          out += ']';
        } else if constexpr (std::is_same_v<T, fig3d::Sphere>) {
          out = "\"sphere\"";
          appendKey(out, "r", f.r);
          position();
        } else if constexpr (std::is_same_v<T, fig3d::Cylinder>) {
          out = "\"cylinder\"";
          appendKey(out, "r0", f.r0);
          appendKey(out, "r1", f.r1);
          appendKey(out, "h", f.h);
          position();
        } else if constexpr (std::is_same_v<T, fig3d::Cube>) {
          out = "\"cube\"";
          appendKey(out, "w", f.w);
          appendKey(out, "h", f.h);
          appendKey(out, "l", f.l);
          position();
        } else if constexpr (std::is_same_v<T, fig3d::Ring>) {
          out = "\"ring\"";
          appendKey(out, "w", f.w);
          appendKey(out, "h", f.h);
          appendKey(out, "r", f.r);
          position();
        } else
          brainExploded("FIG2."); // the flattening never places a compound
      },
      p.primitive->v);
  return out;
}

} // namespace

// The body is inserted directly after the "kind" key, so it has to begin with that key's value.
std::string plotFigPrime(std::string_view body, const Color& colour, double rotation) {
  std::string out = "{\"kind\":";
  out += body;
  appendFrameEnd(out, colour);
  out += showReal(rotation);
  out += '}';
  return out;
}

std::string plotFigPrime(std::string_view body, const Color& colour, Point3 rotation) {
  std::string out = "{\"kind\":";
  out += body;
  appendFrameEnd(out, colour);
  // The three angles stand in round brackets, unlike points, which use square ones: "rot":(x,y,z).
  out += '(';
  out += showReal(rotation.x);
  out += ',';
  out += showReal(rotation.y);
  out += ',';
  out += showReal(rotation.z);
  out += ")}";
  return out;
}

// The type of placed.rotation picks the overload: a double here, a Point3 in plotFig3D.
std::string plotFig(const PlacedFig& placed) {
  return plotFigPrime(body2D(placed), placed.colour, placed.rotation);
}

std::string plotFig3D(const PlacedFig3D& placed) {
  return plotFigPrime(body3D(placed), placed.colour, placed.rotation);
}

// Produces one object per primitive as the flattening hands it over, so only one object's text is
// held here at a time. Three primitives cause five writes: object, comma, object, comma, object. A
// figure without primitives causes none.
void writeFig(const Fig& figure, const std::function<void(std::string_view)>& write) {
  bool first = true;
  forEachPlacedFig(figure, [&](PlacedFig&& p) {
    // The object is made before its separator is written: a line cut by running out of memory
    // ends with the last whole object.
    const std::string object = plotFig(p);
    if (!first)
      write(",");
    first = false;
    // The view passed to write points into a string local to this call, so a receiver that keeps
    // the text must copy it before returning.
    write(object);
  });
}

void writeFig3D(const Fig3D& figure, const std::function<void(std::string_view)>& write) {
  bool first = true;
  forEachPlacedFig3D(figure, [&](PlacedFig3D&& p) {
    // The object is made before its separator is written: a line cut by running out of memory
    // ends with the last whole object.
    const std::string object = plotFig3D(p);
    if (!first)
      write(",");
    first = false;
    write(object);
  });
}

std::string showFig(const Fig& figure) {
  std::string out;
  // Appending copies each piece while its view is still valid. Unlike writeFig, this holds the
  // whole text in memory, which can be far larger than the figure.
  writeFig(figure, [&](std::string_view piece) { out += piece; });
  return out;
}

std::string showFig3D(const Fig3D& figure) {
  std::string out;
  writeFig3D(figure, [&](std::string_view piece) { out += piece; });
  return out;
}

} // namespace velmora
