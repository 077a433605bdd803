#include "message_text.h"

#include <cstdio>

namespace kep_readers {
namespace {
constexpr std::size_t kQuotedTextLimit = 60;
}  // namespace

std::string QuoteInput(std::string_view text) {
  const bool shortened = text.size() > kQuotedTextLimit;
  if (shortened) {
    text = text.substr(0, kQuotedTextLimit - 3);
  }
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + (shortened ? "...\"" : "\"");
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

}  // namespace kep_readers
