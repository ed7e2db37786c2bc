// A compact text of parsed trees with every position, so that table tests can state a whole tree
// with its positions on one line:
//   literal 1@1:5, variable x@1:2, (l + r)@1:1, (- e)@1:1, f(arg)@1:1, <a, b>@1:3,
//   [l == r]@1:1, isEmpty(e), &(c1, c2), Si(e; c; rest)@1:1, Else(e)@1:1,
//   sets Z R Fig Fig3D Color Any, Name@1:3, (A X B), A*;
// whole programs and interpreter commands too, one definition or command a line.
#pragma once

#include <cstdio>
#include <string>
#include <variant>

#include "Velmora/Parser.h"
#include "Velmora/Parser/Grammar.h"
#include "Velmora/Parser/Lexer.h"

namespace velmora::testing {

// Only line and column are printed; the source name is left out, so a dump does not depend on
// where the text came from.
inline std::string at(const SourcePos& p) {
  return "@" + std::to_string(p.line) + ":" + std::to_string(p.column);
}
inline std::string at(const Ann& a) {
  return at(a.pos);
}

// The overloads call themselves and one another from inside local visitors. Declaring them first
// keeps the definitions free to stand in any order.
std::string dump(const Conj& c);
std::string dump(const Val& v);
std::string dump(const Exp& e);
std::string dump(const Cond& c);
std::string dump(const ExpG& g);

// The visitor has no catch-all overload, so a new alternative of the variant stops the build until
// it gets a text. Among the sets only a named one prints a position.
inline std::string dump(const Conj& c) {
  struct V {
    std::string operator()(const conj::Z&) { return "Z"; }
    std::string operator()(const conj::R&) { return "R"; }
    std::string operator()(const conj::Fig&) { return "Fig"; }
    std::string operator()(const conj::Fig3D&) { return "Fig3D"; }
    std::string operator()(const conj::Color&) { return "Color"; }
    std::string operator()(const conj::Any&) { return "Any"; }
    std::string operator()(const conj::CNom& n) { return n.name + at(n.pos); }
    std::string operator()(const conj::Sec& s) { return dump(*s.element) + "*"; }
    std::string operator()(const conj::Prod& p) {
      // The parentheses keep the grouping visible: ((A X B) X C) is a pair whose first factor is a
      // pair, (A X B X C) has four factors' worth of names in one flat product only when parsed
      // so.
      std::string out = "(";
      for (std::size_t i = 0; i < p.factors->size(); ++i)
        out += (i ? " X " : "") + dump((*p.factors)[i]);
      return out + ")";
    }
  };
  return std::visit(V{}, c.v);
}

// Seventeen significant digits identify a double exactly, at the price of texts like
// 0.10000000000000001 for 0.1; whole numbers such as 42 stay short. The longest result has 24
// characters, well within the buffer.
inline std::string num(double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

inline std::string dump(const Val& v) {
  struct V {
    std::string operator()(const VR& r) { return num(r.number); }
    // The leading quote mark sets an element's name apart from a variable of the same name.
    std::string operator()(const VEnum& e) { return "'" + *e.name; }
    // Figures print as a bare word without their contents, so two different figures have the same
    // dump.
    std::string operator()(const VFig&) { return "fig"; }
    std::string operator()(const VFig3D&) { return "fig3D"; }
    std::string operator()(const VColor& c) {
      if (auto* n = std::get_if<Color::Named>(&c.colour().v))
        return "colour:" + std::string(colorNameText(n->name));
      const Color::RGB& rgb = std::get<Color::RGB>(c.colour().v);
      return "colour:rgb(" + num(rgb.r) + "," + num(rgb.g) + "," + num(rgb.b) + ")";
    }
    // The elements, when there are any, after the sequence's set.
    std::string operator()(const VSec& s) {
      // The separator starts as "|" and turns into "," after the first element: 1 and 2 over R
      // give "[R|1,2]", and an empty sequence gives "[R]".
      std::string out = "[" + dump(*s.set);
      const char* sep = "|";
      for (const SeqCell* c = s.elements.get(); c; c = c->tail.get(), sep = ",")
        out += sep + dump(c->head);
      return out + "]";
    }
    std::string operator()(const VProd& p) {
      // The word "tuple" distinguishes a finished tuple value from a tuple expression, which
      // prints as "<a, b>".
      std::string out = "tuple<";
      for (std::size_t i = 0; i < p.components.size(); ++i)
        out += (i ? "," : "") + dump(p.components[i]);
      return out + ">";
    }
  };
  return std::visit(V{}, v.v);
}

// Each node appends its own position after its children's, and operators are always parenthesised,
// so precedence and associativity can be read off the dump. The pointer is dereferenced unchecked
// and must not be null.
inline std::string dump(const Exp& e) {
  struct V {
    std::string operator()(const Lit& l) { return dump(l.value) + at(l.ann); }
    std::string operator()(const Var& x) { return x.name + at(x.ann); }
    std::string operator()(const OpInf& o) {
      return "(" + dump(o.left) + " " + o.op + " " + dump(o.right) + ")" + at(o.ann);
    }
    std::string operator()(const OpPre& o) {
      return "(" + o.op + " " + dump(o.operand) + ")" + at(o.ann);
    }
    std::string operator()(const Ap& a) { return a.fn + "(" + dump(a.arg) + ")" + at(a.ann); }
    std::string operator()(const EProd& p) {
      std::string out = "<";
      for (std::size_t i = 0; i < p.components.size(); ++i)
        out += (i ? ", " : "") + dump(p.components[i]);
      return out + ">" + at(p.ann);
    }
  };
  return std::visit(V{}, e->v);
}

// Relations carry a position; predicates and conjunctions print none of their own, only those of
// the expressions inside them.
inline std::string dump(const Cond& c) {
  struct V {
    std::string operator()(const Rel& r) {
      return "[" + dump(r.left) + " " + r.rel + " " + dump(r.right) + "]" + at(r.ann);
    }
    std::string operator()(const Pred& p) { return p.name + "(" + dump(p.arg) + ")"; }
    std::string operator()(const And& a) {
      std::string out = "&(";
      for (std::size_t i = 0; i < a.members.size(); ++i)
        out += (i ? ", " : "") + dump(a.members[i]);
      return out + ")";
    }
  };
  return std::visit(V{}, c->v);
}

// A chain of alternatives nests to the right through rest: leaving positions aside, "0 if x == 1
// or 1" becomes Si(0; [x == 1]; Else(1)). The dump recurses once per alternative.
inline std::string dump(const ExpG& g) {
  struct V {
    std::string operator()(const ExpSi& s) {
      return "Si(" + dump(s.value) + "; " + dump(s.guard) + "; " + dump(s.rest) + ")" + at(s.ann);
    }
    std::string operator()(const Else& e) { return "Else(" + dump(e.value) + ")" + at(e.ann); }
  };
  return std::visit(V{}, g->v);
}

// The elements of an enumeration are plain names here, without the quote mark that enumeration
// values get and without positions.
inline std::string dump(const TConj& t) {
  if (auto* e = std::get_if<Enum>(&t.v)) {
    std::string out = "{";
    for (std::size_t i = 0; i < e->elements.size(); ++i)
      out += (i ? ", " : "") + e->elements[i];
    return out + "}";
  }
  const Comp& c = std::get<Comp>(t.v);
  return "{" + c.var + " in " + dump(c.base) + " | " + dump(c.cond) + "}";
}

inline std::string dump(const CDef& d) {
  return "set " + d.name + at(d.ann) + " = " + dump(d.body);
}

// Signature and equation are joined on one line, with a semicolon between them. The parameters are
// bare names, so the only positions are those of the function, of named sets and of the body.
inline std::string dump(const FDef& f) {
  std::string out =
      f.name + at(f.ann) + " :: " + dump(f.sig.domain) + " -> " + dump(f.sig.codomain) + "; (";
  for (std::size_t i = 0; i < f.ecu.params.size(); ++i)
    out += (i ? ", " : "") + f.ecu.params[i];
  return out + ") = " + dump(f.ecu.body);
}

// Definitions are grouped by kind, so the dump does not show how sets and functions were
// interleaved in the text. Each entry ends with a line feed, and a file without entries gives an
// empty string.
inline std::string dump(const ProgramFile& p) {
  std::string out;
  for (const std::string& i : p.includes)
    out += "include " + i + "\n";
  for (const CDef& d : p.sets)
    out += dump(d) + "\n";
  for (const FDef& f : p.funs)
    out += dump(f) + "\n";
  return out;
}

// Commands have no position themselves; only the expressions of eval and of an assignment print
// theirs.
inline std::string dump(const Interp& i) {
  struct V {
    std::string operator()(const interp::None&) { return "none"; }
    std::string operator()(const interp::Load& l) { return "load " + l.program; }
    std::string operator()(const interp::Reload&) { return "reload"; }
    std::string operator()(const interp::Eval& e) { return "eval " + dump(e.exp); }
    std::string operator()(const interp::Assign& a) { return a.var + " = " + dump(a.exp); }
    std::string operator()(const interp::Exit&) { return "exit"; }
    std::string operator()(const interp::InfoFun& f) { return "?fun " + f.name; }
    std::string operator()(const interp::InfoVar& v) { return "?var " + v.name; }
    std::string operator()(const interp::InfoConj& c) { return "?set " + c.name; }
    std::string operator()(const interp::InfoFuns&) { return "?funs"; }
    std::string operator()(const interp::InfoVars&) { return "?vars"; }
    std::string operator()(const interp::InfoConjs&) { return "?sets"; }
    std::string operator()(const interp::InfoGraph& g) { return "?plot " + g.name; }
    std::string operator()(const interp::Help&) { return "help"; }
  };
  return std::visit(V{}, i.v);
}

// A rule over the whole of a one-line text; the tree's dump, or the error's standard text
// prefixed with "error ".
template <class T, class Rule> std::string parseWith(std::string_view text, Rule&& rule) {
  std::u32string cps = parser::decodeUtf8Lenient(text);
  // T cannot be deduced and has to be named by the caller: it is the rule's value type and also
  // selects the dump overload used for the result.
  ParseResult<T> r = parser::runRule<T>(nullptr, cps, rule);
  if (auto* e = std::get_if<ParseError>(&r))
    return "error " + showParseError(*e);
  return dump(std::get<T>(r));
}

} // namespace velmora::testing
