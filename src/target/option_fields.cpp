#include "target/option_fields.h"

#include "bench.h"
#include "console/params.h"
#include "target/identify.h"

namespace target {

int FirstOwnField(drvbench::Bench& bench) {
  bool targetGiven = ParseTargetParam(bench, " ");
  if (bench.Shell.ParseError) return 0;
  return targetGiven ? 2 : 1;
}

bool ForEachOptionField(drvbench::Bench& bench, int first, const std::function<bool(const std::string&)>& visit) {
  for (int n = first; n <= kLastOptionField; ++n) {
    std::string field;
    if (!console::GetParam(bench.Shell.ParamText, n, field, " ")) continue;
    if (field[0] != '/') {
      console::ReportBadParameter(bench, field);
      return false;
    }
    if (!visit(field)) return false;
  }
  return true;
}

char OptionLetter(const std::string& field) { return field.size() >= 2 ? field[1] : 0; }

// "/V:80" gives "80"; a colon with nothing after it gives an empty string, not nullopt.
std::optional<std::string> OptionValue(const std::string& field) {
  size_t colon = field.find(':');
  if (colon == std::string::npos) return std::nullopt;
  return field.substr(colon + 1);
}

std::optional<int32_t> OptionNumber(const std::string& text) {
  if (!text.empty() && text[0] == '!') {
    bool error = false;
    uint32_t value = console::ParseHexText(text.substr(1), error);
    if (error) return std::nullopt;
    // The value may use all 32 bits, so FFFFFFFF comes back as -1.
    return static_cast<int32_t>(value);
  }
  return console::ConvertNumber(text);
}

}  // namespace target
