#include "files/SourceText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kw {
namespace {

std::vector<std::string> Lines(const std::string& bytes) {
  LineCursor cursor(CutAtNul(bytes));
  std::vector<std::string> lines;
  std::string_view line;
  while (cursor.Next(line)) lines.emplace_back(line);
  return lines;
}

using L = std::vector<std::string>;

TEST(SourceText, LineEnds) {
  const struct {
    std::string bytes;
    L lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\rb\r\nc\nd", {"a", "b", "c", "d"}},
      {"a\n\rb", {"a", "", "b"}},  // LF then CR: two line ends
      {"a\r\r\nb", {"a", "", "b"}},
      {"\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"\n\n\n", {"", "", ""}},
      {std::string("a\nb\0c\nd", 7), {"a", "b"}},  // the first NUL ends the text
      {std::string("\0abc", 4), {}},
      {std::string("ab\0", 3), {"ab"}},
      {"\xEF\xBB\xBFG00 Z1\n", {"\xEF\xBB\xBFG00 Z1"}},  // a byte-order mark stays
      {"tab\there\x01\xFF", {"tab\there\x01\xFF"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Lines(c.bytes), c.lines) << testing::PrintToString(c.bytes);
}

TEST(SourceText, RewindReadsALineAgain) {
  LineCursor cursor("one\r\ntwo\nthree");
  std::string_view line;
  ASSERT_TRUE(cursor.Next(line));
  const std::size_t at = cursor.Position();
  ASSERT_TRUE(cursor.Next(line));
  EXPECT_EQ(line, "two");
  cursor.Rewind(at);
  ASSERT_TRUE(cursor.Next(line));
  EXPECT_EQ(line, "two");
  ASSERT_TRUE(cursor.Next(line));
  EXPECT_EQ(line, "three");
  EXPECT_FALSE(cursor.Next(line));
}

}  // namespace
}  // namespace kw
