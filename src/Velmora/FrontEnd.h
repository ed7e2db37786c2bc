// The interpreter front end: command-line options, the banner, the interactive and web-mode
// command loops with their line protocol, the dispatch of every interpreter command with the
// whole load path, listings and help, and the display of load errors.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Velmora/Core.h"
#include "Velmora/Parser.h"
#include "Velmora/TypeCheck.h"

namespace velmora {

// ---------------------------------------------------------------------------------------------
// Options
// ---------------------------------------------------------------------------------------------

namespace flag {
struct Input { // -c FILE
  std::string program;
  bool operator==(const Input&) const = default;
};
struct Pre { // -p PATH
  std::string path;
  bool operator==(const Pre&) const = default;
};
struct Wrn { // -f
  bool operator==(const Wrn&) const = default;
};
struct WrnA { // -i
  bool operator==(const WrnA&) const = default;
};
struct Web { // -w
  bool operator==(const Web&) const = default;
};
} // namespace flag

using Flag = std::variant<flag::Input, flag::Pre, flag::Wrn, flag::WrnA, flag::Web>;

// What the option rules make of the arguments (without the program's own name).
struct OptionParse {
  std::vector<Flag> flags;
  std::vector<std::string> ignored;      // from the argument that ended option processing on
  std::vector<std::string> unrecognized; // as reported: "-x", "--help"
  std::vector<char> missing;             // letters whose argument is missing
};
OptionParse parseOptions(const std::vector<std::string>& args);

// The option error lines: missing arguments first, then unrecognised options, in the order met.
std::string optionErrors(const OptionParse& p);
// The header and one row per line of each option's description.
std::string usageText();

// The five values handed to the interpreter.
struct Settings {
  std::string program;
  std::string path;
  bool wrnF = false;
  bool wrnArith = false;
  bool web = false;
};
Settings settingsOf(const OptionParse& p);

// The banner: five art lines, the second ending with "v ", the version and a blank, then an
// empty line.
std::string logo(std::string_view version);

// The whole program: locale, catalogue binding, options, then the interpreter on the command
// thread. Returns the exit status.
int frontEndMain(int argc, char** argv, std::string_view version);

// ---------------------------------------------------------------------------------------------
// Line editor
// ---------------------------------------------------------------------------------------------

// One output stream: everything the front end writes, through the editor or directly (figure
// and graph lines), goes to the C library's stdout, so nothing overtakes anything else.
void writeOut(std::string_view text);
// Flushes the output stream. False once any write to it has failed: the output is lost from
// there on, so the session ends and start-up reports the error.
[[nodiscard]] bool flushOut();
// The error number of the first failed write to the output stream, or 0.
int outputError();

// GNU readline when standard input is a terminal (file-name completion on Tab, in-memory history
// of every line, no history file); otherwise, or when readline cannot be loaded, the prompt is
// written and a plain line is read.
// Standard output is flushed before every prompt.
struct Readline; // the entry points of the loaded library
class LineEditor {
public:
  LineEditor();
  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // The line without its line break, or nothing at the end of the input.
  std::optional<std::string> readLine(const std::string& prompt);
  void write(std::string_view text) { writeOut(text); }

private:
  const Readline* readline_; // null: the plain line reader
};

// ---------------------------------------------------------------------------------------------
// Loops
// ---------------------------------------------------------------------------------------------

// A program name as a prompt shows it: longer than truncLimit characters, its first
// truncKeep characters and "...".
inline constexpr std::size_t truncLimit = 12;
inline constexpr std::size_t truncKeep = 9;
std::string trunc(std::string_view name);

Ctx ctxNoFile(const std::string& path, bool wrnF, bool wrnArith);

void interpMain(const Settings& s, std::string_view version);
void loop(Interp command, Ctx ctx, LineEditor& editor);
void loopWeb(Interp command, Ctx ctx, LineEditor& editor);

// ---------------------------------------------------------------------------------------------
// Command dispatch
// ---------------------------------------------------------------------------------------------

// The context of a loaded program, or the errors that refuse it.
struct Loaded {
  Ctx ctx;       // empty when errors refuse the program
  Errors errors; // the check's, or else the folding's
};
// The one load path of the interpreter, the tests and the fuzzers: the program checked in a
// fresh context that names file and has those warning switches, then its constants folded and
// its functions compiled. The check's errors refuse it before folding, the folding's before
// compiling. The program's trees are released once the check is done.
Loaded loadProgram(Program program, FileInfo file, bool wrnF, bool wrnArith);

// Nothing for the exit command; otherwise the output text and the context that replaces the
// current one. Figure and graph lines are written directly while the command runs.
std::optional<std::pair<std::string, Ctx>> evalInterp(const Interp& command, const Ctx& ctx);

using Completion = std::function<Ctx(const Val&, const Ty&, const Ctx&)>;
std::pair<std::string, Ctx> processExp(const Exp& e, const Ctx& ctx, const Completion& done);

// Writes one "FIG: [" or "FIG3D: [" line per figure of v, depth first, left to right.
void renderFigs(const Val& v);

Ctx addBinding(const Ctx& ctx, const std::string& name, const Val& value, const Ty& type);

Ctx emptyCtx(const Ctx& ctx);

// Writes the graph line of a user function and returns the translated "Graph".
std::string renderGraph(const std::string& name, const Ctx& ctx);

// ---------------------------------------------------------------------------------------------
// Listings and help
// ---------------------------------------------------------------------------------------------

std::string showFn(const std::string& name, const FunTy& type);
std::string showVar(const std::string& name, const Val& value);
std::string showPCnj(std::string_view name);
const std::string& help();

std::string infoFun(const Ctx& ctx, const std::string& name);
std::string infoVar(const Ctx& ctx, const std::string& name);
std::string infoConj(const Ctx& ctx, const std::string& name);
std::string infoFuns(const Ctx& ctx);
std::string infoVars(const Ctx& ctx);
std::string infoConjs(const Ctx& ctx);

// ---------------------------------------------------------------------------------------------
// Load-error display
// ---------------------------------------------------------------------------------------------

// The position line, then a blank and what was found and expected, or the loader's message.
std::string customShow(const ParseError& e);

std::string removeSpaces(std::string_view text);
std::string replace(std::string_view text, std::string_view pattern, std::string_view with);
// Every "operator" in text spelled "operador", as the expected items of a load error show it.
std::string operatorToOperador(std::string_view text);
std::string unwordsOr(const std::vector<std::string>& texts);

} // namespace velmora
