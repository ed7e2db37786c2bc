// The interactive loop and the web-mode loop. Both run one cycle per command: carry it out,
// write its output, write a prompt, read and parse the next line. Only the framing differs.
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Velmora/FrontEnd.h"
#include "Velmora/Translate.h"

namespace velmora {

namespace {

const std::string& noFile() {
  static const std::string text = translate("No File");
  return text;
}

// Lines of out: a final line break ends the last line and adds no empty line; an empty text has
// no lines.
std::vector<std::string_view> linesOf(std::string_view out) {
  std::vector<std::string_view> lines;
  while (!out.empty()) {
    std::size_t nl = out.find('\n');
    if (nl == std::string_view::npos) {
      lines.push_back(out);
      break;
    }
    lines.push_back(out.substr(0, nl));
    out.remove_prefix(nl + 1);
  }
  return lines;
}

// Every line with the prefix "OUT", then the empty line that ends every web-mode result.
void writeWeb(LineEditor& editor, std::string_view out) {
  std::string text;
  for (std::string_view line : linesOf(out))
    text.append("OUT").append(line).append("\n");
  text.append("\n");
  editor.write(text);
}

struct Framing {
  bool web;
};

// The context a session ends with is never taken apart: the process exits next, and releasing
// a loaded program of many thousand definitions node by node costs a tenth of loading it. The
// contexts stay reachable from here, so a leak checker does not report them. The room for one is
// taken when its session starts, so that keeping it needs no memory however the session ended.
struct Kept {
  std::mutex guard;
  std::vector<Ctx> contexts;
  std::size_t sessions = 0;
};
Kept& kept() {
  static auto* k = new Kept();
  return *k;
}
void roomToKeep() {
  Kept& k = kept();
  std::lock_guard<std::mutex> lock(k.guard);
  k.contexts.reserve(k.sessions + 1);
  ++k.sessions;
}
void keepUntilExit(Ctx&& ctx) {
  Kept& k = kept();
  std::lock_guard<std::mutex> lock(k.guard);
  k.contexts.push_back(std::move(ctx));
}

void writeOutput(LineEditor& editor, Framing f, const std::string& out) {
  if (f.web) {
    writeWeb(editor, out);
  } else {
    editor.write(out);
    editor.write("\n");
  }
}

// The outcome of a command that ran out of memory, in the form of the other errors. Translated
// before the first command, while memory is sure to be there.
const std::string& outOfMemory() {
  static const std::string text = "Error: " + translate("Out of memory.") + "\n";
  return text;
}
// The same framed as writeOutput frames it, built in advance as well: writing it needs no memory.
const std::string& outOfMemoryFramed(Framing f) {
  if (f.web) {
    static const std::string web = "OUT" + outOfMemory() + "\n";
    return web;
  }
  static const std::string plain = outOfMemory() + "\n";
  return plain;
}

// Out of memory is the one failure that arrives as an exception: std::bad_alloc from an
// allocation, std::length_error from a text or vector asked to grow past its maximum size.
// Either abandons the step at hand, whose unwinding frees everything it had built; the pools
// give that memory back for the next step, and the fallback gives the step's outcome.
//
// The loop runs on the command stack, which no exception may leave (runOnLargeStack,
// Support.h), so these steps are the ones covered: carrying out a command and writing its output
// (carryOut), and parsing a line that was read (commandOf). The rest of the session (the banner,
// the prompt and the reading of a line, keeping the last context, and the fallbacks, which write
// the out-of-memory text made before the first command) allocates only a few short texts; running
// out of memory there ends the process through std::terminate.
template <class Step, class Fallback> auto orOutOfMemory(Step step, Fallback fallback) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  releasePooledMemory();
  return fallback();
}

// The farewell of the exit command.
const std::string& bye() {
  static const std::string text = translate("Bye!!") + "\n";
  return text;
}

// The prompt that asks for the next command in the context.
std::string promptOf(const Ctx& ctx, Framing f) {
  const std::string shown = trunc(ctx.ctxFile->program);
  return f.web ? "IN:" + shown + ">\n" : shown + "> ";
}

// Carries out one command and writes its output; false after the exit command. A command that
// runs out of memory shows the error instead and leaves the context, and the prompt that goes
// with it, as they were, so a failed assignment keeps the earlier binding.
bool carryOut(const Interp& command, Ctx& ctx, std::string& prompt, LineEditor& editor, Framing f) {
  return orOutOfMemory(
      [&] {
        auto result = evalInterp(command, ctx);
        if (!result) {
          editor.write(bye());
          return false;
        }
        std::string next = promptOf(result->second, f);
        writeOutput(editor, f, result->first);
        ctx = std::move(result->second);
        prompt = std::move(next);
        return true;
      },
      [&] {
        editor.write(outOfMemoryFramed(f));
        return true;
      });
}

// The command of a line that was read: None for an empty line, and for one that does not parse
// or is too large to parse, whose error is written as a parse error is.
Interp commandOf(const std::string& line, LineEditor& editor, Framing f) {
  // The empty output of the None that follows ends the error text's last line.
  auto none = [&](const std::string& error) {
    if (f.web)
      writeWeb(editor, error);
    else
      editor.write(error);
    return Interp{interp::None{}};
  };
  auto noMemory = [&] {
    editor.write(f.web ? outOfMemoryFramed(f) : outOfMemory());
    return Interp{interp::None{}};
  };
  if (line.empty())
    return Interp{interp::None{}};
  return orOutOfMemory(
      [&] {
        auto parsed = parseInterp(line);
        if (auto* e = std::get_if<ParseError>(&parsed))
          return none(showParseError(*e));
        return std::move(std::get<Interp>(parsed));
      },
      noMemory);
}

// The line that ends a session at the end of its input.
const std::string& endOfInput(Framing f) {
  // The web prefix belongs to the message id, so a catalogue translates it together.
  if (f.web) {
    static const std::string web = translate("OUTError reading command to interpretate.") + "\n";
    return web;
  }
  static const std::string plain = translate("Error reading command to interpretate.") + "\n";
  return plain;
}

void run(Interp command, Ctx ctx, LineEditor& editor, Framing f) {
  // What the session writes when memory runs out, or at its end, is made while memory is sure to
  // be there.
  (void)outOfMemoryFramed(f);
  (void)endOfInput(f);
  (void)bye();
  roomToKeep();
  std::string prompt = promptOf(ctx, f);
  for (;;) {
    if (!carryOut(command, ctx, prompt, editor, f)) {
      keepUntilExit(std::move(ctx));
      return;
    }
    // Output that cannot be written is lost: no further command is read.
    if (!flushOut()) {
      keepUntilExit(std::move(ctx));
      return;
    }
    // A line that cannot be held for want of memory is lost, like a command that ran out: the
    // error is its outcome, and the next line is asked for.
    std::optional<std::string> line;
    while (!orOutOfMemory(
        [&] {
          line = editor.readLine(prompt);
          return true;
        },
        [&] {
          editor.write(outOfMemoryFramed(f));
          return false;
        })) {
    }
    if (!line) {
      editor.write(endOfInput(f));
      keepUntilExit(std::move(ctx));
      return;
    }
    command = commandOf(*line, editor, f);
  }
}

} // namespace

std::string trunc(std::string_view name) {
  // Characters, not bytes: positions of UTF-8 lead bytes.
  std::size_t count = 0, cut = name.size();
  for (std::size_t i = 0; i < name.size(); ++i) {
    if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80)
      continue;
    if (count == truncKeep)
      cut = i;
    ++count;
  }
  if (count <= truncLimit)
    return std::string(name);
  return std::string(name.substr(0, cut)) + "...";
}

Ctx ctxNoFile(const std::string& path, bool wrnF, bool wrnArith) {
  return initCtx(noFile(), path, wrnF, wrnArith);
}

Ctx emptyCtx(const Ctx& ctx) {
  return ctxNoFile(ctx.ctxFile->path, wrn(ctx), wrnA(ctx));
}

void loop(Interp command, Ctx ctx, LineEditor& editor) {
  run(std::move(command), std::move(ctx), editor, Framing{false});
}

void loopWeb(Interp command, Ctx ctx, LineEditor& editor) {
  run(std::move(command), std::move(ctx), editor, Framing{true});
}

void interpMain(const Settings& s, std::string_view version) {
  Ctx ctx = ctxNoFile(s.path, s.wrnF, s.wrnArith);
  LineEditor editor;
  const std::string banner = logo(version);
  if (s.web)
    writeWeb(editor, banner);
  else
    editor.write(banner + "\n");
  Interp first{interp::Load{s.program}};
  if (s.web)
    loopWeb(std::move(first), std::move(ctx), editor);
  else
    loop(std::move(first), std::move(ctx), editor);
}

} // namespace velmora
