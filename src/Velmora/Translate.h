// Translation of English message ids through the process's message catalogue.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The current text domain's text for msgid (held as UTF-8), or msgid itself when the catalogue
// has none. Every call looks up anew; callers that need a text repeatedly keep it (see
// ReservedNames.h). Must not be called before start-up has set the locale and bound the domain.
std::string translate(std::string_view msgid);

} // namespace velmora
