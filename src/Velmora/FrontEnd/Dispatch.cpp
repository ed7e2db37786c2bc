// Carrying out one interpreter command: the load path, typed expressions and assignments with
// their figure lines, the queries and the graph command.
#include <string>
#include <utility>
#include <vector>

#include "Velmora/Compile.h"
#include "Velmora/CstProp.h"
#include "Velmora/Eval.h"
#include "Velmora/FrontEnd.h"
#include "Velmora/RenderFun.h"
#include "Velmora/ReservedNames.h"
#include "Velmora/Translate.h"
#include "Velmora/Warning.h"

namespace velmora {

namespace {

template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

using Outcome = std::optional<std::pair<std::string, Ctx>>;

std::pair<std::string, Ctx> load(const std::string& name, const Ctx& ctx) {
  if (name.empty())
    return {"", emptyCtx(ctx)};
  const std::string& path = ctx.ctxFile->path;
  Loaded loaded;
  {
    ParseResult<Program> parsed = parseFiles({name}, path);
    if (auto* e = std::get_if<ParseError>(&parsed))
      return {customShow(*e), emptyCtx(ctx)};
    loaded = loadProgram(std::move(std::get<Program>(parsed)), FileInfo{name, path}, wrn(ctx),
                         wrnA(ctx));
  }
  static const std::string loading = translate("Loading");
  std::string out = loading + " " + name + "\n";
  if (!loaded.errors.empty())
    return {out + showErrors(loaded.errors), emptyCtx(ctx)};
  if (wrn(loaded.ctx) || wrnA(loaded.ctx))
    out += showWrns(runWarning(loaded.ctx));
  return {std::move(out), std::move(loaded.ctx)};
}

} // namespace

Loaded loadProgram(Program program, FileInfo file, bool wrnF, bool wrnArith) {
  std::pair<Ctx, Errors> check;
  {
    Program read = std::move(program);
    Ctx fresh;
    fresh.ctxFile = makeRc<FileInfo>(std::move(file));
    fresh.ctxWrn = {wrnF, wrnArith};
    fresh.ctxC = Table<TConj>(initCnjs(read.sets));
    fresh.ctxPF = stdFunTypes();
    // The check puts in the functions that it returns: none of its passes reads these, so the
    // load's own table of the functions as read would only be built to be dropped.
    fresh.ctxE = initEnv({});
    check = runCheck(std::move(read), fresh);
  } // Nothing after the check reads the program as parsed: its trees go before folding starts.
  auto& [checked, errors] = check;
  if (!errors.empty())
    return {Ctx{}, std::move(errors)};

  auto [folded, foldErrors] = cstProp(checked);
  checked = Ctx{}; // the bodies as checked, where folding did not keep them
  if (!foldErrors.empty())
    return {Ctx{}, std::move(foldErrors)};
  folded.ctxE.code = compileProgram(folded.ctxE);
  return {std::move(folded), {}};
}

namespace {

// A figure line can be far larger than its figure: it is written as it is produced, so the
// memory stays that of one primitive. Running out of memory midway ends the line where it was
// cut, without its closing bracket: the error then comes on a line of its own, framed as any
// output, and a front end can tell the line is incomplete.
template <class Body> void writeFigureLine(std::string_view opening, Body body) {
  writeOut(opening);
  try {
    body();
  } catch (...) {
    writeOut("\n");
    throw;
  }
  writeOut("]\n");
}

} // namespace

void renderFigs(const Val& v) {
  // Sequences may hold millions of elements and nest deeply, so the walk keeps its own stack:
  // a sequence cursor or a tuple with the index of its next component.
  struct Frame {
    const SeqCell* cell = nullptr;
    const RcArray<Val>* prod = nullptr;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  const Val* current = &v;
  for (;;) {
    if (current) {
      const Val& x = *current;
      current = nullptr;
      if (auto* f = std::get_if<VFig>(&x.v)) {
        writeFigureLine("FIG: [", [&] { writeFig(f->figure, writeOut); });
      } else if (auto* f3 = std::get_if<VFig3D>(&x.v)) {
        writeFigureLine("FIG3D: [", [&] { writeFig3D(f3->figure, writeOut); });
      } else if (auto* s = std::get_if<VSec>(&x.v)) {
        stack.push_back(Frame{s->elements.get(), nullptr, 0});
      } else if (auto* p = std::get_if<VProd>(&x.v)) {
        stack.push_back(Frame{nullptr, &p->components, 0});
      }
      continue;
    }
    if (stack.empty())
      return;
    Frame& top = stack.back();
    if (top.prod) {
      if (top.next < top.prod->size())
        current = &(*top.prod)[top.next++];
      else
        stack.pop_back();
    } else if (top.cell) {
      current = &top.cell->head;
      top.cell = top.cell->tail.get();
    } else {
      stack.pop_back();
    }
  }
}

Ctx addBinding(const Ctx& ctx, const std::string& name, const Val& value, const Ty& type) {
  Ctx out = ctx;
  // The tables keep the order and replacement of assocInsOrd's lists, in time logarithmic in
  // their size.
  out.ctxV.prompt = ctx.ctxV.prompt.with(name, type);
  out.ctxE.envV = ctx.ctxE.envV.with(name, value);
  return out;
}

std::pair<std::string, Ctx> processExp(const Exp& e, const Ctx& ctx, const Completion& done) {
  CheckM<Exp> checked = ckExp(ctx, e, Ty{TyAny{}});
  if (!checked.errors.empty())
    return {showErrors(checked.errors), ctx};
  const Exp& annotated = checked.value;
  auto [value, errors] = runEval(annotated, ctx.ctxE);
  if (!value || !errors.empty())
    return {showErrors(errors), ctx};
  renderFigs(*value);
  return {showVal(*value), done(*value, tyExp(annotated), ctx)};
}

std::string renderGraph(const std::string& name, const Ctx& ctx) {
  writeOut(renderFun(name, ctx.ctxE.funs, ctx.ctxF) + "\n");
  static const std::string graph = translate("Graph");
  return graph;
}

std::optional<std::pair<std::string, Ctx>> evalInterp(const Interp& command, const Ctx& ctx) {
  auto same = [&](std::string out) -> Outcome { return std::pair{std::move(out), ctx}; };
  return std::visit(
      Overloaded{
          [&](const interp::None&) -> Outcome { return same(""); },
          [&](const interp::Load& c) -> Outcome { return load(c.program, ctx); },
          [&](const interp::Reload&) -> Outcome { return load(ctx.ctxFile->program, ctx); },
          [&](const interp::Eval& c) -> Outcome {
            return processExp(c.exp, ctx, [](const Val&, const Ty&, const Ctx& x) { return x; });
          },
          [&](const interp::Assign& c) -> Outcome {
            return processExp(c.exp, ctx, [&](const Val& v, const Ty& t, const Ctx& x) {
              return addBinding(x, c.var, v, t);
            });
          },
          [&](const interp::Exit&) -> Outcome { return std::nullopt; },
          [&](const interp::InfoFun& c) -> Outcome { return same(infoFun(ctx, c.name)); },
          [&](const interp::InfoVar& c) -> Outcome { return same(infoVar(ctx, c.name)); },
          [&](const interp::InfoConj& c) -> Outcome { return same(infoConj(ctx, c.name)); },
          [&](const interp::InfoFuns&) -> Outcome { return same(infoFuns(ctx)); },
          [&](const interp::InfoVars&) -> Outcome { return same(infoVars(ctx)); },
          [&](const interp::InfoConjs&) -> Outcome { return same(infoConjs(ctx)); },
          [&](const interp::InfoGraph& c) -> Outcome {
            // Built-in functions have no graph: only the user function types are searched.
            if (!ctx.ctxF.find(c.name))
              return same(msgNotExisting());
            return same(renderGraph(c.name, ctx));
          },
          [&](const interp::Help&) -> Outcome { return same(help()); },
      },
      command.v);
}

} // namespace velmora
