/*
 * Writes a JSON value as one line of compact text, walking objects and arrays recursively and
 * appending to a single string; strings and the other scalars go through the library's dump, but
 * reals go through AppendReal, so that they read as in the other text outputs.
 */
#include <cmath>

#include "analysis/number_text.h"
#include "analysis/report_json.h"

namespace kep::analysis {
namespace {

void AppendString(std::string& out, const std::string& text) {
  // The replace handler writes U+FFFD for invalid UTF-8, where dump's default would throw; the
  // false leaves non-ASCII characters unescaped.
  out += ReportJson(text).dump(-1, ' ', false, ReportJson::error_handler_t::replace);
}

void AppendJson(std::string& out, const ReportJson& value) {
  switch (value.type()) {
    case ReportJson::value_t::object: {
      out += '{';
      const char* separator = "";
      for (auto item = value.begin(); item != value.end(); ++item) {
        out += separator;
        AppendString(out, item.key());
        out += ':';
        AppendJson(out, item.value());
        separator = ",";
      }
      out += '}';
      break;
    }
    case ReportJson::value_t::array: {
      out += '[';
      const char* separator = "";
      for (const ReportJson& element : value) {
        out += separator;
        AppendJson(out, element);
        separator = ",";
      }
      out += ']';
      break;
    }
    case ReportJson::value_t::string:
      AppendString(out, value.get_ref<const std::string&>());
      break;
    case ReportJson::value_t::number_float: {
      const double real = value.get<double>();
      // AppendReal needs a finite value: it would write an infinity as "inf.0", which is not JSON.
      if (std::isfinite(real)) {
        AppendReal(out, real);
      } else {
        out += "null";  // JSON has no spelling for them
      }
      break;
    }
    default:  // null, booleans and integers as the library writes them
      out += value.dump();
      break;
  }
}

}  // namespace

std::string JsonLine(const ReportJson& value) {
  std::string out;
  AppendJson(out, value);
  return out;
}

}  // namespace kep::analysis
