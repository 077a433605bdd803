#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kep::plot {

// Text made safe for XML character data and attribute values: markup characters become entity
// references, and bytes that XML 1.0 cannot carry (control characters, malformed UTF-8) become
// U+FFFD, so a file name from the command line can never break the document.
[[nodiscard]] std::string EscapeXml(std::string_view text);

// A coordinate or value with at most `decimals` decimals and no trailing zeros ("12.5", "-3",
// "0"): short, because a figure holds thousands of them.
[[nodiscard]] std::string FormatNumber(double value, int decimals = 1);

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Writes an SVG document element by element. Attribute values and text are escaped here, so
// callers pass plain text.
class SvgDocument {
 public:
  SvgDocument(double width, double height);

  void Open(std::string_view tag, const Attributes& attributes = {});
  void Close();
  void Element(std::string_view tag, const Attributes& attributes);
  void Text(std::string_view tag, const Attributes& attributes, std::string_view text);

  // The finished document: closes what is still open.
  [[nodiscard]] std::string Finish();

 private:
  void StartTag(std::string_view tag, const Attributes& attributes);

  std::string m_text;
  std::vector<std::string> m_open;
};

}  // namespace kep::plot
