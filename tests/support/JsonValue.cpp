/*
 * Parses JSON text into a tree of JsonValue by recursive descent. parseJson runs one Parser over
 * the text; value looks at the next character and hands over to the reader for that kind, and
 * array and object call value again for their contents. The readers share the position at_, and a
 * false from one of them ends the parse, so a half-filled tree is dropped.
 */
#include "support/JsonValue.h"

#include <cstdlib>

namespace quillon::test {
namespace {

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  bool document(JsonValue& out) {
    if (!value(out, 0)) return false;
    space();
    return at_ == s_.size();
  }

 private:
  void space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' || s_[at_] == '\t'))
      ++at_;
  }
  bool take(char c) {
    space();
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool word(std::string_view w) {
    // What follows the word is left to the caller: in "nullx" the x remains and fails the end
    // check in document.
    if (s_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }

  bool value(JsonValue& out, int depth) {
    // Bounds the recursion. The outermost value has depth 0, so 65 nested arrays parse and a 66th
    // is refused.
    if (depth > 64) return false;
    space();
    if (at_ >= s_.size()) return false;
    const char c = s_[at_];
    if (c == '{') return object(out, depth);
    if (c == '[') return array(out, depth);
    if (c == '"') {
      out.kind = JsonValue::Kind::String;
      return string(out.text);
    }
    // Sets nothing, as a fresh JsonValue is already Null; callers must pass one that is unused.
    if (word("null")) return true;
    if (word("true") || word("false")) {
      out.kind = JsonValue::Kind::Bool;
      // Both words end in e, so the letter before it decides: u in "true", s in "false".
      out.boolean = s_[at_ - 1] == 'e' && s_[at_ - 2] == 'u';
      return true;
    }
    return number(out);
  }

  bool number(JsonValue& out) {
    const size_t start = at_;
    auto digits = [&] {
      const size_t from = at_;
      while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
      return at_ > from;
    };
    if (at_ < s_.size() && s_[at_] == '-') ++at_;
    // A leading zero stands alone: "01" stops after the 0, and the leftover 1 makes the caller
    // fail.
    if (at_ < s_.size() && s_[at_] == '0')
      ++at_;
    else if (!digits())
      return false;
    // The comma expression steps over the point, then demands a digit, so "1." is refused.
    if (at_ < s_.size() && s_[at_] == '.' && (++at_, !digits())) return false;
    if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
      ++at_;
      if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
      if (!digits()) return false;
    }
    out.kind = JsonValue::Kind::Number;
    out.text = std::string(s_.substr(start, at_ - start));
    // Too large an exponent still parses: "1e999" gives infinity here, while text keeps the
    // digits.
    out.number = std::strtod(out.text.c_str(), nullptr);
    return true;
  }

  // Three bytes are enough because four hex digits reach at most 0xFFFF. For example, 0xE9 becomes
  // C3 A9 and 0x20AC becomes E2 82 AC.
  static void utf8(uint32_t code, std::string& out) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool string(std::string& out) {
    ++at_;  // the opening quote
    while (at_ < s_.size()) {
      // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and fail the control
      // character test below.
      const auto c = static_cast<unsigned char>(s_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (at_ >= s_.size()) return false;
      const char e = s_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          if (s_.size() - at_ < 4) return false;
          char* end = nullptr;
          const std::string hex(s_.substr(at_, 4));
          const auto code = static_cast<uint32_t>(std::strtoul(hex.c_str(), &end, 16));
          if (end != hex.c_str() + 4) return false;
          at_ += 4;
          utf8(code, out);  // surrogate pairs are not needed by these tests
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  bool array(JsonValue& out, int depth) {
    ++at_;
    out.kind = JsonValue::Kind::Array;
    if (take(']')) return true;
    do {
      out.items.emplace_back();
      // After a comma a value is required, so "[1,]" fails: the bracket reaches number, which
      // finds no digit.
      if (!value(out.items.back(), depth + 1)) return false;
    } while (take(','));
    return take(']');
  }

  bool object(JsonValue& out, int depth) {
    ++at_;
    out.kind = JsonValue::Kind::Object;
    if (take('}')) return true;
    do {
      space();
      std::string key;
      if (at_ >= s_.size() || s_[at_] != '"' || !string(key) || !take(':')) return false;
      // Checked before members[key] creates the entry; a second value would otherwise be parsed
      // into the first one's fields.
      if (out.members.count(key)) return false;  // a key twice is a writer's fault
      if (!value(out.members[key], depth + 1)) return false;
    } while (take(','));
    return take('}');
  }

  std::string_view s_;
  size_t at_ = 0;
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& key) const {
  // Static, so the returned reference stays valid and lookups can be chained through absent keys
  // without adding members.
  static const JsonValue none;
  const auto it = members.find(key);
  return it == members.end() ? none : it->second;
}

std::optional<JsonValue> parseJson(std::string_view document) {
  JsonValue value;
  if (!Parser(document).document(value)) return std::nullopt;
  return value;
}

}  // namespace quillon::test
