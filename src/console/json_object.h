// One JSON object built field by field, for records that programs read. Setting
// a field that is there already replaces its value, so a count can be updated
// as a command goes on.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace console {

class JsonObject {
 public:
  JsonObject& SetText(std::string_view key, std::string_view text);
  JsonObject& SetNumber(std::string_view key, int64_t value);
  // A number with the given count of decimals, "12.345".
  JsonObject& SetDecimal(std::string_view key, double value, int decimals);
  JsonObject& SetBool(std::string_view key, bool value);
  JsonObject& SetObject(std::string_view key, const JsonObject& object);
  JsonObject& SetTexts(std::string_view key, const std::vector<std::string>& texts);
  JsonObject& SetObjects(std::string_view key, const std::vector<JsonObject>& objects);

  bool Empty() const { return Fields_.empty(); }
  void Clear() { Fields_.clear(); }
  // "{"key":value,...}" in the order the fields were first set.
  std::string Encoded() const;

 private:
  JsonObject& SetEncoded(std::string_view key, std::string value);
  std::vector<std::pair<std::string, std::string>> Fields_;
};

// The bytes as a JSON string, quotes included. Quote and backslash are escaped,
// and every byte that is not printable ASCII (control characters, DEL, and bytes
// from 80h up, which drives send in their identification as often as not and
// which need not be UTF-8) is written as \u00XX, the character of that code, so
// that any bytes make a valid line of plain ASCII.
std::string JsonString(std::string_view bytes);

}  // namespace console
