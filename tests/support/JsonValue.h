#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::test {

/// A parsed JSON value, for tests that read a program's JSON back. Strict: a document with
/// anything but one value and white space, or any syntax JSON does not have, does not parse.
struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;  ///< the literal digits of a number, the unescaped UTF-8 of a string
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  /// The member `key` of an object; a null value when there is none.
  [[nodiscard]] const JsonValue& operator[](const std::string& key) const;
  [[nodiscard]] bool isNull() const { return kind == Kind::Null; }
};

/// Nothing when `document` is not exactly one JSON value.
[[nodiscard]] std::optional<JsonValue> parseJson(std::string_view document);

}  // namespace quillon::test
