#include <cstdlib>

#include "Velmora/FrontEnd.h"
#include "Velmora/Support.h"

int main(int argc, char** argv) {
  const int status = velmora::frontEndMain(argc, argv, VELMORA_VERSION);
  // The front end has flushed everything it wrote. Ending here leaves the built-in tables, the
  // loaded program and the runtime's own statics to the system, which reclaims them at once
  // instead of walking them; the sanitizer builds return, so that their leak check runs.
  if constexpr (!velmora::sanitizedBuild)
    std::_Exit(status);
  return status;
}
