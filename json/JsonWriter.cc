/*
 * Appends JSON text to a growing string. A field method calls Name for the comma and the quoted
 * name, appends its value and returns the object, so calls can be chained. The closing bracket is
 * added only to the copy that Text() returns, so an object can be read and then extended. Nested
 * objects and arrays are copied in as finished text, and later changes to them do not show.
 */
#include "json/JsonWriter.h"

#include <charconv>
#include <cmath>

#include "number/Text.h"

namespace kw {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool Continuation(unsigned char c, unsigned char low = 0x80, unsigned char high = 0xBF) {
  return c >= low && c <= high;
}

// The length of the UTF-8 character at the start of `s`, or minus the
// length of the longest start of one it holds (at least 1) where it is not
// one: overlong forms, surrogates and code points above U+10FFFF are not.
int CharacterLength(std::string_view s) {
  // `s` must not be empty, since its first byte is read at once.
  const auto c = static_cast<unsigned char>(s[0]);
  int length;
  unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
  if (c < 0x80) return 1;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    // A second byte under A0 after E0 would spell a code point below U+0800, which has a shorter
    // form.
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  // Stops at the first byte that does not fit: F0 9F 98 'z' fails at i = 3 and gives -3, so 'z' is
  // read again as a character of its own.
  for (int i = 1; i < length; ++i) {
    if (static_cast<std::size_t>(i) >= s.size()) return -i;
    const auto next = static_cast<unsigned char>(s[i]);
    if (i == 1 ? !Continuation(next, low, high) : !Continuation(next)) return -i;
  }
  return length;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      const int length = CharacterLength(text.substr(i));
      if (length > 0)
        out.append(text.substr(i, static_cast<std::size_t>(length)));
      else
        out += kReplacement;
      // Either sign moves on by at least one byte, so the loop ends on malformed text too.
      i += static_cast<std::size_t>(length > 0 ? length : -length);
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out += kHex[u >> 4];
          out += kHex[u & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void AppendJsonNumber(std::string& out, double number) {
  out += std::isfinite(number) ? ShortestText(number) : "null";
}

void JsonObject::Name(std::string_view name) {
  // The text starts as a lone "{", so a size of 1 means no field yet and no comma. Repeated names
  // are not looked for.
  if (text_.size() > 1) text_ += ',';
  AppendJsonString(text_, name);
  text_ += ':';
}

JsonObject& JsonObject::String(std::string_view name, std::string_view text) {
  Name(name);
  AppendJsonString(text_, text);
  return *this;
}

JsonObject& JsonObject::Number(std::string_view name, double number) {
  Name(name);
  AppendJsonNumber(text_, number);
  return *this;
}

JsonObject& JsonObject::Integer(std::string_view name, std::int64_t number) {
  Name(name);
  // The longest 64-bit integer takes 20 characters with its sign, so to_chars cannot run out of
  // room.
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, number);
  text_.append(text, end.ptr);
  return *this;
}

JsonObject& JsonObject::NumberText(std::string_view name, std::string_view number) {
  Name(name);
  // Copied unquoted and unchecked: text that is not a JSON number would spoil the whole object.
  text_ += number;
  return *this;
}

JsonObject& JsonObject::Bool(std::string_view name, bool flag) {
  Name(name);
  text_ += flag ? "true" : "false";
  return *this;
}

JsonObject& JsonObject::Null(std::string_view name) {
  Name(name);
  text_ += "null";
  return *this;
}

JsonObject& JsonObject::Object(std::string_view name, const JsonObject& object) {
  Name(name);
  text_ += object.Text();
  return *this;
}

JsonObject& JsonObject::Array(std::string_view name, const JsonArray& array) {
  Name(name);
  text_ += array.Text();
  return *this;
}

JsonArray& JsonArray::Object(const JsonObject& object) {
  if (text_.size() > 1) text_ += ',';
  text_ += object.Text();
  return *this;
}

}  // namespace kw
