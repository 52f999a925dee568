// JSON text (RFC 8259) for what this system reports to scripts: an object
// is built field by field, in the order given, and its text read at the
// end.  Only writing; nothing here reads JSON.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kw {

// `text` as a JSON string: quotes, backslashes and control characters
// escaped; every byte sequence that is not UTF-8 becomes U+FFFD, one for
// each of its longest parts that could have begun a character.
void AppendJsonString(std::string& out, std::string_view text);

// `number` in the shortest text that reads back as the same double; null
// for one that is not finite, which JSON cannot write.
void AppendJsonNumber(std::string& out, double number);

class JsonArray;

class JsonObject {
 public:
  JsonObject& String(std::string_view name, std::string_view text);
  JsonObject& Number(std::string_view name, double number);
  JsonObject& Integer(std::string_view name, std::int64_t number);
  // A number already written in JSON's form (a Decimal's text: "0.5", "12").
  JsonObject& NumberText(std::string_view name, std::string_view number);
  JsonObject& Bool(std::string_view name, bool flag);
  JsonObject& Null(std::string_view name);
  JsonObject& Object(std::string_view name, const JsonObject& object);
  JsonObject& Array(std::string_view name, const JsonArray& array);

  std::string Text() const { return text_ + '}'; }

 private:
  void Name(std::string_view name);
  std::string text_ = "{";
};

class JsonArray {
 public:
  JsonArray& Object(const JsonObject& object);
  std::string Text() const { return text_ + ']'; }

 private:
  std::string text_ = "[";
};

}  // namespace kw
