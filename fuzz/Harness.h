// What both fuzz targets share: process set-up, the scratch directory that program files are
// loaded from, and running one input on the command stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace velmora::fuzz {

// The C.UTF-8 locale (program files are decoded in the locale's encoding), message ids as
// texts, and standard output (figure and graph lines, results) sent to /dev/null. Creates the
// scratch directory and copies the example programs into it.
void setUp();

// The scratch directory, ending in "/": the search path of every load.
const std::string& scratchPath();

// Writes a file of the scratch directory.
void writeScratch(const std::string& name, std::string_view content);

// Runs job on a large stack of its own, as the interpreter runs its commands: with the
// sanitizers of the fuzz builds, on a fresh thread. An internal-error report raised meanwhile
// aborts the process, so libFuzzer keeps the input.
void runInput(const std::function<void()>& job);

} // namespace velmora::fuzz
