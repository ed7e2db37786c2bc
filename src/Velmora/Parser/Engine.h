// The parsing engine: parser state, the three outcomes of a rule, error items and their merging,
// and the few combinators every grammar rule is written with (sequence, ordered choice with
// commitment, backtracking, labels, repetition).
//
// A rule is any callable `Reply<T>(ParseRun&, State)`. Sequences are written imperatively with the
// Steps accumulator, which applies the merge rule of each step; choices go through Choice or the
// variadic choice(). Nothing here allocates for the remaining input: a State is a pointer into
// the decoded text and a line/column pair.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Velmora/Parser.h"

namespace velmora::parser {

struct State {
  const char32_t* p;
  int line;
  int col;
};

// Within one parse the source name is fixed, so an error position is a line and a column.
struct Pos {
  int line = 1;
  int col = 1;
};
inline int posCmp(Pos a, Pos b) {
  if (a.line != b.line)
    return a.line < b.line ? -1 : 1;
  if (a.col != b.col)
    return a.col < b.col ? -1 : 1;
  return 0;
}
inline Pos posOf(const State& s) {
  return Pos{s.line, s.col};
}

// The text of an item is kept unrendered until an error leaves the parser: a character is
// quoted only if its error is shown. Text views point into storage that outlives the parse
// (the vocabulary tables, literals, or the parse's own arena).
enum class Form : std::uint8_t { Text, CharDQ, CharSQ };
struct Item {
  ParseItemKind kind;
  Form form;
  char32_t ch;
  std::string_view text;
};

// The items of an error, held behind one pointer: most errors have none (every error of a run
// without items, ParseRun::track), and replies move theirs at every step of the grammar.
class Items {
public:
  Items() = default;
  Items(std::initializer_list<Item> l) {
    if (l.size() != 0)
      v_ = std::make_unique<std::vector<Item>>(l);
  }
  Items(const Items& o) : v_(o.v_ ? std::make_unique<std::vector<Item>>(*o.v_) : nullptr) {}
  Items& operator=(const Items& o) {
    if (this != &o)
      v_ = o.v_ ? std::make_unique<std::vector<Item>>(*o.v_) : nullptr;
    return *this;
  }
  Items(Items&&) noexcept = default;
  Items& operator=(Items&&) noexcept = default;

  bool empty() const { return !v_ || v_->empty(); }
  std::size_t size() const { return v_ ? v_->size() : 0; }
  Item* begin() { return v_ ? v_->data() : nullptr; }
  Item* end() { return v_ ? v_->data() + v_->size() : nullptr; }
  const Item* begin() const { return v_ ? v_->data() : nullptr; }
  const Item* end() const { return v_ ? v_->data() + v_->size() : nullptr; }
  Item& operator[](std::size_t i) { return (*v_)[i]; }

  void push_back(const Item& it) { list().push_back(it); }
  void insertFront(const Item& it) { list().insert(list().begin(), it); }
  void append(const Items& o) {
    if (!o.empty())
      list().insert(list().end(), o.begin(), o.end());
  }
  void resize(std::size_t n) {
    if (v_)
      v_->resize(n);
  }

private:
  std::vector<Item>& list() {
    if (!v_)
      v_ = std::make_unique<std::vector<Item>>();
    return *v_;
  }
  std::unique_ptr<std::vector<Item>> v_;
};

struct Err {
  Pos pos;
  Items items;
};

// mergeError: the error with items wins; otherwise the later position, and at equal positions
// the items of a before those of b. Out of line, like setExpect, so that the frames of the
// recursive rules stay small.
Err merge(Err a, Err b);

// Label rule: every expected item goes, the label comes first.
void setExpect(Err& e, std::string_view label);

inline Item sysUnexpectAt(const char32_t* p, const char32_t* end) {
  if (p == end)
    return Item{ParseItemKind::SysUnExpect, Form::Text, 0, {}};
  return Item{ParseItemKind::SysUnExpect, Form::CharDQ, *p, {}};
}
inline Item expectText(std::string_view t) {
  return Item{ParseItemKind::Expect, Form::Text, 0, t};
}
inline Item unexpectChar(char32_t c) {
  return Item{ParseItemKind::UnExpect, Form::CharSQ, c, {}};
}
inline Item unexpectText(std::string_view t) {
  return Item{ParseItemKind::UnExpect, Form::Text, 0, t};
}

// A keyword, operator or symbol text with the item texts its attempts leave.
struct Word {
  std::u32string text;
  std::string utf8;
  std::string quoted; // the text in double quotes: what a failed attempt expected
  std::string endOf;  // "end of " and the quoted text: what a following letter prevented
  // No tab or line break in the text: reading it moves the column by its length.
  bool flat = true;
};

struct Vocab;
const Vocab& vocab();

// An operator of a chain waiting for its right operand, with the operand before it.
struct PendingOp {
  Exp left;
  int level;
  const Word* op;
};
// A guarded alternative read, waiting for the rest of its chain.
struct GuardLink {
  Exp value;
  Cond guard;
  Ann ann;
};

// One run of a rule over a text (runRule): the input, whether errors carry their items, and the
// state that the grammar's rules share while they read it.
struct ParseRun {
  ParseRun(const char32_t* b, const char32_t* e, Rc<std::string> src)
      : begin(b), end(e), source(std::move(src)) {}

  const char32_t* begin;
  const char32_t* end;
  Rc<std::string> source; // null for a command line
  // Whether errors carry their items. A parse first runs without them: which rule succeeds, and
  // whether a failure consumed input, never depend on the items, so the outcome is the same;
  // only a parse that fails runs again with them, to report its error (runRule).
  bool track = true;
  int depth = 0;
  const int nestingLimit = maxParseNesting(); // read once: it is fixed for the thread
  // Where the nesting limit was first exceeded: that failure ends the parse whatever the
  // alternatives around it would make of it.
  bool tooDeep = false;
  Pos tooDeepAt;
  // Words made during the parse that items point to (the declared name an equation repeats).
  std::deque<Word> words;
  // The stacks of the operator chains and guard chains being read. Every rule that reads one
  // keeps its part above the height it found and cuts the stack back to it when it returns, so
  // one stack serves the nested chains of a whole parse without an allocation per chain.
  std::vector<PendingOp> pendingOps;
  std::vector<GuardLink> guardLinks;

  // The vocabulary, looked up once per parse: vocab() pays a guarded call, and the grammar asks
  // for a word at nearly every token. Filled on first use, not on construction, so that a command
  // line that names no word of the language never builds it.
  const Vocab& voc() {
    if (!vocab_) [[unlikely]]
      vocab_ = &vocab();
    return *vocab_;
  }

  SourcePos sourcePos(const State& s) const { return SourcePos{source, s.line, s.col}; }
  Ann mkAnn(const State& s) const { return Ann{sourcePos(s), Ty{TyAny{}}}; }

private:
  const Vocab* vocab_ = nullptr;
};

// Cuts one of the shared stacks of a ParseRun back to the height it had when a rule began, on
// every way out of the rule.
template <class T> struct StackMark {
  std::vector<T>& stack;
  std::size_t base;
  explicit StackMark(std::vector<T>& s) : stack(s), base(s.size()) {}
  ~StackMark() { stack.resize(base); }
  StackMark(const StackMark&) = delete;
  StackMark& operator=(const StackMark&) = delete;
  bool empty() const { return stack.size() == base; }
};

// The three outcomes: success (consumed or not), failure without consuming, failure after
// consuming. Every reply carries an error: on success its trailing items.
template <class T> struct Reply {
  bool ok = false;
  bool consumed = false;
  T value{};
  State st{};
  Err err;
};

// The value of a rule that only recognises its input (a keyword, a symbol, blanks).
struct NoValue {};

// The value and the error are moved into the reply once.
template <class T> Reply<std::decay_t<T>> okReply(T&& v, bool consumed, State st, Err&& e) {
  return Reply<std::decay_t<T>>{true, consumed, std::forward<T>(v), st, std::move(e)};
}
template <class T> Reply<T> failReply(bool consumed, Err&& e) {
  Reply<T> r;
  r.consumed = consumed;
  r.err = std::move(e);
  return r;
}

// A reading position advances by one character.
inline void advance(State& s) {
  char32_t c = *s.p++;
  if (c == U'\n') {
    ++s.line;
    s.col = 1;
  } else if (c == U'\t') {
    s.col += 8 - ((s.col - 1) % 8);
  } else {
    ++s.col;
  }
}

// Sequence: the outcome of the rules read so far, extended one step at a time.
// Without error items (ParseRun::track) only the outcome is followed.
struct Steps {
  State st;
  bool consumed = false;
  bool track = true;
  Err trailing;

  explicit Steps(State s) : st(s), trailing{posOf(s), {}} {}
  Steps(const ParseRun& c, State s) : st(s), track(c.track), trailing{posOf(s), {}} {}

  // Applies one step; false when the sequence has failed (then fail() gives its reply).
  template <class T> bool step(Reply<T>& r) {
    consumed = consumed || r.consumed;
    if (r.ok)
      st = r.st;
    if (track)
      gather(r.consumed, r.err);
    return r.ok;
  }
  // The error of a step: a step that consumed replaces the items so far, one that did not adds
  // its items to them.
  [[gnu::noinline]] void gather(bool stepConsumed, Err& e) {
    if (stepConsumed)
      trailing = std::move(e);
    else
      trailing = merge(std::move(trailing), std::move(e));
  }
  template <class U> Reply<U> fail() { return failReply<U>(consumed, std::move(trailing)); }
  template <class U> Reply<std::decay_t<U>> ok(U&& v) {
    return okReply(std::forward<U>(v), consumed, st, std::move(trailing));
  }
  // The success whose value make() builds in the reply itself: a definition is moved once less.
  template <class U, class Make> Reply<U> okBuilt(Make&& make) {
    return Reply<U>{true, consumed, make(), st, std::move(trailing)};
  }
};

// Ordered choice with commitment: an alternative that consumed, or that succeeded, decides.
// Without error items (ParseRun::track) nothing is gathered.
template <class T> struct Choice {
  Err gathered;
  bool tried = false;
  bool track = true;

  Choice() = default;
  explicit Choice(const ParseRun& c) : track(c.track) {}

  // True when r decides the choice; r is then the choice's reply (take()).
  bool decides(Reply<T>& r) {
    if (r.consumed || (r.ok && !track))
      return true;
    if (!track)
      return false;
    if (r.ok) {
      if (tried)
        r.err = merge(std::move(gathered), std::move(r.err));
      return true;
    }
    gathered = tried ? merge(std::move(gathered), std::move(r.err)) : std::move(r.err);
    tried = true;
    return false;
  }
  Reply<T> fail() { return failReply<T>(false, std::move(gathered)); }
};

// The alternatives are tried in one frame (a fold, not a recursion over them).
template <class T, class... Fs> Reply<T> choice(ParseRun& c, State s, Fs&&... fs) {
  Choice<T> ch(c);
  Reply<T> r;
  bool decided = false;
  ((decided = decided || (r = fs(c, s), ch.decides(r))), ...);
  if (!decided)
    return ch.fail();
  return r;
}

// Backtracking: a failure after consuming becomes one without, with the same error.
template <class T> Reply<T> backtrack(Reply<T> r) {
  if (!r.ok)
    r.consumed = false;
  return r;
}

// Label: applies to outcomes that consumed nothing; an empty success is relabelled only when
// its trailing items hold something.
template <class T> Reply<T> label(Reply<T> r, std::string_view text) {
  if (!r.consumed && (!r.ok || !r.err.items.empty()))
    setExpect(r.err, text);
  return r;
}

// Repetition: keeps reading while the rule succeeds after consuming; the failure without
// consuming that stops it is its trailing error. (A success without consuming would loop
// forever; no rule given to it can do that.)
template <class T, class F> Reply<std::vector<T>> many(ParseRun& c, State s, F&& f) {
  std::vector<T> out;
  bool consumed = false;
  for (;;) {
    Reply<T> r = f(c, s);
    if (!r.ok) {
      if (r.consumed)
        return failReply<std::vector<T>>(true, std::move(r.err));
      return okReply(std::move(out), consumed, s, std::move(r.err));
    }
    if (!r.consumed)
      brainExploded("P1.");
    out.push_back(std::move(r.value));
    consumed = true;
    s = r.st;
  }
}

// The elements of a list of the grammar: as many, except that the trailing items of the last
// element read are kept, merged before the failure that stops the list, as they are after the
// first element of every list. (What a user is told after the last element of a list names what
// could still have continued that element.) Each element read goes to sink.
template <class T, class F, class Sink>
Reply<NoValue> forElements(ParseRun& c, State s, F&& f, Sink&& sink) {
  bool consumed = false;
  Err trailing{posOf(s), {}};
  for (;;) {
    Reply<T> r = f(c, s);
    if (!r.ok) {
      if (r.consumed)
        return failReply<NoValue>(true, std::move(r.err));
      if (!c.track)
        return okReply(NoValue{}, consumed, s, std::move(r.err));
      return okReply(NoValue{}, consumed, s, merge(std::move(trailing), std::move(r.err)));
    }
    if (!r.consumed)
      brainExploded("P1.");
    sink(std::move(r.value));
    consumed = true;
    trailing = std::move(r.err);
    s = r.st;
  }
}
template <class T, class F> Reply<std::vector<T>> manyElements(ParseRun& c, State s, F&& f) {
  std::vector<T> out;
  Reply<NoValue> r = forElements<T>(c, s, f, [&](T&& x) { out.push_back(std::move(x)); });
  return Reply<std::vector<T>>{r.ok, r.consumed, std::move(out), r.st, std::move(r.err)};
}

// p separated by sep, one or more: p, then sep-and-p repeated; every element keeps its trailing
// items (manyElements).
template <class T, class P, class S>
Reply<std::vector<T>> sepBy1(ParseRun& c, State s, P&& p, S&& sep) {
  Steps q(c, s);
  Reply<T> first = p(c, s);
  if (!q.step(first))
    return q.template fail<std::vector<T>>();
  auto rest = manyElements<T>(c, q.st, [&](ParseRun& c2, State s2) -> Reply<T> {
    Steps q2(c2, s2);
    auto r = sep(c2, s2);
    if (!q2.step(r))
      return q2.template fail<T>();
    Reply<T> x = p(c2, q2.st);
    if (!q2.step(x))
      return q2.template fail<T>();
    return q2.ok(std::move(x.value));
  });
  if (!q.step(rest))
    return q.template fail<std::vector<T>>();
  std::vector<T> all;
  all.reserve(rest.value.size() + 1);
  all.push_back(std::move(first.value));
  for (auto& x : rest.value)
    all.push_back(std::move(x));
  return q.ok(std::move(all));
}

// Turns an internal error into the public value, rendering characters in their quoted forms.
ParseError exportError(const ParseRun& c, const Err& e);

} // namespace velmora::parser
