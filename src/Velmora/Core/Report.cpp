// The internal-error report, and the one routine through which a built-in handed a value outside
// its domain ends the run.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Velmora/Core.h"
#include "Velmora/Core/Internal.h"
#include "Velmora/Translate.h"

namespace velmora {

namespace {

// The part of argument zero after its last "/", as glibc keeps it; it needs no access to main's
// arguments.
std::string_view programName() {
  return program_invocation_short_name;
}

[[noreturn]] void endRun(const std::string& message, std::string_view trailer) {
  std::fflush(stdout);
  std::string text;
  text.append(programName()).append(": ").append(message).append("\n");
  if (!trailer.empty())
    text.append(trailer).append("\n");
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(nullptr);
  // No destructors or exit handlers: the report may come from the middle of a command while
  // shared trees are still held, and tearing down statics in the middle of that command's work
  // would be the one thing that could fail here.
  std::_Exit(1);
}

} // namespace

void brainExploded(std::string_view code) {
  std::string message = translate("Brain exploded!");
  message.append("\n").append(translate("Please report this error with code")).append(": ");
  message.append(code);
  // Every report names the same place, whichever subsystem raised it: a fixed text, like the
  // codes (Core.h).
  endRun(message, "  raised at src/Velmora/Core, line 108, column 22, in module Velmora.Core");
}

void builtinOutsideDomain(std::string_view site, std::string_view operation) {
  // The location text is fixed, like the location of every report; only the sentence is
  // translated.
  std::string message = translate("Brain exploded!");
  message.append("\n").append(site).append("|function ").append(operation);
  endRun(message, "");
}

} // namespace velmora
