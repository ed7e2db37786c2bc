// Program files through the load path: the input is written as a program file beside the example
// programs (which it may include) and loaded with both warning switches on, so it is parsed with
// every file it includes, checked, folded and warned about, and a failure is displayed. A program
// that loads is listed and every user function drawn as a graph.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Harness.h"
#include "Velmora/FrontEnd.h"

namespace {

using namespace velmora;

void loadInput() {
  Ctx empty = ctxNoFile(fuzz::scratchPath(), true, true);
  auto result = evalInterp(Interp{interp::Load{"Fuzz"}}, empty);
  if (!result)
    std::abort();
  const Ctx& ctx = result->second;
  if (ctx.ctxFile->program != "Fuzz")
    return;
  (void)infoFuns(ctx);
  (void)infoConjs(ctx);
  for (const auto& [name, type] : ctx.ctxF.rows())
    (void)evalInterp(Interp{interp::InfoGraph{name}}, ctx);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::setUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::writeScratch("Fuzz.vl", std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::runInput(loadInput);
  return 0;
}
