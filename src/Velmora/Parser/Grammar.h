// The grammar rules of set expressions, expressions, conditions, definitions, program files and
// command lines, over the tokens of Lexer.h.
#pragma once

#include <string>
#include <variant>

#include "Velmora/Parser/Engine.h"
#include "Velmora/Parser/Lexer.h"

namespace velmora::parser {

Reply<Conj> pConj(ParseRun& c, State s);
Reply<Exp> pExp(ParseRun& c, State s);
Reply<Cond> pCond(ParseRun& c, State s);
Reply<ExpG> pExpG(ParseRun& c, State s);
Reply<TConj> pTConj(ParseRun& c, State s);
Reply<CDef> pCDef(ParseRun& c, State s);
Reply<FDef> pFDef(ParseRun& c, State s);
Reply<ProgramFile> pProgram(ParseRun& c, State s);
Reply<Interp> pInterp(ParseRun& c, State s);

// The error of input nested beyond maxParseNesting.
Err nestingError(Pos at);

// Runs rule over the whole text (no blank skipped before it, the end of input demanded after).
// The first run keeps no error items; only when it fails does a second run gather them, which
// must fail in the same way.
template <class T, class Rule>
ParseResult<T> runRule(const Rc<std::string>& source, std::u32string_view text, Rule&& rule) {
  for (bool track : {false, true}) {
    ParseRun c{text.data(), text.data() + text.size(), source};
    c.track = track;
    State s{text.data(), 1, 1};
    Steps q(s);
    Reply<T> r = rule(c, s);
    bool ok = q.step(r);
    if (ok) {
      Reply<NoValue> e = endOfInput(c, q.st);
      ok = q.step(e);
    }
    if (c.tooDeep)
      return exportError(c, nestingError(c.tooDeepAt));
    if (ok && track)
      brainExploded("P2.");
    if (ok)
      return std::move(r.value);
    if (track)
      return exportError(c, q.trailing);
  }
  brainExploded("P2.");
}

} // namespace velmora::parser
