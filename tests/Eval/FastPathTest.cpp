// The evaluator's number paths against the general definitions (the built-in operators and the
// value order): programs loaded as the front end loads them, so that every node carries the type
// the checker fitted and the compile step picks its paths as it does for the user, applied to
// values that expose the hundredths floor, the rounding, both zeros, the infinities and NaN.
// Every operator meets every operand shape the compile step tells apart (a parameter, a literal,
// an expression, a prompt variable), on real-, integer- and comprehension-set-typed nodes, in
// functions of one, two and three parameters.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "Velmora/Eval.h"
#include "Velmora/FrontEnd.h"
#include "Velmora/Parser.h"
#include "Velmora/TypeCheck.h"

namespace velmora {
namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// ---- Loading and evaluating as the front end does ----

// The context after loading text from a file of its own, through the whole load path. The name
// holds the process's number: ctest runs the tests of this file in processes side by side, all
// writing to the same temporary directory.
Ctx loadText(const std::string& text) {
  static int files = 0;
  const std::string dir = testing::TempDir();
  const std::string name = "FastPath" + std::to_string(getpid()) + "N" + std::to_string(++files);
  {
    std::ofstream out(dir + name + ".vl");
    out << text;
  }
  std::optional<std::pair<std::string, Ctx>> loaded;
  EXPECT_TRUE(runOnLargeStack(
      [&] { loaded = evalInterp(Interp{interp::Load{name}}, ctxNoFile(dir, false, false)); }));
  std::remove((dir + name + ".vl").c_str());
  if (!loaded) {
    ADD_FAILURE() << "no context";
    return ctxNoFile(dir, false, false);
  }
  EXPECT_EQ(loaded->first.find("rror"), std::string::npos) << loaded->first << "\n" << text;
  return loaded->second;
}

// A program being written, with where each function's body begins: an error that the body's
// own node reports names that place.
struct ProgramText {
  std::string text;
  std::string file; // set by the load
  int lines = 0;
  std::map<std::string, std::pair<int, std::size_t>> bodies;

  void line(const std::string& l) {
    text += l + "\n";
    ++lines;
  }
  void def(const std::string& name, const std::string& sig, const std::string& params,
           const std::string& body) {
    line(name + " :: " + sig);
    const std::string head = name + "(" + params + ") = ";
    line(head + body);
    bodies[name] = {lines, head.size() + 1};
  }
  // The first line of an error at the start of name's body.
  std::string atBody(const std::string& name) const {
    const auto& [l, column] = bodies.at(name);
    return "Error: {file: " + file + " line: " + std::to_string(l) +
           " column: " + std::to_string(column) + "}";
  }
};
const std::string atPrompt = "Error: {Interpreter column: 1}";
std::string atFailure();

Ctx loadText(ProgramText& p) {
  Ctx c = loadText(p.text);
  p.file = c.ctxFile->program;
  return c;
}

// A value exactly: a number by its bits, so that -0.0, a floored hundredth and NaN show.
std::string exact(const Val& v) {
  if (const VR* r = std::get_if<VR>(&v.v)) {
    char bits[32];
    std::snprintf(bits, sizeof bits, "%016llx",
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(r->number)));
    return showValReal(r->number) + " [" + bits + "]";
  }
  if (const VProd* p = std::get_if<VProd>(&v.v)) {
    std::string out = "(";
    for (const Val& c : p->components)
      out += exact(c) + " ";
    return out + ")";
  }
  return showVal(v);
}
const std::string failed = "failure";
std::string exact(const std::optional<Val>& v) {
  return v ? exact(*v) : failed;
}
// A failure at the application typed on the prompt line.
std::string atFailure() {
  return failed + " " + atPrompt;
}
// The value, or failure at the place given (the first line of its error).
std::string exact(const std::optional<Val>& v, const std::string& where) {
  return v ? exact(*v) : failed + " " + where;
}

struct Outcome {
  std::optional<Val> value;
  std::string where; // a failure's place: the first line of its error
};
Outcome evalFull(const Ctx& c, const std::string& line);

// What a prompt line evaluates to, or failure (where it failed is not compared).
std::optional<Val> evalLine(const Ctx& c, const std::string& line) {
  return evalFull(c, line).value;
}
// What a prompt line evaluates to, or failure and where.
std::string outcome(const Ctx& c, const std::string& line) {
  Outcome o = evalFull(c, line);
  return exact(o.value, o.where);
}

Outcome evalFull(const Ctx& c, const std::string& line) {
  auto parsed = parseInterp(line);
  if (!std::holds_alternative<Interp>(parsed)) {
    ADD_FAILURE() << "does not parse: " << line;
    return {};
  }
  const Interp& command = std::get<Interp>(parsed);
  if (!std::holds_alternative<interp::Eval>(command.v)) {
    ADD_FAILURE() << "not an expression: " << line;
    return {};
  }
  CheckM<Exp> checked = ckExp(c, std::get<interp::Eval>(command.v).exp, Ty{TyAny{}});
  if (!checked.errors.empty()) {
    ADD_FAILURE() << line << ": " << showErrors(checked.errors);
    return {};
  }
  Outcome out;
  EXPECT_TRUE(runOnLargeStack([&] {
    auto [value, errors] = runEval(checked.value, c.ctxE);
    out.value = std::move(value);
    const std::string shown = errors.empty() ? "silent" : showErrors(errors);
    out.where = shown.substr(0, shown.find('\n'));
  }));
  return out;
}

// ---- The general definitions ----

struct OpCase {
  const char* text;
  BuiltinResult (*general)(const Val&, const Val&);
};
const OpCase arithOps[] = {
    {"+", &builtins::addV}, {"-", &builtins::subV}, {"*", &builtins::mulV}, {"/", &builtins::divV}};

std::optional<Val> general(const OpCase& op, const Val& a, const Val& b) {
  // The built-in divides by zero; the evaluator refuses to.
  if (std::string(op.text) == "/") {
    const VR* y = std::get_if<VR>(&b.v);
    if (y && y->number == 0)
      return {};
  }
  BuiltinResult r = op.general(a, b);
  if (!r.ok())
    return {};
  return r.value();
}

struct RelCase {
  const char* text;
  bool (*holds)(const Val&, const Val&);
};
const RelCase relations[] = {
    {"==", [](const Val& a, const Val& b) { return a == b; }},
    {"/=", [](const Val& a, const Val& b) { return !(a == b); }},
    {"<", [](const Val& a, const Val& b) { return valCompare(a, b) < 0; }},
    {">", [](const Val& a, const Val& b) { return valCompare(a, b) > 0; }},
    {"<=", [](const Val& a, const Val& b) { return valCompare(a, b) <= 0; }},
    {">=", [](const Val& a, const Val& b) { return valCompare(a, b) >= 0; }},
};

bool whole(double x) {
  return x == std::nearbyint(x);
}

// ---- The typings the operators are met in ----

// A literal as written in a program, and the value it stands for.
struct Literal {
  std::string text;
  Val value;
};
Literal lit(const char* text) {
  return {text, mkVR(std::strtod(text, nullptr))};
}

// The values of the parameters (prompt variables of type promptTy), the literals written beside
// them, and the set check of the result type: r itself or failure.
struct Typing {
  const char* name;
  std::string param;
  std::string result;
  Ty promptTy;
  std::vector<Val> values;
  std::vector<Literal> literals;
  std::function<bool(const Val&)> belongs;
  // Whether a result outside the set fails at the body (a comprehension set, checked where the
  // body computes it) or at the application (the integer test).
  bool checkedInBody;

  // What fn's application gives for the general result r: a failure of the operator itself
  // (division by zero) is reported at the body.
  std::string expect(const ProgramText& p, const std::string& fn,
                     const std::optional<Val>& r) const {
    if (!r)
      return failed + " " + p.atBody(fn);
    if (!belongs(*r))
      return failed + " " + (checkedInBody ? p.atBody(fn) : atPrompt);
    return exact(*r);
  }
};

// Numbers that floor (0.016 and 0.29, whose double lies below it), a whole number beyond 2^53's
// exact range and 2^53 + 1 as read, both zeros, the infinities and NaN.
std::vector<Val> reals() {
  std::vector<Val> out;
  for (double x :
       {0.016, 0.29, -0.29, 1e21, 9007199254740993.0, -0.0, 0.0, 3.0, -2.5, 0.005, inf, -inf, nan})
    out.push_back(mkVR(x));
  return out;
}
std::vector<Val> wholes() {
  std::vector<Val> out;
  for (double x : {3.0, -7.0, 0.0, -0.0, 1e21, 9007199254740993.0, inf, -inf})
    out.push_back(mkVR(x));
  return out;
}
std::vector<Literal> literals() {
  // 1e400 is read as the infinity.
  return {lit("0.016"), lit("0.29"), lit("1e21"), lit("9007199254740993"),
          lit("3"),     lit("2.5"),  lit("0"),    lit("1e400")};
}

bool numberWhere(const Val& v, const std::function<bool(double)>& p) {
  const VR* r = std::get_if<VR>(&v.v);
  return r && p(r->number);
}

// Pos and Below are the comprehension sets of the results; their conditions are relations too.
// A set check tests the conditions only: a real below the bound is in Below.
const char* const setLines[] = {"set Pos = {v in R | v > 0}",
                                "set Below = {v in Z | v < 100000000000000000000}"};
void addSets(ProgramText& p) {
  for (const char* l : setLines)
    p.line(l);
}
std::string setsText() {
  ProgramText p;
  addSets(p);
  return p.text;
}

std::vector<Typing> typings() {
  const Val zero = mkVR(0);
  const Val bound = mkVR(1e20);
  return {
      {"R", "R", "R", Ty{TyR{}}, reals(), literals(), [](const Val&) { return true; }, false},
      {"Z", "Z", "Z", Ty{TyZ{}}, wholes(), literals(),
       [](const Val& v) { return numberWhere(v, whole); }, false},
      {"P", "R", "Pos", Ty{TyR{}}, reals(), literals(),
       [zero](const Val& v) { return valCompare(v, zero) > 0; }, true},
      {"B", "Z", "Below", Ty{TyZ{}}, wholes(), literals(),
       [bound](const Val& v) { return valCompare(v, bound) < 0; }, true},
  };
}

std::optional<Val> checked(const Typing& t, std::optional<Val> r) {
  if (r && !t.belongs(*r))
    return {};
  return r;
}

// A context with the prompt variables a, b and c bound to the given values.
Ctx withArgs(const Ctx& ctx, const Ty& ty, const std::vector<Val>& args) {
  static const char* names[] = {"a", "b", "c"};
  Ctx out = ctx;
  for (std::size_t i = 0; i < args.size(); ++i)
    out = addBinding(out, names[i], args[i], ty);
  return out;
}

// ---- The tests ----

// For each typing and operator: x o y over parameters, x o L and L o x over each literal, and
// id(x) for an operand that is an expression (an application, asked for its number), in every
// pairing; a failure must come from the place the general definitions make it come from.
TEST(FastPaths, ArithmeticInEveryOperandShape) {
  for (const Typing& t : typings()) {
    ProgramText p;
    addSets(p);
    const std::string sig1 = t.param + " -> " + t.result;
    const std::string sig2 = t.param + " X " + t.param + " -> " + t.result;
    p.def("id", t.param + " -> " + t.param, "x", "x");
    for (std::size_t o = 0; o < std::size(arithOps); ++o) {
      const std::string op = std::string(" ") + arithOps[o].text + " ";
      const std::string f = "f" + std::to_string(o);
      p.def(f + "ss", sig2, "x, y", "x" + op + "y");
      p.def(f + "sn", sig2, "x, y", "x" + op + "id(y)");
      p.def(f + "ns", sig2, "x, y", "id(x)" + op + "y");
      p.def(f + "nn", sig2, "x, y", "id(x)" + op + "id(y)");
      for (std::size_t l = 0; l < t.literals.size(); ++l) {
        const std::string& L = t.literals[l].text;
        const std::string k = std::to_string(l);
        p.def(f + "sl" + k, sig1, "x", "x" + op + L);
        p.def(f + "ls" + k, sig1, "x", L + op + "x");
        p.def(f + "nl" + k, sig1, "x", "id(x)" + op + L);
        p.def(f + "ln" + k, sig1, "x", L + op + "id(x)");
      }
    }
    const Ctx program = loadText(p);
    for (std::size_t o = 0; o < std::size(arithOps); ++o) {
      const OpCase& op = arithOps[o];
      const std::string f = "f" + std::to_string(o);
      for (const Val& a : t.values) {
        for (const Val& b : t.values) {
          const Ctx c = withArgs(program, t.promptTy, {a, b});
          const std::optional<Val> r = general(op, a, b);
          for (const char* shape : {"ss", "sn", "ns", "nn"})
            EXPECT_EQ(outcome(c, f + shape + "(a, b)"), t.expect(p, f + shape, r))
                << t.name << " " << f << shape << "(" << exact(a) << ", " << exact(b) << ")";
          // Prompt variables as operands.
          if (t.result == t.param) {
            EXPECT_EQ(outcome(c, std::string("a ") + op.text + " b"), exact(r, atPrompt))
                << t.name << " " << exact(a) << " " << op.text << " " << exact(b);
          }
        }
        const Ctx c = withArgs(program, t.promptTy, {a});
        for (std::size_t l = 0; l < t.literals.size(); ++l) {
          const Val& L = t.literals[l].value;
          const std::string k = std::to_string(l);
          const std::optional<Val> right = general(op, a, L);
          const std::optional<Val> left = general(op, L, a);
          const std::string at =
              std::string(t.name) + " " + f + " " + exact(a) + " and literal " + t.literals[l].text;
          for (const char* shape : {"sl", "nl"})
            EXPECT_EQ(outcome(c, f + shape + k + "(a)"), t.expect(p, f + shape + k, right)) << at;
          for (const char* shape : {"ls", "ln"})
            EXPECT_EQ(outcome(c, f + shape + k + "(a)"), t.expect(p, f + shape + k, left)) << at;
        }
      }
      // Two literals at the prompt.
      for (const Literal& x : t.literals)
        for (const Literal& y : t.literals)
          EXPECT_EQ(outcome(program, x.text + " " + op.text + " " + y.text),
                    exact(general(op, x.value, y.value), atPrompt))
              << x.text << " " << op.text << " " << y.text;
    }
  }
}

// Chains of two operators over three parameters, each inner result an operand of the outer one,
// on either side.
TEST(FastPaths, NestedArithmeticOverThreeParameters) {
  for (const Typing& t : typings()) {
    std::string text = setsText();
    const std::string sig =
        " :: " + t.param + " X " + t.param + " X " + t.param + " -> " + t.result + "\n";
    for (std::size_t i = 0; i < std::size(arithOps); ++i)
      for (std::size_t j = 0; j < std::size(arithOps); ++j) {
        const std::string f = "g" + std::to_string(i) + std::to_string(j);
        const std::string o1 = arithOps[i].text;
        const std::string o2 = arithOps[j].text;
        text += f + "l" + sig + f + "l(x, y, z) = (x " + o1 + " y) " + o2 + " z\n";
        text += f + "r" + sig + f + "r(x, y, z) = x " + o2 + " (y " + o1 + " z)\n";
      }
    const Ctx program = loadText(text);
    std::vector<Val> vs;
    for (std::size_t k = 0; k < t.values.size(); k += 2)
      vs.push_back(t.values[k]);
    vs.push_back(t.values[1]);
    for (std::size_t i = 0; i < std::size(arithOps); ++i)
      for (std::size_t j = 0; j < std::size(arithOps); ++j) {
        const std::string f = "g" + std::to_string(i) + std::to_string(j);
        for (const Val& a : vs)
          for (const Val& b : vs)
            for (const Val& c : vs) {
              const Ctx ctx = withArgs(program, t.promptTy, {a, b, c});
              std::optional<Val> ab = general(arithOps[i], a, b);
              std::optional<Val> bc = general(arithOps[i], b, c);
              const std::string left = exact(checked(t, ab ? general(arithOps[j], *ab, c) : ab));
              const std::string right = exact(checked(t, bc ? general(arithOps[j], a, *bc) : bc));
              const std::string at = std::string(t.name) + " " + f + "(" + exact(a) + ", " +
                                     exact(b) + ", " + exact(c) + ")";
              EXPECT_EQ(exact(evalLine(ctx, f + "l(a, b, c)")), left) << at;
              EXPECT_EQ(exact(evalLine(ctx, f + "r(a, b, c)")), right) << at;
            }
      }
  }
}

// Negation of a parameter, of an application and of an operation, as the built-in computes it.
TEST(FastPaths, Negation) {
  auto neg = [](const std::optional<Val>& v) -> std::optional<Val> {
    if (!v)
      return {};
    BuiltinResult r = builtins::men(*v);
    if (!r.ok())
      return {};
    return r.value();
  };
  for (const Typing& t : typings()) {
    ProgramText p;
    addSets(p);
    const std::string sig1 = t.param + " -> " + t.result;
    const std::string sig2 = t.param + " X " + t.param + " -> " + t.result;
    p.def("id", t.param + " -> " + t.param, "x", "x");
    p.def("ns", sig1, "x", "-x");
    p.def("nn", sig1, "x", "-id(x)");
    p.def("nm", sig2, "x, y", "-(x * y)");
    p.def("ne", sig2, "x, y", "x - -y");
    const Ctx program = loadText(p);
    for (const Val& a : t.values) {
      const Ctx c1 = withArgs(program, t.promptTy, {a});
      EXPECT_EQ(outcome(c1, "ns(a)"), t.expect(p, "ns", neg(a))) << t.name << " " << exact(a);
      EXPECT_EQ(outcome(c1, "nn(a)"), t.expect(p, "nn", neg(a))) << t.name << " " << exact(a);
      if (t.result == t.param) {
        EXPECT_EQ(outcome(c1, "-a"), exact(neg(a), atPrompt)) << exact(a);
      }
      for (const Val& b : t.values) {
        const Ctx c2 = withArgs(program, t.promptTy, {a, b});
        const std::string at = std::string(t.name) + " " + exact(a) + ", " + exact(b);
        EXPECT_EQ(outcome(c2, "nm(a, b)"), t.expect(p, "nm", neg(general(arithOps[2], a, b))))
            << at;
        EXPECT_EQ(outcome(c2, "ne(a, b)"), t.expect(p, "ne", general(arithOps[1], a, *neg(b))))
            << at;
      }
    }
  }
}

// Every relation as a guard, between parameters, literals and applications, over numbers typed
// real, integer or as a comprehension set, and over enumeration elements (the general path of
// values that are not numbers).
TEST(FastPaths, RelationsInEveryOperandShape) {
  std::vector<Val> positives;
  for (const Val& v : reals())
    if (valCompare(v, mkVR(0)) > 0)
      positives.push_back(v);
  // Enumeration elements: values that are not numbers, taking the general path.
  std::vector<Val> days;
  std::vector<Literal> dayLits;
  for (const char* d : {"Mon", "Tue", "Wed"}) {
    days.push_back(mkVEnum(d));
    dayLits.push_back({d, mkVEnum(d)});
  }
  // A whole literal on the left makes the right operand an integer place, and a set's value
  // fails the integer test there: only fractions stand beside the set's values.
  std::vector<Literal> positiveLits;
  for (const Literal& l : literals())
    if (!numberWhere(l.value, whole))
      positiveLits.push_back(l);
  struct RelTyping {
    const char* name;
    std::string param;
    Ty promptTy;
    std::vector<Val> values;
    std::vector<Literal> literals;
  };
  const RelTyping rts[] = {
      {"R", "R", Ty{TyR{}}, reals(), literals()},
      {"Z", "Z", Ty{TyZ{}}, wholes(), literals()},
      {"P", "Pos", Ty{TyR{}}, positives, positiveLits},
      {"D", "Day", Ty{TyAnyEnum{}}, days, dayLits},
  };
  for (const RelTyping& t : rts) {
    std::string text = setsText() + "set Day = {Mon, Tue, Wed}\n";
    const std::string p = "(" + t.param + ")";
    const std::string sig1 = " :: " + p + " -> R\n";
    const std::string sig2 = " :: " + p + " X " + p + " -> R\n";
    text += "id :: " + p + " -> " + p + "\nid(x) = x\n";
    for (std::size_t r = 0; r < std::size(relations); ++r) {
      const std::string rel = std::string(" ") + relations[r].text + " ";
      const std::string f = "r" + std::to_string(r);
      text += f + "ss" + sig2 + f + "ss(x, y) = 1 if x" + rel + "y or 0\n";
      text += f + "sn" + sig2 + f + "sn(x, y) = 1 if x" + rel + "id(y) or 0\n";
      text += f + "ns" + sig2 + f + "ns(x, y) = 1 if id(x)" + rel + "y or 0\n";
      text += f + "nn" + sig2 + f + "nn(x, y) = 1 if id(x)" + rel + "id(y) or 0\n";
      for (std::size_t l = 0; l < t.literals.size(); ++l) {
        const std::string& L = t.literals[l].text;
        const std::string k = std::to_string(l);
        text += f + "sl" + k + sig1 + f + "sl" + k + "(x) = 1 if x" + rel + L + " or 0\n";
        // A guard that opens with a parenthesis is a conjunction: a tuple is never first.
        if (L[0] != '(')
          text += f + "ls" + k + sig1 + f + "ls" + k + "(x) = 1 if " + L + rel + "x or 0\n";
        text += f + "nl" + k + sig1 + f + "nl" + k + "(x) = 1 if id(x)" + rel + L + " or 0\n";
      }
    }
    const Ctx program = loadText(text);
    auto truth = [](bool b) { return exact(mkVR(b ? 1 : 0)); };
    for (std::size_t r = 0; r < std::size(relations); ++r) {
      const RelCase& rel = relations[r];
      const std::string f = "r" + std::to_string(r);
      for (const Val& a : t.values) {
        for (const Val& b : t.values) {
          const Ctx c = withArgs(program, t.promptTy, {a, b});
          const std::string want = truth(rel.holds(a, b));
          for (const char* shape : {"ss", "sn", "ns", "nn"})
            EXPECT_EQ(exact(evalLine(c, f + shape + "(a, b)")), want)
                << t.name << " " << exact(a) << " " << rel.text << " " << exact(b) << " " << shape;
        }
        const Ctx c = withArgs(program, t.promptTy, {a});
        for (std::size_t l = 0; l < t.literals.size(); ++l) {
          const Val& L = t.literals[l].value;
          const std::string k = std::to_string(l);
          const std::string at =
              std::string(t.name) + " " + exact(a) + " " + rel.text + " " + t.literals[l].text;
          EXPECT_EQ(exact(evalLine(c, f + "sl" + k + "(a)")), truth(rel.holds(a, L))) << at;
          EXPECT_EQ(exact(evalLine(c, f + "nl" + k + "(a)")), truth(rel.holds(a, L))) << at;
          if (t.literals[l].text[0] != '(') {
            EXPECT_EQ(exact(evalLine(c, f + "ls" + k + "(a)")), truth(rel.holds(L, a))) << at;
          }
        }
      }
    }
  }
}

// The integer test wherever a node is typed Z: a parameter read where an integer is wanted, a
// body's value, an application's value and a result handed on, against the value being whole;
// the innermost node whose value is not whole reports it.
TEST(FastPaths, TheIntegerTest) {
  ProgramText p;
  p.line("set Pos = {v in R | v > 0}");
  p.def("z", "Z -> Z", "n", "n");
  p.def("viaZ", "R -> Z", "x", "z(x)");
  p.def("half", "R -> Z", "x", "x / 2");
  p.def("two", "Z X R -> Z", "n, x", "n * x");
  p.def("passOn", "Z -> Z", "n", "z(n)");
  p.def("passOn2", "Z X Z -> Z", "m, n", "z(m) + z(n)");
  p.def("three", "R X Z X Pos -> Z", "x, n, q", "z(x) + n + q");
  p.def("inner", "R -> R", "x", "z(x * 10) / 10");
  const Ctx program = loadText(p);
  // The place of the text at offset in name's body.
  auto in = [&](const std::string& name, std::size_t offset) {
    std::string at = p.atBody(name);
    const std::size_t column = at.rfind(' ') + 1;
    return failed + " " + at.substr(0, column) +
           std::to_string(std::stoul(at.substr(column)) + offset) + "}";
  };
  const std::string inZ = in("z", 0);
  for (const Val& a : reals()) {
    const double x = std::get<VR>(a.v).number;
    const Ctx c = withArgs(program, Ty{TyR{}}, {a});
    const std::string at = exact(a);
    // A real argument where an integer is wanted is not tested there: z's body, typed Z, is.
    EXPECT_EQ(outcome(c, "viaZ(a)"), whole(x) ? exact(a) : inZ) << at;
    EXPECT_EQ(outcome(c, "z(a)"), whole(x) ? exact(a) : inZ) << at;
    // The parameter, typed Z, is tested where it is handed on.
    EXPECT_EQ(outcome(c, "passOn(a)"), whole(x) ? exact(a) : in("passOn", 2)) << at;
    const std::optional<Val> halved = general(arithOps[3], a, mkVR(2));
    EXPECT_EQ(outcome(c, "half(a)"), numberWhere(*halved, whole) ? exact(halved) : atFailure())
        << at;
    const std::optional<Val> tenfold = general(arithOps[2], a, mkVR(10));
    EXPECT_EQ(outcome(c, "inner(a)"),
              numberWhere(*tenfold, whole) ? exact(general(arithOps[3], *tenfold, mkVR(10))) : inZ)
        << at;
    for (const Val& b : reals()) {
      const double y = std::get<VR>(b.v).number;
      const Ctx c2 = withArgs(program, Ty{TyR{}}, {a, b});
      const std::optional<Val> product = general(arithOps[2], a, b);
      EXPECT_EQ(outcome(c2, "two(a, b)"),
                numberWhere(*product, whole) ? exact(product) : atFailure())
          << at << " * " << exact(b);
      const std::optional<Val> sum = general(arithOps[0], a, b);
      EXPECT_EQ(outcome(c2, "passOn2(a, b)"), !whole(x)   ? in("passOn2", 2)
                                              : !whole(y) ? in("passOn2", 9)
                                                          : exact(sum))
          << at << " + " << exact(b);
    }
  }
  const Ctx c = withArgs(program, Ty{TyR{}}, {mkVR(2.5)});
  EXPECT_EQ(outcome(c, "three(1, a, 1)"), atFailure()); // 4.5, not whole
  EXPECT_EQ(outcome(c, "three(a, 1, 1)"), inZ);
  EXPECT_EQ(outcome(c, "three(1, 2, a)"), atFailure());
  EXPECT_EQ(outcome(c, "three(1, 2, 3)"), exact(mkVR(6)));
  // 0 is not in Pos: the argument's component, typed Pos, is checked.
  EXPECT_EQ(outcome(c, "three(1, 2, 0)"), failed + " Error: {Interpreter column: 13}");
}

// Functions of two and three parameters: integer and set-typed parameters and results, the
// parameters handed on as they lie, as numbers and as values, and tuples spread over the
// parameters of a function they are handed to.
TEST(FastPaths, FunctionsOfSeveralParameters) {
  const Ctx program = loadText("set Pos = {v in R | v > 0}\n"
                               "set Small = {s in Pos | s < 10}\n"
                               "add :: R X R -> R\n"
                               "add(x, y) = x + y\n"
                               "addZ :: Z X Z -> Z\n"
                               "addZ(m, n) = m + n\n"
                               "mix :: Z X Pos X R -> Small\n"
                               "mix(n, p, x) = n * p - x\n"
                               "spread :: R X R -> R\n"
                               "spread(t) = add(t)\n"
                               "swap :: R X R -> R X R\n"
                               "swap(x, y) = (y, x)\n"
                               "sub :: R X R -> R\n"
                               "sub(x, y) = x - y\n"
                               "viaSwap :: R X R -> R\n"
                               "viaSwap(x, y) = sub(swap(x, y))\n"
                               "onward :: R X R X R -> R\n"
                               "onward(x, y, z) = add(y, z) * x + add(x + 1, 2) - sub(z, y)\n"
                               "small :: Pos X Pos -> Small\n"
                               "small(p, q) = p * q\n"
                               "rec :: Z X R -> R\n"
                               "rec(n, acc) = acc if n == 0 or rec(n - 1, acc + 0.016)\n");
  // The general operators, on numbers.
  auto op = [](int o, double x, double y) {
    return std::get<VR>(general(arithOps[o], mkVR(x), mkVR(y))->v).number;
  };
  enum { add, sub, mul };
  double acc = 0.29;
  for (int i = 0; i < 100; ++i)
    acc = op(add, acc, 0.016);
  const double mixed = op(sub, op(mul, 2, 0.5), 0.29);
  const double onward =
      op(sub, op(add, op(mul, op(add, 0.016, 0.29), 2), op(add, 3, 2)), op(sub, 0.29, 0.016));
  const struct {
    const char* line;
    std::optional<double> want;
  } cases[] = {
      {"add(0.016, 0)", op(add, 0.016, 0)},
      {"add(0.29, 0.016)", op(add, 0.29, 0.016)},
      // 2^53 + 1 as read, and 2^53 + 1 rounded
      {"addZ(9007199254740993, 1)", op(add, 9007199254740993.0, 1)},
      {"addZ(3, -7)", -4},
      {"spread(0.016, 0.29)", op(add, 0.016, 0.29)},
      {"viaSwap(1, 0.29)", op(sub, 0.29, 1)},
      {"onward(2, 0.016, 0.29)", onward},
      {"mix(2, 0.5, 0.29)", mixed},
      {"mix(3, 5, 0.29)", std::nullopt}, // 14.71 is not below 10
      {"mix(2, 0, 1)", std::nullopt},    // 0 is not in Pos
      {"small(2, 4.99)", op(mul, 2, 4.99)},
      {"small(2, 5)", std::nullopt},
      {"rec(100, 0.29)", acc},
  };
  for (const auto& c : cases)
    EXPECT_EQ(exact(evalLine(program, c.line)), c.want ? exact(mkVR(*c.want)) : failed) << c.line;
  // A tuple bound at the prompt, spread over the parameters.
  const Ty pair{TyProd{makeRc<std::vector<Ty>>(std::vector<Ty>{Ty{TyR{}}, Ty{TyR{}}})}};
  const Ctx withPair = withArgs(program, pair, {mkVProd({mkVR(0.29), mkVR(0.016)})});
  EXPECT_EQ(exact(evalLine(withPair, "add(a)")), exact(mkVR(op(add, 0.29, 0.016))));
  EXPECT_EQ(exact(evalLine(withPair, "sub(swap(a))")), exact(mkVR(op(sub, 0.016, 0.29))));
}

// Each set's check is its own: sets of one condition text but another bound or base, a set drawn
// from another, and a set of the same name in a program loaded after it.
TEST(FastPaths, EachSetChecksItsOwnConditions) {
  const Ctx first = loadText("set A = {v in R | v > 0}\n"
                             "set B = {v in R | v > 1}\n"
                             "set C = {v in Z | v > 1}\n"
                             "set D = {v in B | v < 3}\n"
                             "a :: R -> A\n"
                             "a(x) = x + 0\n"
                             "b :: R -> B\n"
                             "b(x) = x + 0\n"
                             "c :: R X R -> C\n"
                             "c(x, y) = x * y\n"
                             "d :: R X R X R -> D\n"
                             "d(x, y, z) = x + y - z\n");
  const Ctx second = loadText("set A = {v in R | v > 5}\n"
                              "a :: R -> A\n"
                              "a(x) = x + 0\n");
  const struct {
    const Ctx& program;
    const char* line;
    bool passes;
  } cases[] = {
      {first, "a(0.5)", true},      {first, "b(0.5)", false},     {first, "b(1.01)", true},
      {first, "c(0.5, 3)", true},   {first, "c(0.5, 2)", false},  {first, "d(1, 1, 0)", true},
      {first, "d(1, 1, 1)", false}, {first, "d(2, 2, 0)", false}, {second, "a(3)", false},
      {second, "a(6)", true},       {first, "a(3)", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(evalLine(c.program, c.line).has_value(), c.passes) << c.line;
}

} // namespace
} // namespace velmora
