// Loading a program: reading and decoding its files, breadth first along the include lines.

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <deque>
#include <optional>
#include <unordered_set>

#include "Velmora/Parser.h"
#include "Velmora/Parser/Grammar.h"
#include "Velmora/Parser/Lexer.h"
#include "Velmora/Translate.h"

namespace velmora {

namespace {

// The whole file, or nothing when it cannot be opened or read, is not a regular file (a
// directory, a device, a FIFO) or holds more than maxProgramFileBytes.
std::optional<std::string> readWholeFile(const std::string& path) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer, and some devices wait for a carrier;
  // the kind is told by fstat before anything is read, and reading a regular file ignores the
  // flag. O_NOCTTY keeps a terminal named as a program from becoming the controlling one.
  int fd;
  do
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uintmax_t>(st.st_size) > maxProgramFileBytes) {
    ::close(fd);
    return std::nullopt;
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR)
      continue;
    // A file that grows while it is read is held to the limit too.
    if (n < 0 || out.size() + static_cast<std::size_t>(n) > maxProgramFileBytes) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0)
      break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0 && errno != EINTR)
    return std::nullopt;
  return out;
}

// The file's bytes as text in the character encoding of the current locale.
std::optional<std::u32string> decodeInLocale(const std::string& bytes) {
  const char* codeset = nl_langinfo(CODESET);
  if (std::strcmp(codeset, "UTF-8") == 0)
    return parser::decodeUtf8Strict(bytes);
  std::u32string out;
  out.reserve(bytes.size());
  std::mbstate_t st{};
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    wchar_t w;
    std::size_t n = std::mbrtowc(&w, p, left, &st);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2))
      return std::nullopt;
    if (n == 0)
      n = 1; // a NUL byte
    out.push_back(static_cast<char32_t>(w));
    p += n;
    left -= n;
  }
  return out;
}

ParseError loaderError(const std::string& name, std::string message) {
  ParseError e;
  e.pos = SourcePos{makeRc<std::string>(name), 1, 1};
  e.items.push_back(ParseItem{ParseItemKind::Message, std::move(message)});
  return e;
}

ParseError circularInclusion(const std::string& name) {
  static const std::string circular = translate("Circular inclusion");
  static const std::string file = translate("file");
  static const std::string itself = translate("depends on itself.");
  return loaderError(name, circular + ", " + file + " " + name + " " + itself);
}

ParseError couldNotOpen(const std::string& name) {
  static const std::string couldNot = translate("Could not open file");
  return loaderError(name, couldNot + " " + name + ".");
}

} // namespace

ParseResult<Program> parseFiles(std::vector<std::string> pending, const std::string& searchPath,
                                std::vector<CDef> sets, std::vector<FDef> funs,
                                std::vector<std::string> loaded) {
  std::deque<std::string> queue(std::make_move_iterator(pending.begin()),
                                std::make_move_iterator(pending.end()));
  std::unordered_set<std::string> seen(loaded.begin(), loaded.end());
  while (!queue.empty()) {
    std::string name = std::move(queue.front());
    queue.pop_front();
    if (seen.count(name))
      return circularInclusion(name);
    std::optional<std::u32string> text;
    {
      std::optional<std::string> bytes = readWholeFile(searchPath + name + ".vl");
      if (!bytes)
        return couldNotOpen(name);
      text = decodeInLocale(*bytes);
    } // the file's bytes go before its parse, which reads the decoded text only
    if (!text)
      return couldNotOpen(name);
    ParseResult<ProgramFile> file =
        parser::runRule<ProgramFile>(makeRc<std::string>(name), *text, parser::pProgram);
    if (auto* err = std::get_if<ParseError>(&file))
      return std::move(*err);
    ProgramFile& pf = std::get<ProgramFile>(file);
    // The main file's lists are taken whole.
    if (sets.empty())
      sets = std::move(pf.sets);
    else
      for (CDef& d : pf.sets)
        sets.push_back(std::move(d));
    if (funs.empty())
      funs = std::move(pf.funs);
    else
      for (FDef& f : pf.funs)
        funs.push_back(std::move(f));
    for (std::string& inc : pf.includes)
      queue.push_back(std::move(inc));
    seen.insert(std::move(name));
  }
  return Program{std::move(sets), std::move(funs)};
}

} // namespace velmora
