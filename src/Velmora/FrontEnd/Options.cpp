// Start-up: locale, message catalogues, the command-line options and the banner.
//
// The options are parsed by hand: getopt permutes the arguments (a program name written without
// -c would then not end option processing) and words its errors differently.
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libintl.h>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "CatalogueRoot.h"
#include "Velmora/FrontEnd.h"
#include "Velmora/Support.h"
#include "Velmora/Translate.h"

namespace velmora {

namespace {

constexpr const char* catalogueDomain = "velmora";

struct OptionRow {
  char letter;
  const char* argName; // message id, or null for an option without argument
  const char* description;
};

// In the order of the usage text.
constexpr OptionRow options[] = {
    {'c', "FILE", "Sets the file FILE with the program to evaluate"},
    {'p', "PATH", "Sets a path PATH where to find the program to evaluate"},
    {'f', nullptr, "Enables function usage warnings"},
    {'i', nullptr, "Enables arithmetic function usage warnings"},
    {'w', nullptr, "Web Mode"},
};

const OptionRow* findOption(char letter) {
  for (const OptionRow& row : options)
    if (row.letter == letter)
      return &row;
  return nullptr;
}

// Bytes of the UTF-8 character that starts at s[i], so that an unknown letter outside ASCII is
// reported whole.
std::size_t charLength(const std::string& s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  return std::min(n, s.size() - i);
}

Flag flagOf(char letter, std::string argument) {
  switch (letter) {
  case 'c':
    return flag::Input{std::move(argument)};
  case 'p':
    return flag::Pre{std::move(argument)};
  case 'f':
    return flag::Wrn{};
  case 'i':
    return flag::WrnA{};
  default:
    return flag::Web{};
  }
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl - start));
    if (nl == std::string::npos)
      return lines;
    start = nl + 1;
  }
}

// The program's name without its directories, as the error stream names it.
std::string programName(const char* argv0) {
  std::string name = argv0 ? argv0 : "Velmora";
  std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

[[noreturn]] void failStartup(const std::string& text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  std::exit(1);
}

} // namespace

OptionParse parseOptions(const std::vector<std::string>& args) {
  OptionParse p;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    if (arg == "--" || arg.size() < 2 || arg[0] != '-') {
      p.ignored.assign(args.begin() + static_cast<std::ptrdiff_t>(k), args.end());
      break;
    }
    if (arg[1] == '-') {
      p.unrecognized.push_back(arg);
      continue;
    }
    for (std::size_t i = 1; i < arg.size();) {
      const OptionRow* row = findOption(arg[i]);
      if (!row) {
        std::size_t n = charLength(arg, i);
        p.unrecognized.push_back(std::string(1, '-').append(arg, i, n));
        i += n;
        continue;
      }
      if (!row->argName) {
        p.flags.push_back(flagOf(row->letter, {}));
        ++i;
        continue;
      }
      if (i + 1 < arg.size())
        p.flags.push_back(flagOf(row->letter, arg.substr(i + 1)));
      else if (k + 1 < args.size())
        p.flags.push_back(flagOf(row->letter, args[++k]));
      else
        p.missing.push_back(row->letter);
      break;
    }
  }
  return p;
}

std::string optionErrors(const OptionParse& p) {
  std::string out;
  for (char letter : p.missing) {
    out.append("option `-").append(1, letter).append("' requires an argument ");
    out.append(translate(findOption(letter)->argName)).append("\n");
  }
  for (const std::string& option : p.unrecognized)
    out.append("unrecognized option `").append(option).append("'\n");
  return out;
}

std::string usageText() {
  std::vector<std::string> shortColumn;
  std::size_t width = 0;
  for (const OptionRow& row : options) {
    std::string entry = std::string("-") + row.letter;
    if (row.argName)
      entry.append(" ").append(translate(row.argName));
    width = std::max(width, entry.size());
    shortColumn.push_back(std::move(entry));
  }
  std::string out = translate("Usage: Velmora [-c FILE] [-p PATH] [-f] [-i]");
  out.append("\n");
  for (std::size_t r = 0; r < std::size(options); ++r) {
    bool first = true;
    for (const std::string& line : splitLines(translate(options[r].description))) {
      std::string entry = first ? shortColumn[r] : std::string();
      entry.resize(width, ' ');
      // The long-option column is always empty: no option has a long name.
      out.append("  ").append(entry).append("  ").append("  ").append(line).append("\n");
      first = false;
    }
  }
  return out;
}

Settings settingsOf(const OptionParse& p) {
  Settings s;
  bool haveProgram = false, havePath = false;
  for (const Flag& f : p.flags) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, flag::Input>) {
            if (!haveProgram)
              s.program = x.program;
            haveProgram = true;
          } else if constexpr (std::is_same_v<T, flag::Pre>) {
            if (!havePath)
              s.path = x.path;
            havePath = true;
          } else if constexpr (std::is_same_v<T, flag::Wrn>) {
            s.wrnF = true;
          } else if constexpr (std::is_same_v<T, flag::WrnA>) {
            s.wrnArith = true;
          } else if constexpr (std::is_same_v<T, flag::Web>) {
            s.web = true;
          } else {
            static_assert(sizeof(T) == 0, "unhandled flag");
          }
        },
        f);
  }
  return s;
}

std::string logo(std::string_view version) {
  // The art keeps its trailing blanks: every line has the same width but the second, which
  // carries the version.
  static const char* const head = R"(__     __         _                                     
\ \   / /   ___  | |  _ __ ___     ___    _ __    __ _  v )";
  static const char* const rest = R"( 
 \ \ / /   / _ \ | | | '_ ` _ \   / _ \  | '__|  / _` | 
  \ V /   |  __/ | | | | | | | | | (_) | | |    | (_| | 
   \_/     \___| |_| |_| |_| |_|  \___/  |_|     \__,_| 

)";
  std::string out(head);
  out.append(version).append(rest);
  return out;
}

namespace {
// Flushes what the session wrote: 0, or 1 with the message when output was lost.
int endSession() {
  const bool written = flushOut();
  std::fflush(stderr);
  if (written)
    return 0;
  std::fputs((std::string("Velmora: write error: ") + std::strerror(outputError()) + "\n").c_str(),
             stderr);
  return 1;
}
} // namespace

int frontEndMain(int argc, char** argv, std::string_view version) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const std::string name = programName(argc > 0 ? argv[0] : nullptr);
  std::setlocale(LC_ALL, "");
  static const std::string catalogueDir = catalogueRoot();
  if (!bindtextdomain(catalogueDomain, catalogueDir.c_str()))
    failStartup(name + ": bindTextDomain fails: " + std::strerror(errno) + "\n");
  if (!textdomain(catalogueDomain))
    failStartup(name + ": textDomain fails: " + std::strerror(errno) + "\n");

  OptionParse p = parseOptions(args);
  if (!p.missing.empty() || !p.unrecognized.empty())
    failStartup(name + ": user error (" + optionErrors(p) + usageText() + ")\n");

  const Settings s = settingsOf(p);
  int status = 0;
  bool ran = runOnLargeStack([&] {
    interpMain(s, version);
    status = endSession();
    // The process ends here, on the command stack, in the release builds: its reservation goes
    // with the process instead of being unmapped first.
    if constexpr (!sanitizedBuild)
      std::_Exit(status);
  });
  if (!ran) {
    (void)flushOut();
    std::fflush(stderr);
    std::fputs((name + ": cannot start the command thread\n").c_str(), stderr);
    return 1;
  }
  return status;
}

} // namespace velmora
