#include "console/json_object.h"

#include <cmath>
#include <cstdio>

namespace console {

std::string JsonString(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      out += "\\u00";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0x0F];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

namespace {

template <typename Item, typename Encode>
std::string JsonList(const std::vector<Item>& items, Encode encode) {
  std::string list = "[";
  for (const Item& item : items) {
    // More than the opening bracket means an item came before. This holds because both encoders
    // return at least two characters, even for an empty text or object.
    if (list.size() > 1) list += ',';
    list += encode(item);
  }
  return list + "]";
}

}  // namespace

JsonObject& JsonObject::SetEncoded(std::string_view key, std::string value) {
  for (auto& [name, encoded] : Fields_) {
    if (name == key) {
      encoded = std::move(value);
      return *this;
    }
  }
  Fields_.emplace_back(std::string(key), std::move(value));
  return *this;
}

JsonObject& JsonObject::SetText(std::string_view key, std::string_view text) {
  return SetEncoded(key, JsonString(text));
}

JsonObject& JsonObject::SetNumber(std::string_view key, int64_t value) {
  return SetEncoded(key, std::to_string(value));
}

JsonObject& JsonObject::SetDecimal(std::string_view key, double value, int decimals) {
  // JSON has no infinity or NaN; a value that is neither stays out.
  if (!std::isfinite(value)) return *this;
  char text[64];
  // Rounds to the given decimals: 12.3456 with 3 gives "12.346".
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return SetEncoded(key, text);
}

JsonObject& JsonObject::SetBool(std::string_view key, bool value) { return SetEncoded(key, value ? "true" : "false"); }

JsonObject& JsonObject::SetObject(std::string_view key, const JsonObject& object) {
  return SetEncoded(key, object.Encoded());
}

JsonObject& JsonObject::SetTexts(std::string_view key, const std::vector<std::string>& texts) {
  return SetEncoded(key, JsonList(texts, [](const std::string& text) { return JsonString(text); }));
}

JsonObject& JsonObject::SetObjects(std::string_view key, const std::vector<JsonObject>& objects) {
  return SetEncoded(key, JsonList(objects, [](const JsonObject& object) { return object.Encoded(); }));
}

std::string JsonObject::Encoded() const {
  std::string out = "{";
  for (const auto& [name, encoded] : Fields_) {
    if (out.size() > 1) out += ',';
    out += JsonString(name);
    out += ':';
    out += encoded;
  }
  return out + "}";
}

}  // namespace console
