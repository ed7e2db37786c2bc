// The grammar rules of set expressions, expressions, conditions, definitions, program files and
// command lines, over the tokens of Lexer.h.
#pragma once

#include <string>
#include <variant>

#include "Velmora/Parser/Engine.h"
#include "Velmora/Parser/Lexer.h"

namespace velmora::parser {

Reply<Conj> pConj(Ctx& c, State s);
Reply<Exp> pExp(Ctx& c, State s);
Reply<Cond> pCond(Ctx& c, State s);
Reply<ExpG> pExpG(Ctx& c, State s);
Reply<TConj> pTConj(Ctx& c, State s);
Reply<CDef> pCDef(Ctx& c, State s);
Reply<FDef> pFDef(Ctx& c, State s);
Reply<ProgramFile> pProgram(Ctx& c, State s);
Reply<Interp> pInterp(Ctx& c, State s);

// The error of input nested beyond maxParseNesting.
Err nestingError(Pos at);

// Runs rule over the whole text (no blank skipped before it, the end of input demanded after).
// The first run keeps no error items; only when it fails does a second run gather them, which
// must fail in the same way.
template <class T, class Rule>
ParseResult<T> runRule(const Rc<std::string>& source, std::u32string_view text, Rule&& rule) {
  for (bool track : {false, true}) {
    Ctx c{text.data(), text.data() + text.size(), source};
    c.track = track;
    State s{text.data(), 1, 1};
    Steps q(s);
    Reply<T> r = rule(c, s);
    bool ok = q.step(r);
    if (ok) {
      Reply<Unit> e = endOfInput(c, q.st);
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
