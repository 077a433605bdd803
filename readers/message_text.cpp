#include "readers/message_text.h"

#include <cstdio>

namespace kep::readers {
namespace {

constexpr std::size_t kQuotedTextLimit = 60;

// Characters that print as nothing or as a plain blank, so that a message would hide them.
bool IsInvisible(char32_t c) {
  return (c >= 0x80 && c <= 0xa0) || c == 0xad || c == 0x34f || c == 0x61c ||
         (c >= 0x115f && c <= 0x1160) || (c >= 0x17b4 && c <= 0x17b5) ||
         (c >= 0x180b && c <= 0x180e) || (c >= 0x2000 && c <= 0x200f) ||
         (c >= 0x2028 && c <= 0x202f) || (c >= 0x205f && c <= 0x206f) || c == 0x3000 ||
         c == 0x3164 || (c >= 0xfe00 && c <= 0xfe0f) || c == 0xfeff || c == 0xffa0 ||
         (c >= 0xfff0 && c <= 0xfffb);
}

// Length of the well-formed UTF-8 sequence at the start of `text` and its code point; 0 if the
// bytes there are not one (stray continuation, overlong form, surrogate, beyond U+10FFFF, cut).
std::size_t DecodeUtf8(std::string_view text, char32_t& c) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
  if (length == 0 || lead > 0xf4 || text.size() < length) {
    return 0;
  }
  c = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xc0) != 0x80) {
      return 0;
    }
    c = (c << 6) | (next & 0x3f);
  }
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool wellFormed = c >= kSmallest[length] && c <= 0x10ffff && !(c >= 0xd800 && c <= 0xdfff);
  return wellFormed ? length : 0;
}

void AppendEscaped(std::string& out, std::string_view bytes) {
  for (const char byte : bytes) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(byte));
    out += escaped;
  }
}

// Appends the text with every byte that would not show escaped; inside quotes, the quote mark
// and the backslash too.
void AppendShown(std::string& quoted, std::string_view text, bool insideQuotes) {
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      char32_t codePoint = 0;
      const std::size_t length = DecodeUtf8(text.substr(i), codePoint);
      const std::string_view sequence = text.substr(i, length == 0 ? 1 : length);
      if (length == 0 || IsInvisible(codePoint)) {
        AppendEscaped(quoted, sequence);
      } else {
        quoted += sequence;
      }
      i += sequence.size();
      continue;
    }
    if (insideQuotes && (c == '"' || c == '\\')) {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      AppendEscaped(quoted, text.substr(i, 1));
    } else {
      quoted += c;
    }
    ++i;
  }
}

}  // namespace

std::string QuoteInput(std::string_view text) {
  const bool shortened = text.size() > kQuotedTextLimit;
  if (shortened) {
    text = text.substr(0, kQuotedTextLimit - 3);
  }
  std::string quoted = "\"";
  AppendShown(quoted, text, true);
  return quoted + (shortened ? "...\"" : "\"");
}

std::string ShowName(std::string_view name) {
  std::string shown;
  AppendShown(shown, name, false);
  return shown;
}

std::string SecondsText(std::int64_t ms) {
  // Works on the magnitude as unsigned, so the most negative value has one too.
  const bool negative = ms < 0;
  const std::uint64_t magnitude =
      negative ? std::uint64_t{0} - static_cast<std::uint64_t>(ms) : static_cast<std::uint64_t>(ms);
  char text[32];
  std::snprintf(text, sizeof text, "%s%llu.%03llu", negative ? "-" : "",
                static_cast<unsigned long long>(magnitude / 1000),
                static_cast<unsigned long long>(magnitude % 1000));
  return text;
}

std::string JoinAsProse(const std::vector<std::string>& words, std::string_view last) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) {
      text += i + 1 == words.size() ? " " + std::string(last) + " " : std::string(", ");
    }
    text += words[i];
  }
  return text;
}

}  // namespace kep::readers
