/*
 * Builds an SVG document as one growing string, with a stack of the tags still open. Open pushes a
 * tag and Close pops it, so elements nest properly whatever the caller draws; Element and Text
 * write complete elements and leave the stack alone. Attribute values and text pass through
 * EscapeXml on the way in. Finish closes what remains and hands the string over, so it comes last.
 */
#include "plot/svg_document.h"

#include <cmath>
#include <cstdio>

namespace kep::plot {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned minimum = 0;
  unsigned code = 0;
  // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 only codes past U+10FFFF,
  // so both get 0, as does a stray continuation byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, code = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) {
      return 0;
    }
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  const bool nonCharacter = code == 0xFFFE || code == 0xFFFF;
  // The minimum catches overlong forms: E0 80 AF decodes to 0x2F, below 0x800. Surrogates, U+FFFE
  // and U+FFFF are not XML characters.
  if (code < minimum || code > 0x10FFFF || surrogate || nonCharacter) {
    return 0;
  }
  return length;
}

void AppendAscii(std::string& out, char c) {
  switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&apos;";
      break;
    // A literal tab in an attribute value would be normalised to a space by an XML parser; the
    // reference survives.
    case '\t':
      out += "&#9;";
      break;
    default:
      // Other control characters are not allowed in XML 1.0, not even as references.
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        out += kReplacement;
      } else {
        out += c;
      }
  }
}

}  // namespace

std::string EscapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      AppendAscii(out, text[i]);
      ++i;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(text.substr(i));
    if (length == 0) {
      out += kReplacement;
      // Skips a single byte, so valid text right after a broken sequence is kept: C3 followed by A
      // gives U+FFFD and then A.
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string FormatNumber(double value, int decimals) {
  if (!std::isfinite(value)) {
    return "0";
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  // Zeros are stripped only after a decimal point: \"12.0\" becomes \"12\", while \"100\" printed
  // with no decimals keeps its zeros.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') {
      text.pop_back();
    }
    if (text.back() == '.') {
      text.pop_back();
    }
  }
  // A small negative value such as -0.04 prints as \"-0.0\" with one decimal and is stripped to
  // \"-0\".
  if (text == "-0") {
    text = "0";
  }
  return text;
}

SvgDocument::SvgDocument(double width, double height) {
  m_text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::string w = FormatNumber(width);
  const std::string h = FormatNumber(height);
  Open("svg", {{"xmlns", "http://www.w3.org/2000/svg"},
               {"width", w},
               {"height", h},
               {"viewBox", "0 0 " + w + " " + h}});
}

// The tag and the attribute names are written as they are, so they must already be valid XML
// names.
void SvgDocument::StartTag(std::string_view tag, const Attributes& attributes) {
  m_text += '<';
  m_text += tag;
  for (const auto& [name, value] : attributes) {
    m_text += ' ';
    m_text += name;
    m_text += "=\"";
    m_text += EscapeXml(value);
    m_text += '"';
  }
}

void SvgDocument::Open(std::string_view tag, const Attributes& attributes) {
  StartTag(tag, attributes);
  m_text += ">\n";
  m_open.emplace_back(tag);
}

void SvgDocument::Close() {
  if (m_open.empty()) {
    return;
  }
  m_text += "</" + m_open.back() + ">\n";
  m_open.pop_back();
}

void SvgDocument::Element(std::string_view tag, const Attributes& attributes) {
  StartTag(tag, attributes);
  m_text += "/>\n";
}

void SvgDocument::Text(std::string_view tag, const Attributes& attributes, std::string_view text) {
  StartTag(tag, attributes);
  m_text += '>';
  m_text += EscapeXml(text);
  m_text += "</";
  m_text += tag;
  m_text += ">\n";
}

std::string SvgDocument::Finish() {
  while (!m_open.empty()) {
    Close();
  }
  // Moves the text out, so the document must not be used further.
  return std::move(m_text);
}

}  // namespace kep::plot
