/*
 * Checks the JSON writer by comparing whole output texts. Two helpers give the append functions an
 * empty string and return what they wrote, so tables of inputs and expected texts can drive the
 * string and number tests. The last test chains the field methods and reads the finished object.
 */
#include "json/JsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kw {
namespace {

std::string Quoted(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

std::string Written(double number) {
  std::string out;
  AppendJsonNumber(out, number);
  return out;
}

TEST(JsonWriter, StringsAreEscapedAndAlwaysUtf8) {
  // The row with \x00 gives its length of 4, because a view made from the bare literal would end
  // at the first null. The malformed rows also fix how many U+FFFD come out: F0 9F 98 gives one
  // for three bytes, while ED A0 80 gives three.
  const struct {
    std::string_view text, json;
  } cases[] = {
      {"", R"("")"},
      {"G01 Z-1 (cut)", R"j("G01 Z-1 (cut)")j"},
      {"say \"Done.\" \\ back", R"("say \"Done.\" \\ back")"},
      {"\t\n\r\b\f", R"("\t\n\r\b\f")"},
      {std::string_view("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"pi\u00e8ce \u6df1\u3055 \U0001F600", "\"pi\u00e8ce \u6df1\u3055 \U0001F600\""},
      // Not UTF-8: a stray continuation, a lone lead, a cut-off character,
      // overlong forms, a surrogate, above U+10FFFF, bytes never in UTF-8.
      {"a\x80z", "\"a\uFFFDz\""},
      {"a\xC3z", "\"a\uFFFDz\""},
      {"a\xE6\xB7", "\"a\uFFFD\""},
      {"\xF0\x9F\x98z", "\"\uFFFDz\""},
      {"\xC0\xAF", "\"\uFFFD\uFFFD\""},
      {"\xE0\x80\xAF", "\"\uFFFD\uFFFD\uFFFD\""},
      {"\xED\xA0\x80", "\"\uFFFD\uFFFD\uFFFD\""},
      {"\xF4\x90\x80\x80", "\"\uFFFD\uFFFD\uFFFD\uFFFD\""},
      {"\xFE\xFF", "\"\uFFFD\uFFFD\""},
      // The edges that are UTF-8.
      {"\xC2\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF",
       "\"\xC2\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quoted(c.text), c.json) << c.json;
}

TEST(JsonWriter, NumbersAreTheShortestThatReadBack) {
  // 5e-324 is the smallest positive double. Infinity and NaN both have to come out as null.
  const struct {
    double number;
    const char* json;
  } cases[] = {
      {0, "0"},
      {22, "22"},
      {0.1, "0.1"},
      {-1.5, "-1.5"},
      {1.0 / 3, "0.3333333333333333"},
      {1e21, "1e+21"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(Written(c.number), c.json) << c.json;
}

TEST(JsonWriter, ObjectsAndArraysKeepTheOrderGiven) {
  JsonObject inner;
  inner.String("tool", "T1").Number("diameter_mm", 3.175);
  JsonArray list;
  // Reading the text here must not close the array, since objects are added to it afterwards.
  EXPECT_EQ(list.Text(), "[]");
  list.Object(inner).Object(JsonObject());
  JsonObject o;
  EXPECT_EQ(o.Text(), "{}");
  // -9007199254740993 is -(2^53 + 1), which no double holds, so the test fails if Integer goes
  // through a double.
  o.String("file", "a\"b.nc")
      .Integer("cuts", -9007199254740993)
      .NumberText("deepest", "0.50002")
      .Bool("rewritten", true)
      .Null("units")
      .Array("cutters", list)
      .Object("time_s", JsonObject().Number("source", 6));
  EXPECT_EQ(o.Text(),
            R"({"file":"a\"b.nc","cuts":-9007199254740993,"deepest":0.50002,"rewritten":true,)"
            R"("units":null,"cutters":[{"tool":"T1","diameter_mm":3.175},{}],)"
            R"("time_s":{"source":6}})");
}

}  // namespace
}  // namespace kw
