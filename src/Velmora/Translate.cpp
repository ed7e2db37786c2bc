#include "Velmora/Translate.h"

#include <cerrno>
#include <cstddef>
#include <iconv.h>
#include <langinfo.h>
#include <libintl.h>
#include <string>
#include <string_view>

namespace velmora {

namespace {

// Number of bytes of the UTF-8 sequence led by byte b; 1 for a byte that cannot lead one, so a
// malformed sequence is skipped a byte at a time.
std::size_t utf8Length(unsigned char b) {
  if (b >= 0xF0 && b <= 0xF4)
    return 4;
  if (b >= 0xE0)
    return b <= 0xEF ? 3 : 1;
  if (b >= 0xC2)
    return 2;
  return 1;
}

// Converts text with cd, leaving out what the target cannot hold and what does not decode: on
// an unconvertible or malformed sequence the input skips ahead (a whole UTF-8 sequence when the
// input is UTF-8, one byte otherwise) and conversion resumes. Only a null converter (the
// encoding is unknown to iconv) passes the text through unchanged.
std::string convert(iconv_t cd, bool fromUtf8, const std::string& text) {
  if (cd == reinterpret_cast<iconv_t>(-1))
    return text;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  char buffer[256];
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  while (inLeft > 0) {
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    std::size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (r != static_cast<std::size_t>(-1))
      continue;
    if (errno == E2BIG)
      continue;
    if (errno == EINVAL) // a truncated sequence at the end: nothing after it to convert
      break;
    // EILSEQ (or anything else): drop the offending sequence.
    std::size_t skip = fromUtf8 ? utf8Length(static_cast<unsigned char>(*in)) : 1;
    if (skip > inLeft)
      skip = inLeft;
    in += skip;
    inLeft -= skip;
  }
  char* dst = buffer;
  std::size_t dstLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &dst, &dstLeft); // a stateful encoding's closing shift
  out.append(buffer, static_cast<std::size_t>(dst - buffer));
  return out;
}

// The locale's encoding is fixed at the first translation, as are the converters to and from it.
// The converters are opened only for a text that needs one: opening one loads the conversion
// modules' index, and in the usual locales every message id and most catalogue texts are plain
// ASCII, which those encodings hold unchanged.
class Converters {
public:
  Converters() : codeset_(nl_langinfo(CODESET)), asciiSafe_(keepsAscii(codeset_)) {}

  std::string toLocale(const std::string& text) const {
    return passes(text) ? text : convert(to(), true, text);
  }
  std::string fromLocale(const std::string& text) const {
    return passes(text) ? text : convert(from(), false, text);
  }

private:
  // Encodings in which every ASCII character is the same single byte.
  static bool keepsAscii(std::string_view codeset) {
    return codeset == "UTF-8" || codeset == "ANSI_X3.4-1968" || codeset.substr(0, 9) == "ISO-8859-";
  }
  bool passes(const std::string& text) const {
    if (!asciiSafe_)
      return false;
    for (char ch : text)
      if (static_cast<unsigned char>(ch) >= 0x80)
        return false;
    return true;
  }
  // Statics: opened once, on first need, whichever thread needs it first.
  iconv_t to() const {
    static const iconv_t cd = iconv_open(codeset_.c_str(), "UTF-8");
    return cd;
  }
  iconv_t from() const {
    static const iconv_t cd = iconv_open("UTF-8", codeset_.c_str());
    return cd;
  }

  std::string codeset_;
  bool asciiSafe_;
};

const Converters& converters() {
  static const Converters c;
  return c;
}

} // namespace

std::string translate(std::string_view msgid) {
  const Converters& c = converters();
  // The encoded id must outlive the decoding below: without a catalogue entry gettext returns
  // this very buffer.
  const std::string encoded = c.toLocale(std::string(msgid));
  // gettext maps the empty id to the catalogue's header, which is no translation of anything.
  if (encoded.empty())
    return std::string();
  const char* result = gettext(encoded.c_str());
  if (result == nullptr)
    return std::string(msgid);
  return c.fromLocale(std::string(result));
}

} // namespace velmora
