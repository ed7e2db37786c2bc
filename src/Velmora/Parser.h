// The parser: tokens, the grammars of program files and of command lines, source positions,
// parse errors with their standard text, and the loading of a program with every file it
// includes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Velmora/Core.h"
#include "Velmora/Support.h"

namespace velmora {

// ---------------------------------------------------------------------------------------------
// Parse errors
// ---------------------------------------------------------------------------------------------

// Kinds in their display order.
enum class ParseItemKind : std::uint8_t { SysUnExpect, UnExpect, Expect, Message };

struct ParseItem {
  ParseItemKind kind;
  std::string text; // UTF-8; may be empty (the end of the input, a hidden label)
};

// A position and the items gathered there, in the order the parser merged them.
struct ParseError {
  SourcePos pos;
  std::vector<ParseItem> items;
};

// The error with items wins over one without; otherwise the later position wins, and at the
// same position the items of first come before those of second.
[[nodiscard]] ParseError mergeParseError(const ParseError& first, const ParseError& second);

// The standard text: the position part, ":" and the unexpected/expecting/message lines, each
// after a line feed; no line feed at the end.
[[nodiscard]] std::string showParseError(const ParseError& e);

// ---------------------------------------------------------------------------------------------
// Quoted forms (parse-error items, name lists of error texts, graph lines)
// ---------------------------------------------------------------------------------------------

// A text in double quotes with backslash escapes; code points above U+007F as decimal escapes,
// with "\&" where the next character would otherwise extend the escape. The argument is UTF-8.
[[nodiscard]] std::string quoteText(std::string_view utf8);
// A single character in single quotes, with the same escapes.
[[nodiscard]] std::string quoteChar(char32_t c);

// ---------------------------------------------------------------------------------------------
// Parsing
// ---------------------------------------------------------------------------------------------

template <class T> using ParseResult = std::variant<ParseError, T>;

// Parsing recurses once per nested expression (a parenthesis, an argument list), conjunction
// list and parenthesised set expression; the outermost counts as the first level. Input nested
// deeper fails with a parse error saying the expression is nested too deeply instead of
// overflowing the stack. Every operator of a chain counts as a level too (for the operands after
// it): the chain is read in one frame, but its tree is as deep for the checker and the evaluator.
// The limit is parseNestingCap levels, or fewer on a command stack too small for that many
// (under an address-space limit).
inline constexpr int parseNestingCap = 250000;
// A level takes under this much stack in parsing, checking, folding and the warnings pass, each
// of which recurses on the tree alone.
inline constexpr std::size_t parseLevelBytes = sanitizedBuild ? 10240 : 4096;
// The limit on the current thread: as many levels as the guarded share of its command stack
// holds, at most parseNestingCap (also off the command stack, where deep input does not
// belong).
inline int maxParseNesting() {
  const std::size_t reserved = commandStackReserved();
  if (reserved == 0)
    return parseNestingCap;
  const std::size_t levels = guardedStackShare(reserved) / parseLevelBytes;
  return levels < std::size_t{parseNestingCap} ? static_cast<int>(levels) : parseNestingCap;
}

// One command line, as typed (UTF-8, no line end), with the source name "". No blank is skipped
// before the command; the whole line must be used up. Must run on the command stack when the
// line may nest deeply (runOnLargeStack).
[[nodiscard]] ParseResult<Interp> parseInterp(std::string_view line);

// One program file's elements, each list in source order.
struct ProgramFile {
  std::vector<CDef> sets;
  std::vector<FDef> funs;
  std::vector<std::string> includes;
};

// The text of one program file (UTF-8, already decoded), with the given source name.
[[nodiscard]] ParseResult<ProgramFile> parseProgram(const std::string& sourceName,
                                                    std::string_view text);

// The largest program file that is read. A bigger one, and anything but a regular file (a device
// such as /dev/zero never ends), counts as a file that cannot be read: its text, decoded at four
// bytes a character, would take the memory the session needs.
inline constexpr std::size_t maxProgramFileBytes = std::size_t{256} << 20;

// The loader: reads searchPath + name + ".vl" for each pending name, breadth first, following
// include lines; a name met a second time or a file that cannot be opened, read or decoded in
// the locale's encoding fails the whole load. The front end calls it with one name and the
// search path.
[[nodiscard]] ParseResult<Program> parseFiles(std::vector<std::string> pending,
                                              const std::string& searchPath,
                                              std::vector<CDef> sets = {},
                                              std::vector<FDef> funs = {},
                                              std::vector<std::string> loaded = {});

} // namespace velmora
