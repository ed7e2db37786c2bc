// Command lines against the example programs, loaded once: each line of the input is parsed and
// carried out as the interactive loop would, its context passed on to the next line, so an
// assignment can feed the lines after it. Figure lines, results and error texts are all built;
// standard output goes nowhere.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Harness.h"
#include "Velmora/FrontEnd.h"
#include "Velmora/Parser.h"

namespace {

using namespace velmora;

// More lines add little: the context a line sees is already built by the ones before it.
constexpr std::size_t maxLines = 16;

const Ctx* loaded = nullptr;

// The example's fib recurses twice per call, so fib(40) alone runs for minutes by its definition:
// a slow input that is no fault. Lines that name it are left out.
bool exponential(std::string_view line) {
  return line.find("fib") != std::string_view::npos;
}

void runLines(std::string_view input) {
  Ctx ctx = *loaded;
  for (std::size_t n = 0; n < maxLines && !input.empty(); ++n) {
    std::size_t nl = input.find('\n');
    std::string_view line = input.substr(0, nl);
    input = nl == std::string_view::npos ? std::string_view{} : input.substr(nl + 1);
    if (line.empty() || exponential(line))
      continue;
    ParseResult<Interp> parsed = parseInterp(line);
    if (auto* e = std::get_if<ParseError>(&parsed)) {
      (void)showParseError(*e);
      continue;
    }
    auto result = evalInterp(std::get<Interp>(parsed), ctx);
    if (!result)
      return;
    ctx = std::move(result->second);
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::setUp();
  fuzz::writeScratch("All.vl", "include Figures\ninclude Recursion\ninclude Sets\n");
  fuzz::runInput([] {
    Ctx empty = ctxNoFile(fuzz::scratchPath(), true, true);
    auto result = evalInterp(Interp{interp::Load{"All"}}, empty);
    if (!result || result->second.ctxFile->program != "All")
      std::abort();
    // Kept for the whole run and never destroyed: every input starts from it.
    loaded = new Ctx(std::move(result->second));
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzz::runInput([input] { runLines(input); });
  return 0;
}
