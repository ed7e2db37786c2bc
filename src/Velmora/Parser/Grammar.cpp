#include "Velmora/Parser/Grammar.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Velmora/Parser/CharClass.h"
#include "Velmora/Parser/Lexer.h"

namespace velmora::parser {

namespace {

// The mapped value is built in the reply, not assigned over a default one.
template <class B, class A, class F> Reply<B> mapReply(Reply<A>&& r, F&& f) {
  if (r.ok)
    return Reply<B>{true, r.consumed, f(std::move(r.value)), r.st, std::move(r.err)};
  return Reply<B>{false, r.consumed, B{}, r.st, std::move(r.err)};
}

// "p <|> return x" after a failed p that consumed nothing: the failure's items stay as trailing.
template <class T> Reply<NoValue> emptyOk(State s, Reply<T>&& failed) {
  return okReply(NoValue{}, false, s, std::move(failed.err));
}

// One nesting level of the recursive rules; beyond maxParseNesting the parse stops with an error
// that no alternative can take back.
struct Nest {
  ParseRun& c;
  explicit Nest(ParseRun& ctx) : c(ctx) { ++c.depth; }
  ~Nest() { --c.depth; }
  Nest(const Nest&) = delete;
  Nest& operator=(const Nest&) = delete;
  bool tooDeep() const { return c.depth > c.nestingLimit; }
};

template <class T> Reply<T> nestedTooDeeply(ParseRun& c, State s) {
  if (!c.tooDeep) {
    c.tooDeep = true;
    c.tooDeepAt = posOf(s);
  }
  return failReply<T>(true, nestingError(posOf(s)));
}

// Node construction is kept out of line: its temporaries would otherwise take room in the frames
// of the recursive rules, once per nesting level. The rules pass positions (the state where a
// term or an expression begins); a node makes its annotation from one only when it is built.
// A node's alternative is built in its box (ExpNode is an aggregate), not moved into it.
template <class N> [[gnu::noinline]] Exp mkExp(N&& n) {
  return makeRc<ExpNode>(std::forward<N>(n));
}
[[gnu::noinline]] Exp mkOpInf(Exp l, const std::string& op, Exp r, const ParseRun& c, State at) {
  return makeRc<ExpNode>(OpInf{std::move(l), op, std::move(r), c.mkAnn(at)});
}
[[gnu::noinline]] Exp mkOpPre(Exp e, const ParseRun& c, State at) {
  static const std::string negate(operatorRow(Operation::Negate).text);
  return makeRc<ExpNode>(OpPre{negate, std::move(e), c.mkAnn(at)});
}
[[gnu::noinline]] Exp mkVar(std::u32string_view name, const ParseRun& c, State at) {
  return makeRc<ExpNode>(Var{encodeUtf8(name), c.mkAnn(at)});
}
template <class N> Cond mkCond(N&& n) {
  return makeRc<CondNode>(std::forward<N>(n));
}
template <class N> ExpG mkExpG(N&& n) {
  return makeRc<ExpGNode>(std::forward<N>(n));
}

// "(" inner ")"
template <class T, class Inner> Reply<T> parens(ParseRun& c, State s, Inner&& inner) {
  const Vocab& v = c.voc();
  Steps q(c, s);
  auto open = symbol(c, s, v.lparen);
  if (!q.step(open))
    return q.fail<T>();
  Reply<T> x = inner(c, q.st);
  if (!q.step(x))
    return q.fail<T>();
  auto close = symbol(c, q.st, v.rparen);
  if (!q.step(close))
    return q.fail<T>();
  return q.ok(std::move(x.value));
}

auto commaSym = [](ParseRun& c, State s) { return symbol(c, s, c.voc().comma); };

// "(" zero or more elements separated by "," ")", in one frame, each element read going to
// sink. Every element's trailing items join the failed "," after it.
template <class T, class Sink>
Reply<NoValue> parenElements(ParseRun& c, State s, Reply<T> (*elem)(ParseRun&, State),
                             Sink&& sink) {
  const Vocab& v = c.voc();
  Steps q(c, s);
  Reply<NoValue> open = symbol(c, s, v.lparen);
  if (!q.step(open))
    return q.template fail<NoValue>();
  Reply<T> e = elem(c, q.st);
  if (e.ok || e.consumed) {
    if (!q.step(e))
      return q.template fail<NoValue>();
    sink(std::move(e.value));
    for (;;) {
      Reply<NoValue> comma = symbol(c, q.st, v.comma);
      if (!comma.ok) {
        Reply<NoValue> none = emptyOk(q.st, std::move(comma));
        q.step(none);
        break;
      }
      q.step(comma);
      Reply<T> next = elem(c, q.st);
      if (!q.step(next))
        return q.template fail<NoValue>();
      sink(std::move(next.value));
    }
  } else {
    Reply<NoValue> none = emptyOk(q.st, std::move(e));
    q.step(none);
  }
  Reply<NoValue> close = symbol(c, q.st, v.rparen);
  if (!q.step(close))
    return q.template fail<NoValue>();
  return q.ok(NoValue{});
}

template <class T>
Reply<std::vector<T>> parenList(ParseRun& c, State s, Reply<T> (*elem)(ParseRun&, State)) {
  std::vector<T> out;
  Reply<NoValue> r = parenElements(c, s, elem, [&](T&& x) { out.push_back(std::move(x)); });
  return Reply<std::vector<T>>{r.ok, r.consumed, std::move(out), r.st, std::move(r.err)};
}

// A parenthesised list of expressions as one: no expression is EProd of none, one is itself,
// more are EProd of all. A list of one, an application's usual argument, gets no vector.
Reply<Exp> expTuple(ParseRun& c, State s, State at) {
  Exp one;
  std::vector<Exp> all;
  std::size_t n = 0;
  Reply<NoValue> r = parenElements(c, s, pExp, [&](Exp&& e) {
    if (n == 1)
      all.push_back(std::move(one));
    if (n == 0)
      one = std::move(e);
    else
      all.push_back(std::move(e));
    ++n;
  });
  if (!r.ok)
    return Reply<Exp>{false, r.consumed, Exp{}, r.st, std::move(r.err)};
  Exp tuple = n == 1 ? std::move(one) : mkExp(EProd{std::move(all), c.mkAnn(at)});
  return Reply<Exp>{true, r.consumed, std::move(tuple), r.st, std::move(r.err)};
}

// ---- Set expressions ----

inline Conj builtinConj(BuiltinSet s) {
  switch (s) {
  case BuiltinSet::Z:
    return Conj{conj::Z{}};
  case BuiltinSet::R:
    return Conj{conj::R{}};
  case BuiltinSet::Fig:
    return Conj{conj::Fig{}};
  case BuiltinSet::Fig3D:
    return Conj{conj::Fig3D{}};
  case BuiltinSet::Color:
    return Conj{conj::Color{}};
  }
  brainExploded("P3."); // every built-in set has its case
}

// The alternatives of a primary set expression that do not nest.
[[gnu::noinline]] Reply<Conj> namedSet(ParseRun& c, State s) {
  const Vocab& v = c.voc();
  if (!c.track) {
    // A keyword matches exactly when the whole run of name characters is that word, which is
    // the run the set name reads.
    Reply<std::u32string_view> n = upperNameText(c, s);
    return mapReply<Conj>(std::move(n), [&](std::u32string_view name) {
      for (std::size_t i = 0; i < builtinSetCount; ++i)
        if (name == v.sets[i].text)
          return builtinConj(builtinSets[i].set);
      return Conj{conj::CNom{encodeUtf8(name), c.sourcePos(s)}};
    });
  }
  Choice<Conj> ch(c);
  for (std::size_t i = 0; i < builtinSetCount; ++i) {
    Reply<Conj> r = mapReply<Conj>(keyword(c, s, v.sets[i]),
                                   [&](NoValue) { return builtinConj(builtinSets[i].set); });
    if (ch.decides(r))
      return r;
  }
  Reply<Conj> r = mapReply<Conj>(upperName(c, s), [&](std::string n) {
    return Conj{conj::CNom{std::move(n), c.sourcePos(s)}};
  });
  if (ch.decides(r))
    return r;
  return ch.fail();
}

Reply<Conj> pPConj(ParseRun& c, State s) {
  // At an uppercase letter a set name always consumes: the first alternative decides.
  if (s.p != c.end && isUpperLetter(*s.p))
    return namedSet(c, s);
  Choice<Conj> ch(c);
  Reply<Conj> r = namedSet(c, s);
  if (ch.decides(r))
    return r;
  r = parens<Conj>(c, s, pConj);
  if (ch.decides(r))
    return r;
  return ch.fail();
}

// A primary set expression and at most one "*".
Reply<Conj> pSConj(ParseRun& c, State s) {
  Reply<Conj> x = pPConj(c, s);
  // Without items a primary that fails, or that no "*" follows, leaves nothing more: its reply is
  // the expression's.
  if (!c.track && (!x.ok || !operatorMatches(c, x.st, c.voc().star)))
    return x;
  Steps q(c, s);
  if (!q.step(x))
    return q.fail<Conj>();
  Reply<NoValue> star = reservedOp(c, q.st, c.voc().star);
  if (!star.ok) {
    Reply<NoValue> none = emptyOk(q.st, std::move(star));
    q.step(none);
    return q.ok(std::move(x.value));
  }
  q.step(star);
  return q.ok(Conj{conj::Sec{makeRc<Conj>(std::move(x.value))}});
}

// ---- Expressions ----

Reply<Exp> pTerm(ParseRun& c, State s, State t);

Reply<Exp> pTermPos(ParseRun& c, State s) {
  return pTerm(c, s, s);
}

// Not on the path of nested terms: kept out of line so its frame is not part of theirs.
[[gnu::noinline]] Reply<Val> pVal(ParseRun& c, State s) {
  const Vocab& v = c.voc();
  auto word = [](const Word& w, const Val& (*value)()) {
    return [&w, value](ParseRun& c2, State s2) {
      return mapReply<Val>(keyword(c2, s2, w), [&](NoValue) { return value(); });
    };
  };
  return choice<Val>(
      c, s,
      [](ParseRun& c2, State s2) {
        return mapReply<Val>(number(c2, s2), [](double d) { return mkVR(d); });
      },
      word(v.red, rojo), word(v.green, verde), word(v.blue, azul), word(v.black, negro),
      word(v.white, blanco), word(v.gray, gris), word(v.yellow, amarillo),
      word(v.emptyFig, figVacia), word(v.emptyFig3D, figVacia3D),
      [](ParseRun& c2, State s2) {
        return mapReply<Val>(upperName(c2, s2),
                             [](std::string n) { return mkVEnum(std::move(n)); });
      },
      [](ParseRun& c2, State s2) -> Reply<Val> {
        const Vocab& v2 = c2.voc();
        Steps q(c2, s2);
        auto open = symbol(c2, s2, v2.lbracket);
        if (!q.step(open))
          return q.fail<Val>();
        Conj set{conj::Any{}};
        Reply<Conj> inner = pConj(c2, q.st);
        if (inner.ok || inner.consumed) {
          if (!q.step(inner))
            return q.fail<Val>();
          set = std::move(inner.value);
        } else {
          Reply<NoValue> none = emptyOk(q.st, std::move(inner));
          q.step(none);
        }
        auto close = symbol(c2, q.st, v2.rbracket);
        if (!q.step(close))
          return q.fail<Val>();
        return q.ok(mkVSec({}, std::move(set)));
      });
}

[[gnu::noinline]] Reply<Exp> literalTerm(ParseRun& c, State s, State t) {
  // A number at a digit always consumes, so as the first alternative of pVal it decides the
  // choice: the commonest literal goes into its node without a reply of its value between.
  if (s.p != c.end && isDigit(*s.p))
    return mapReply<Exp>(number(c, s), [&](double d) { return mkExp(Lit{mkVR(d), c.mkAnn(t)}); });
  return mapReply<Exp>(pVal(c, s), [&](Val&& v) { return mkExp(Lit{std::move(v), c.mkAnn(t)}); });
}

[[gnu::noinline]] Reply<Exp> tupleTerm(ParseRun& c, State s, State t) {
  return expTuple(c, s, t);
}

// A name, and the argument list that makes it an application.
[[gnu::noinline]] Reply<Exp> nameTerm(ParseRun& c, State s, State t) {
  Steps q(c, s);
  Reply<std::u32string_view> f = identifierText(c, s);
  if (!q.step(f))
    return q.fail<Exp>();
  // Without items a list that does not open leaves nothing: the name alone is the term.
  if (!c.track && (q.st.p == c.end || *q.st.p != U'('))
    return q.ok(mkVar(f.value, c, t));
  Reply<Exp> args = expTuple(c, q.st, t);
  if (!args.ok && !args.consumed) {
    Reply<NoValue> none = emptyOk(q.st, std::move(args));
    q.step(none);
    return q.ok(mkVar(f.value, c, t));
  }
  if (!q.step(args))
    return q.fail<Exp>();
  return q.ok(mkExp(Ap{encodeUtf8(f.value), std::move(args.value), c.mkAnn(t)}));
}

Reply<Exp> pTerm(ParseRun& c, State s, State t) {
  // Where a later alternative surely consumes, the failures of the earlier ones would be
  // dropped: a "(" always begins a tuple, and a name that consumes wins over literal values
  // none of which begins with its letter.
  if (s.p != c.end && !c.voc().beginsValueWord(*s.p)) {
    // A digit always begins a number, which consumes: the first alternative decides.
    if (isDigit(*s.p))
      return literalTerm(c, s, t);
    if (*s.p == U'(')
      return tupleTerm(c, s, t);
    if (isLetter(*s.p) && !isUpperLetter(*s.p)) {
      Reply<Exp> r = nameTerm(c, s, t);
      if (r.consumed)
        return r;
    }
  }
  Choice<Exp> ch(c);
  Reply<Exp> r = literalTerm(c, s, t);
  if (ch.decides(r))
    return r;
  r = tupleTerm(c, s, t);
  if (ch.decides(r))
    return r;
  r = nameTerm(c, s, t);
  if (ch.decides(r))
    return r;
  return ch.fail();
}

// The prefix level of the operator table: at most one prefix minus, then a term. A minus that does
// not match leaves no expected text (a hidden label), at the start of an expression as after an
// infix operator.
Reply<Exp> operand(ParseRun& c, State s, State a) {
  constexpr char32_t minusChar = operatorRow(Operation::Negate).text.front();
  if (!c.track && (s.p == c.end || *s.p != minusChar))
    return pTermPos(c, s);
  Steps q(c, s);
  Reply<NoValue> minus = reservedOp(c, s, c.voc().op(Operation::Negate));
  bool negate = minus.ok;
  if (negate) {
    q.step(minus);
  } else {
    if (c.track)
      setExpect(minus.err, {});
    Reply<NoValue> none = emptyOk(s, std::move(minus));
    q.step(none);
  }
  Reply<Exp> t = pTermPos(c, q.st);
  if (!q.step(t))
    return q.fail<Exp>();
  if (!negate)
    return q.ok(std::move(t.value));
  return q.ok(mkOpPre(std::move(t.value), c, a));
}

// The infix levels of the operator table, tightest first.
constexpr int kLevels = operatorLevels;
constexpr auto kRightAssoc = [] {
  std::array<bool, kLevels> right{};
  for (const OperatorRow& r : operatorRows)
    if (r.fixity == Fixity::Infix)
      right[r.level] = r.rightAssoc;
  return right;
}();

// The rows of each level, in the table's order.
struct LevelOps {
  std::size_t rows[operatorCount];
  int count;
};
constexpr auto kLevelOps = [] {
  std::array<LevelOps, kLevels> levels{};
  for (std::size_t i = 0; i < operatorCount; ++i)
    if (operatorRows[i].fixity == Fixity::Infix) {
      LevelOps& l = levels[operatorRows[i].level];
      l.rows[l.count++] = i;
    }
  return levels;
}();

// The infix row that a character begins, or -1.
inline int infixRowAt(char32_t ch) {
  return ch < 0x80 ? infixRowByChar[ch] : -1;
}

// The first characters of the operators of the table's infix levels.
constexpr AsciiSet kInfixStarts = [] {
  AsciiSet set{};
  for (const OperatorRow& r : operatorRows)
    if (r.fixity == Fixity::Infix)
      addTo(set, r.text.substr(0, 1));
  return set;
}();
inline bool beginsOperator(char32_t ch) {
  return inAsciiSet<kInfixStarts>(ch);
}

// After an operand, the levels try their operators in order, tightest first, until one matches.
// A level whose operator was not the first of its chain names its operators when none matches;
// otherwise its attempts read as "operator". Returns the level that matched, or kLevels with the
// merged failures of all levels in noMatch.
[[gnu::noinline]] int nextOperator(ParseRun& c, State s, const bool (&first)[kLevels],
                                   Reply<NoValue>& matched, const Word*& op, Err& noMatch) {
  // The failed attempts before a match are dropped once the match consumes, so they are only
  // built when no operator matches. Every operator is one character, none of them an operator
  // letter's prefix of another, so the character decides which could match.
  const Vocab& v = c.voc();
  const int row = s.p == c.end ? -1 : infixRowAt(*s.p);
  if (row >= 0 && operatorMatches(c, s, v.operators[row])) {
    op = &v.operators[row];
    matched = reservedOp(c, s, *op);
    return operatorRows[row].level;
  }
  noMatch = Err{posOf(s), {}};
  if (!c.track)
    return kLevels;
  for (int level = 0; level < kLevels; ++level) {
    Err gathered{posOf(s), {}};
    bool tried = false;
    const LevelOps& ops = kLevelOps[level];
    for (int i = 0; i < ops.count; ++i) {
      const Word* w = &v.operators[ops.rows[i]];
      Reply<NoValue> r = reservedOp(c, s, *w);
      if (r.ok) {
        matched = std::move(r);
        op = w;
        return level;
      }
      gathered = tried ? merge(std::move(gathered), std::move(r.err)) : std::move(r.err);
      tried = true;
    }
    if (first[level] && !gathered.items.empty())
      setExpect(gathered, "operator");
    noMatch = merge(std::move(noMatch), std::move(gathered));
  }
  return kLevels;
}

// The operator table read in one frame: operands and pending operators on an explicit stack,
// reduced by precedence and associativity, so that neither long chains nor the table's levels
// add recursion. The items left are those of one rule per level nested in the usual way.
Reply<Exp> operatorTable(ParseRun& c, State s, State a) {
  Reply<Exp> x = operand(c, s, a);
  // Without items an operand that fails, or that no operator character follows, leaves nothing
  // more: its reply is the chain's.
  if (!c.track && (!x.ok || x.st.p == c.end || !beginsOperator(*x.st.p)))
    return x;
  std::vector<PendingOp>& stack = c.pendingOps;
  StackMark<PendingOp> mine(stack);
  bool first[kLevels] = {true, true, true, true, true};
  Steps q(c, s);
  if (!q.step(x))
    return q.fail<Exp>();
  Exp acc = std::move(x.value);
  // Every operator can add a level to the tree, which the checker and the evaluator recurse on:
  // a chain counts towards the nesting limit like parentheses, also for the operands after it,
  // or a long line of "1+1+..." would take gigabytes of stack and trees after the parse.
  struct ChainNest {
    ParseRun& c;
    int operators = 0;
    ~ChainNest() { c.depth -= operators; }
  } chain{c};
  for (;;) {
    // Without items a character that begins no operator ends the chain and leaves nothing.
    if (!c.track && (q.st.p == c.end || !beginsOperator(*q.st.p)))
      break;
    Reply<NoValue> matched;
    const Word* op = nullptr;
    Err noMatch;
    int level = nextOperator(c, q.st, first, matched, op, noMatch);
    if (level == kLevels) {
      Reply<NoValue> none = okReply(NoValue{}, false, q.st, std::move(noMatch));
      q.step(none);
      break;
    }
    ++chain.operators;
    if (++c.depth > c.nestingLimit)
      return nestedTooDeeply<Exp>(c, q.st);
    while (!mine.empty() &&
           (stack.back().level < level || (stack.back().level == level && !kRightAssoc[level]))) {
      PendingOp& p = stack.back();
      acc = mkOpInf(std::move(p.left), p.op->utf8, std::move(acc), c, a);
      stack.pop_back();
    }
    stack.push_back(PendingOp{std::move(acc), level, op});
    for (int l = 0; l < level; ++l)
      first[l] = true;
    first[level] = false;
    q.step(matched);
    Reply<Exp> y = operand(c, q.st, a);
    if (!q.step(y))
      return q.fail<Exp>();
    acc = std::move(y.value);
  }
  while (!mine.empty()) {
    PendingOp& p = stack.back();
    acc = mkOpInf(std::move(p.left), p.op->utf8, std::move(acc), c, a);
    stack.pop_back();
  }
  return q.ok(std::move(acc));
}

// ---- Conditions ----

// The relation rows by the first character of their text, at most two each (a relation and
// the one that adds "=").
constexpr int kRelationsPerChar = 2;
constexpr auto kRelationsByChar = [] {
  std::array<std::array<std::int8_t, kRelationsPerChar>, 0x80> rows{};
  for (auto& r : rows)
    r.fill(-1);
  for (std::size_t i = 0; i < operatorCount; ++i)
    if (operatorRows[i].fixity == Fixity::Relation) {
      auto& at = rows[static_cast<unsigned char>(operatorRows[i].text.front())];
      if (at[kRelationsPerChar - 1] >= 0)
        throw "more relations begin with one character than a parse tries"; // stops the compile
      at[at[0] < 0 ? 0 : 1] = static_cast<std::int8_t>(i);
    }
  return rows;
}();

// The operator read, as its word: its text is copied once, into the relation.
Reply<const Word*> pRelOp(ParseRun& c, State s) {
  const Vocab& v = c.voc();
  if (!c.track) {
    // Only the operator that matches is read; the others fail without consuming. The first
    // character leaves at most two candidates.
    if (s.p != c.end && *s.p < 0x80)
      for (std::int8_t row : kRelationsByChar[*s.p])
        if (row >= 0 && operatorMatches(c, s, v.operators[row])) {
          const Word* w = &v.operators[row];
          return mapReply<const Word*>(reservedOp(c, s, *w), [&](NoValue) { return w; });
        }
    return failReply<const Word*>(false, Err{posOf(s), {}});
  }
  // Every relation in the table's order, which is the order an error names them in.
  Choice<const Word*> ch(c);
  for (std::size_t i = 0; i < operatorCount; ++i)
    if (operatorRows[i].fixity == Fixity::Relation) {
      const Word* w = &v.operators[i];
      Reply<const Word*> r =
          mapReply<const Word*>(reservedOp(c, s, *w), [&](NoValue) { return w; });
      if (ch.decides(r))
        return r;
    }
  return ch.fail();
}

Reply<std::string> includeLine(ParseRun& c, State s) {
  if (!c.track && !keywordMatches(c, s, c.voc().include))
    return failReply<std::string>(false, Err{posOf(s), {}});
  Steps q(c, s);
  auto kw = keyword(c, s, c.voc().include);
  if (!q.step(kw))
    return q.fail<std::string>();
  Reply<std::string> n = upperName(c, q.st);
  if (!q.step(n))
    return q.fail<std::string>();
  return q.ok(std::move(n.value));
}

// The reply of an element without its value, which has gone to its list.
template <class T, class Keep> Reply<NoValue> kept(Reply<T>&& r, Keep&& keep) {
  if (r.ok)
    keep(std::move(r.value));
  return Reply<NoValue>{r.ok, r.consumed, NoValue{}, r.st, std::move(r.err)};
}

// One element of a program file, put straight into its list of out.
Reply<NoValue> pElem(ParseRun& c, State s, ProgramFile& out) {
  Choice<NoValue> ch(c);
  Reply<NoValue> r =
      kept(includeLine(c, s), [&](std::string&& n) { out.includes.push_back(std::move(n)); });
  if (ch.decides(r))
    return r;
  r = kept(pCDef(c, s), [&](CDef&& d) { out.sets.push_back(std::move(d)); });
  if (ch.decides(r))
    return r;
  r = kept(pFDef(c, s), [&](FDef&& d) { out.funs.push_back(std::move(d)); });
  if (ch.decides(r))
    return r;
  return ch.fail();
}

} // namespace

Err nestingError(Pos at) {
  return Err{at, {Item{ParseItemKind::Message, Form::Text, 0, vocab().nestedTooDeeply}}};
}

Reply<Conj> pConj(ParseRun& c, State s) {
  Nest nest(c);
  if (nest.tooDeep())
    return nestedTooDeeply<Conj>(c, s);
  Reply<Conj> first = pSConj(c, s);
  // Without items a factor that fails, or that no "X" follows, leaves nothing more: its reply is
  // the expression's.
  if (!c.track && (!first.ok || !operatorMatches(c, first.st, c.voc().cross)))
    return first;
  Steps q(c, s);
  if (!q.step(first))
    return q.fail<Conj>();
  auto more = manyElements<Conj>(c, q.st, [](ParseRun& c2, State s2) -> Reply<Conj> {
    Steps q2(c2, s2);
    if (!c2.track && !operatorMatches(c2, s2, c2.voc().cross))
      return failReply<Conj>(false, Err{posOf(s2), {}});
    auto x = reservedOp(c2, s2, c2.voc().cross);
    if (!q2.step(x))
      return q2.fail<Conj>();
    Reply<Conj> f = pSConj(c2, q2.st);
    if (!q2.step(f))
      return q2.fail<Conj>();
    return q2.ok(std::move(f.value));
  });
  if (!q.step(more))
    return q.fail<Conj>();
  if (more.value.empty())
    return q.ok(std::move(first.value));
  std::vector<Conj> factors;
  factors.reserve(more.value.size() + 1);
  factors.push_back(std::move(first.value));
  for (auto& f : more.value)
    factors.push_back(std::move(f));
  return q.ok(Conj{conj::Prod{makeRc<std::vector<Conj>>(std::move(factors))}});
}

Reply<Exp> pExp(ParseRun& c, State s) {
  Nest nest(c);
  if (nest.tooDeep())
    return nestedTooDeeply<Exp>(c, s);
  if (!c.track)
    return operatorTable(c, s, s);
  return label(operatorTable(c, s, s), c.voc().expression);
}

namespace {

[[gnu::noinline]] Cond mkAnd(std::vector<Cond> cs) {
  return mkCond(And{std::move(cs)});
}

[[gnu::noinline]] Reply<Cond> predicate(ParseRun& c, State s) {
  const Vocab& v = c.voc();
  Steps q(c, s);
  auto kw = keyword(c, s, v.isEmpty);
  if (!q.step(kw))
    return q.fail<Cond>();
  Reply<Exp> e = parens<Exp>(c, q.st, pExp);
  if (!q.step(e))
    return q.fail<Cond>();
  return q.ok(mkCond(Pred{v.isEmpty.utf8, std::move(e.value)}));
}

[[gnu::noinline]] Reply<Cond> relation(ParseRun& c, State s) {
  Steps q(c, s);
  Reply<Exp> l = pExp(c, s);
  if (!q.step(l))
    return q.fail<Cond>();
  Reply<const Word*> op = pRelOp(c, q.st);
  if (!q.step(op))
    return q.fail<Cond>();
  Reply<Exp> r = pExp(c, q.st);
  if (!q.step(r))
    return q.fail<Cond>();
  return q.ok(mkCond(Rel{std::move(l.value), op.value->utf8, std::move(r.value), c.mkAnn(s)}));
}

} // namespace

Reply<Cond> pCond(ParseRun& c, State s) {
  Nest nest(c);
  if (nest.tooDeep())
    return nestedTooDeeply<Cond>(c, s);
  // Without items an alternative that fails without consuming leaves nothing, and the two that
  // begin with a word or a symbol fail so exactly when it does not match at s.
  if (!c.track && (s.p == c.end || *s.p != U'(') && !keywordMatches(c, s, c.voc().isEmpty))
    return relation(c, s);
  Choice<Cond> ch(c);
  Reply<Cond> r = mapReply<Cond>(parenList<Cond>(c, s, pCond), mkAnd);
  if (ch.decides(r))
    return r;
  r = predicate(c, s);
  if (ch.decides(r))
    return r;
  r = relation(c, s);
  if (ch.decides(r))
    return r;
  return ch.fail();
}

// A chain of guarded alternatives is read as a loop, so a long chain does not recurse.
Reply<ExpG> pExpG(ParseRun& c, State s) {
  const Vocab& v = c.voc();
  std::vector<GuardLink>& links = c.guardLinks;
  StackMark<GuardLink> mine(links);
  Steps q(c, s);
  for (;;) {
    Ann a = c.mkAnn(q.st);
    Reply<Exp> e = pExp(c, q.st);
    if (!q.step(e))
      return q.fail<ExpG>();
    Reply<NoValue> kif = c.track || keywordMatches(c, q.st, v.if_)
                             ? keyword(c, q.st, v.if_)
                             : failReply<NoValue>(false, Err{posOf(q.st), {}});
    if (!kif.ok) {
      Reply<NoValue> none = emptyOk(q.st, std::move(kif));
      q.step(none);
      ExpG g = mkExpG(Else{std::move(e.value), std::move(a)});
      while (!mine.empty()) {
        GuardLink& l = links.back();
        g = mkExpG(ExpSi{std::move(l.value), std::move(l.guard), std::move(g), std::move(l.ann)});
        links.pop_back();
      }
      return q.ok(std::move(g));
    }
    q.step(kif);
    Reply<Cond> guard = pCond(c, q.st);
    if (!q.step(guard))
      return q.fail<ExpG>();
    Reply<NoValue> kor = keyword(c, q.st, v.or_);
    if (!q.step(kor))
      return q.fail<ExpG>();
    links.push_back(GuardLink{std::move(e.value), std::move(guard.value), std::move(a)});
  }
}

Reply<TConj> pTConj(ParseRun& c, State s) {
  return choice<TConj>(
      c, s,
      [](ParseRun& c2, State s2) {
        return mapReply<TConj>(
            sepBy1<std::string>(c2, s2, upperName, commaSym),
            [](std::vector<std::string> ns) { return TConj{Enum{std::move(ns)}}; });
      },
      [](ParseRun& c2, State s2) -> Reply<TConj> {
        const Vocab& v = c2.voc();
        Steps q(c2, s2);
        Reply<std::string> var = identifier(c2, s2);
        if (!q.step(var))
          return q.fail<TConj>();
        auto kin = keyword(c2, q.st, v.in);
        if (!q.step(kin))
          return q.fail<TConj>();
        Reply<Conj> base = pConj(c2, q.st);
        if (!q.step(base))
          return q.fail<TConj>();
        auto bar = reservedOp(c2, q.st, v.bar);
        if (!q.step(bar))
          return q.fail<TConj>();
        Reply<Cond> cond = pCond(c2, q.st);
        if (!q.step(cond))
          return q.fail<TConj>();
        return q.ok(
            TConj{Comp{std::move(var.value), std::move(base.value), std::move(cond.value)}});
      });
}

Reply<CDef> pCDef(ParseRun& c, State s) {
  const Vocab& v = c.voc();
  if (!c.track && !keywordMatches(c, s, v.set))
    return failReply<CDef>(false, Err{posOf(s), {}});
  Steps q(c, s);
  auto kset = keyword(c, s, v.set);
  if (!q.step(kset))
    return q.fail<CDef>();
  Reply<std::string> name = upperName(c, q.st);
  if (!q.step(name))
    return q.fail<CDef>();
  auto eq = reservedOp(c, q.st, v.eq);
  if (!q.step(eq))
    return q.fail<CDef>();
  auto open = symbol(c, q.st, v.lbrace);
  if (!q.step(open))
    return q.fail<CDef>();
  Reply<TConj> body = pTConj(c, q.st);
  if (!q.step(body))
    return q.fail<CDef>();
  auto close = symbol(c, q.st, v.rbrace);
  if (!q.step(close))
    return q.fail<CDef>();
  return q.ok(CDef{std::move(name.value), std::move(body.value), c.mkAnn(s)});
}

Reply<FDef> pFDef(ParseRun& c, State s) {
  const Vocab& v = c.voc();
  Steps q(c, s);
  Reply<std::u32string_view> name = identifierText(c, s);
  if (!q.step(name))
    return q.fail<FDef>();
  auto dc = reservedOp(c, q.st, v.dcolon);
  if (!q.step(dc))
    return q.fail<FDef>();
  Reply<Conj> dom = pConj(c, q.st);
  if (!q.step(dom))
    return q.fail<FDef>();
  auto arrow = reservedOp(c, q.st, v.arrow);
  if (!q.step(arrow))
    return q.fail<FDef>();
  Reply<Conj> cod = pConj(c, q.st);
  if (!q.step(cod))
    return q.fail<FDef>();
  // The equation repeats the name as a plain symbol: no test of what follows it.
  std::string nameUtf8 = encodeUtf8(name.value);
  auto again = textSymbol(c, q.st, name.value, nameUtf8);
  if (!q.step(again))
    return q.fail<FDef>();
  // The parameters' strings are made as they go into their list.
  std::vector<std::string> paramNames;
  Reply<NoValue> params = parenElements(c, q.st, identifierText, [&](std::u32string_view&& n) {
    paramNames.push_back(encodeUtf8(n));
  });
  if (!q.step(params))
    return q.fail<FDef>();
  auto eq = reservedOp(c, q.st, v.eq);
  if (!q.step(eq))
    return q.fail<FDef>();
  Reply<ExpG> body = pExpG(c, q.st);
  if (!q.step(body))
    return q.fail<FDef>();
  return q.okBuilt<FDef>([&] {
    return FDef{std::move(nameUtf8), Sig{std::move(dom.value), std::move(cod.value)},
                Ecu{std::move(paramNames), std::move(body.value)}, c.mkAnn(s)};
  });
}

Reply<ProgramFile> pProgram(ParseRun& c, State s) {
  Steps q(c, s);
  Reply<NoValue> ws = whiteSpace(c, s);
  if (!q.step(ws))
    return q.fail<ProgramFile>();
  ProgramFile out;
  Reply<NoValue> elems = forElements<NoValue>(
      c, q.st, [&](ParseRun& c2, State s2) { return pElem(c2, s2, out); }, [](NoValue&&) {});
  if (!q.step(elems))
    return q.fail<ProgramFile>();
  return q.ok(std::move(out));
}

Reply<Interp> pInterp(ParseRun& c, State s) {
  const CommandWords& words = commandWords();
  // A command word alone.
  auto word = [](const Word& w, Interp cmd) {
    return [&w, cmd](ParseRun& c2, State s2) {
      return backtrack(mapReply<Interp>(symbol(c2, s2, w), [&](NoValue) { return cmd; }));
    };
  };
  // A command word and its argument.
  auto withArg = [](const Word& w, auto arg, auto make) {
    return [&w, arg, make](ParseRun& c2, State s2) -> Reply<Interp> {
      Steps q(c2, s2);
      auto kw = symbol(c2, s2, w);
      if (!q.step(kw))
        return backtrack(q.fail<Interp>());
      Reply<std::string> n = arg(c2, q.st);
      if (!q.step(n))
        return backtrack(q.fail<Interp>());
      return q.ok(make(std::move(n.value)));
    };
  };
  // The argument of the set query: a built-in set name, or else an identifier, whose failure
  // alone is reported.
  auto setName = [](ParseRun& c2, State s2) -> Reply<std::string> {
    const Vocab& v2 = c2.voc();
    for (const Word& w : v2.sets) {
      Reply<NoValue> r = keyword(c2, s2, w);
      if (r.ok || r.consumed)
        return mapReply<std::string>(std::move(r), [&](NoValue) { return w.utf8; });
    }
    return identifier(c2, s2);
  };
  auto rIdent = [](ParseRun& c2, State s2) { return identifier(c2, s2); };
  auto rUpper = [](ParseRun& c2, State s2) { return upperName(c2, s2); };
  return choice<Interp>(
      c, s, word(words.exit, Interp{interp::Exit{}}),
      withArg(words.load, rUpper, [](std::string n) { return Interp{interp::Load{std::move(n)}}; }),
      word(words.reload, Interp{interp::Reload{}}), word(words.help, Interp{interp::Help{}}),
      word(words.funs, Interp{interp::InfoFuns{}}), word(words.vars, Interp{interp::InfoVars{}}),
      word(words.sets, Interp{interp::InfoConjs{}}),
      withArg(words.fun, rIdent,
              [](std::string n) { return Interp{interp::InfoFun{std::move(n)}}; }),
      withArg(words.var, rIdent,
              [](std::string n) { return Interp{interp::InfoVar{std::move(n)}}; }),
      withArg(words.set, setName,
              [](std::string n) { return Interp{interp::InfoConj{std::move(n)}}; }),
      withArg(words.plot, rIdent,
              [](std::string n) { return Interp{interp::InfoGraph{std::move(n)}}; }),
      [](ParseRun& c2, State s2) -> Reply<Interp> {
        Steps q(c2, s2);
        Reply<std::string> n = identifier(c2, s2);
        if (!q.step(n))
          return backtrack(q.fail<Interp>());
        auto eq = symbol(c2, q.st, c2.voc().eq);
        if (!q.step(eq))
          return backtrack(q.fail<Interp>());
        Reply<Exp> e = pExp(c2, q.st);
        if (!q.step(e))
          return backtrack(q.fail<Interp>());
        return q.ok(Interp{interp::Assign{std::move(n.value), std::move(e.value)}});
      },
      [](ParseRun& c2, State s2) {
        return mapReply<Interp>(pExp(c2, s2),
                                [](Exp e) { return Interp{interp::Eval{std::move(e)}}; });
      });
}

// ---- Entry points ----

} // namespace velmora::parser

namespace velmora {

ParseResult<Interp> parseInterp(std::string_view line) {
  std::u32string text = parser::decodeUtf8Lenient(line);
  return parser::runRule<Interp>(nullptr, text, parser::pInterp);
}

ParseResult<ProgramFile> parseProgram(const std::string& sourceName, std::string_view text) {
  std::u32string cps = parser::decodeUtf8Lenient(text);
  return parser::runRule<ProgramFile>(makeRc<std::string>(sourceName), cps, parser::pProgram);
}

} // namespace velmora
