// The query commands and the help screen.
#include <string>

#include "Velmora/BuiltinSets.h"
#include "Velmora/FrontEnd.h"
#include "Velmora/ReservedNames.h"
#include "Velmora/Translate.h"

namespace velmora {

// Gives one line without a line break, such as "f :: A -> B"; infoFuns adds the break when it
// lists several.
std::string showFn(const std::string& name, const FunTy& type) {
  std::string out = name;
  out.append(" :: ");
  appendTy(out, type.domain);
  out.append(" -> ");
  appendTy(out, type.codomain);
  return out;
}

std::string showVar(const std::string& name, const Val& value) {
  std::string out = name;
  out.append(" = ");
  appendVal(out, value);
  return out;
}

// Describes a built-in set by looking its name up in builtinSets and choosing the text by the
// row's set. The translated texts are made on the first call and kept, so a later change of
// language would not reach them. A name with no row gives the not-existing message.
std::string showPCnj(std::string_view name) {
  static const std::string integer = translate("Integer");
  static const std::string real = translate("Real");
  static const std::string figures = translate("Figures");
  static const std::string figures3D = translate("3D Figures");
  static const std::string colours = [] {
    std::string out = translate("Colors");
    out.append(" (").append(translate("predefined")).append(": ");
    const char* const words[] = {"Blue", "Yellow", "Red", "Green", "Black", "White", "Gray"};
    // The comma goes before every word but the first, so the list starts "Blue,Yellow" inside the
    // brackets, with each word translated on its own.
    bool first = true;
    for (const char* w : words) {
      if (!first)
        out.append(",");
      out.append(translate(w));
      first = false;
    }
    return out.append(")");
  }();
  for (const BuiltinSetRow& row : builtinSets) {
    if (row.name != name)
      continue;
    switch (row.set) {
    case BuiltinSet::Z:
      return integer;
    case BuiltinSet::R:
      return real;
    case BuiltinSet::Fig:
      return figures;
    case BuiltinSet::Fig3D:
      return figures3D;
    case BuiltinSet::Color:
      return colours;
    }
  }
  return msgNotExisting();
}

// The text is built on the first call and handed out by reference afterwards, so repeated help
// commands cost no rebuilding.
const std::string& help() {
  static const std::string text = [] {
    struct Row {
      char prefix;
      const std::string& word;
      // Null for a command that takes no argument; otherwise the word shown after the command,
      // with one blank between them.
      const std::string* placeholder;
      int blanks;
      const std::string& description;
    };
    // The runs of blanks are fixed: translated words do not move the descriptions into a column.
    const Row rows[] = {
        {'!', reservedHelperExit(), nullptr, 15, reservedHelperExitDesc()},
        {'!', reservedHelperLoad(), &reservedHelperProgramName(), 3, reservedHelperLoadDesc()},
        {'!', reservedHelperReload(), nullptr, 12, reservedHelperReloadDesc()},
        {'?', reservedHelperFuns(), nullptr, 16, reservedHelperFunsDesc()},
        {'?', reservedHelperVars(), nullptr, 16, reservedHelperVarsDesc()},
        {'?', reservedHelperSets(), nullptr, 15, reservedHelperSetsDesc()},
        {'?', reservedHelperFun(), &reservedHelperFunctionName(), 7, reservedHelperFunDesc()},
        {'?', reservedHelperVar(), &reservedHelperVariableName(), 6, reservedHelperVarDesc()},
        {'?', stdFunctionNameSet(), &reservedHelperSetName(), 5, reservedHelperSetDesc()},
        {'?', reservedHelperPlot(), &reservedHelperFunctionName(), 3, reservedHelperPlotDesc()},
        {'?', reservedHelperHelp(), nullptr, 15, reservedHelperHelpDesc()},
    };
    std::string out = translate("Interpreter Commands:");
    for (const Row& r : rows) {
      // The line break comes before each row, which also ends the heading; the last row gets its
      // own after the loop. The prefix is appended as a count of one and a character.
      out.append("\n").append(1, r.prefix).append(r.word);
      if (r.placeholder)
        out.append(" ").append(*r.placeholder);
      out.append(static_cast<std::size_t>(r.blanks), ' ').append(r.description);
    }
    return out.append("\n");
  }();
  return text;
}

std::string infoFun(const Ctx& ctx, const std::string& name) {
  // ctxPF is searched first, so a name found in both tables shows the type held there.
  if (const FunTy* t = ctx.ctxPF.find(name))
    return showFn(name, *t);
  if (const FunTy* t = ctx.ctxF.find(name))
    return showFn(name, *t);
  return msgNotExisting();
}

std::string infoVar(const Ctx& ctx, const std::string& name) {
  // Shows the value alone, whereas infoVars puts the name and " = " before each value.
  if (const Val* v = assocFind(ctx.ctxE.envV, name))
    return showVal(*v);
  return msgNotExisting();
}

std::string infoConj(const Ctx& ctx, const std::string& name) {
  // A set in ctxC takes precedence over a built-in one of the same name. The fallback also
  // supplies the message for a name that neither knows.
  if (const TConj* body = ctx.ctxC.find(name))
    return showTConj(*body);
  return showPCnj(name);
}

std::string infoFuns(const Ctx& ctx) {
  std::string out;
  // Pointers keep the two tables from being copied into the list. The ctxPF rows come first, the
  // same order in which infoFun searches, but here a name held by both tables would be listed
  // twice.
  for (const auto* table : {&ctx.ctxPF, &ctx.ctxF})
    for (const auto& [name, type] : table->rows())
      out.append(showFn(name, type)).append("\n");
  return out;
}

std::string infoVars(const Ctx& ctx) {
  std::string out;
  // Every entry ends with a line break, and with no variables the result is an empty text, not a
  // message.
  ctx.ctxE.envV.forEach([&](const std::string& name, const Val& value) {
    out.append(showVar(name, value)).append("\n");
  });
  return out;
}

std::string infoConjs(const Ctx& ctx) {
  std::string out;
  // Only the names in ctxC are listed, without their bodies; the built-in sets do not appear,
  // though infoConj answers for them by name.
  for (const auto& row : ctx.ctxC.rows())
    out.append(row.first).append("\n");
  return out;
}

} // namespace velmora
