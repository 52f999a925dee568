#include "gcode/Block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kw {
namespace {

// The words of a line as "G1 X12.446 Y46.228", or the reader's error.
std::string Words(std::string_view line) {
  TBlock b;
  ReadBlock(line, b);
  if (!b.Error.empty()) return "error: " + std::string(b.Error);
  std::string s = b.BlockDelete ? "/" : b.Percent ? "%" : "";
  for (const TWord& w : b.Words) {
    if (!s.empty() && s != "/") s += ' ';
    s += w.Letter;
    s += w.Value.Text();
  }
  return s;
}

TEST(ReadBlock, WordsAsAGeneralReaderSeesThem) {
  const struct {
    const char* line;
    const char* words;
  } cases[] = {
      {"G01 X10 Y20 Z-1.5", "G1 X10 Y20 Z-1.5"},
      {"G1X12.446Y46.228", "G1 X12.446 Y46.228"},          // glued
      {"G01 Z -1.0000 F 1500.0000", "G1 Z-1 F1500"},       // blanks inside words
      {"g01\tx1.5\ty-2", "G1 X1.5 Y-2"},                   // tabs, lower case
      {"G001 X1 2", "G1 X12"},                            // blanks inside a number
      {"N5 G01 Z-6. F300", "N5 G1 Z-6 F300"},
      {"G91.1 G38.2", "G91.1 G38.2"},
      {"G0 X+.5 Y-.25", "G0 X0.5 Y-0.25"},
      {"G00 (MOVE TO XY) X1 Y2", "G0 X1 Y2"},              // letters in comments are no words
      {"G01 X1 ; Z-5 to the end", "G1 X1"},
      {"(only a comment)", ""},
      {"", ""},
      {"   %  ", "%"},
      {"/G1 X1", "/G1 X1"},
      {"G1 X1E2", "G1 X1 E2"},  // no exponents: E2 is a word of its own
      {"#1=2", "error: a parameter or an expression"},
      {"G1 X[1+2]", "error: a parameter or an expression"},
      {"G1 X#3", "error: a parameter or an expression"},
      {"O100 sub", "error: an O word (a subroutine or program flow)"},
      // What other controls' posts write.
      {"(2D Adaptive (Pocket)) G1 X1", "G1 X1"},  // balanced: one comment
      {"(a (b) G1 X1", "G1 X1"},                  // unbalanced: the first ")" closes it
      {"(PART (A) FINISH)", ""},                  // no letter with a number after "(A)"
      {"(T1 (D=6.35) CR=0.5)", ""},
      // Words after the first ")": a control carries them out.
      {"(a (b) G1 Z-2 (c))", "error: a comment within a comment with G-code words after its "
                             "first \")\", where a control ends the comment and carries them out"},
      {"(a (b) Z -2)", "error: a comment within a comment with G-code words after its "
                       "first \")\", where a control ends the comment and carries them out"},
      {"(a (b) X#1)", "error: a comment within a comment with G-code words after its "
                      "first \")\", where a control ends the comment and carries them out"},
      {"O1001 (PART)", ""},                       // a program number
      {"O1001 (PART (A))", ""},
      {":1001", ""},                              // ":" for the O of a program number
      {": (PGM, NAME=\"1001\")", ""},
      {":1001 G1 X1", "error: an O word (a subroutine or program flow)"},
      {"O1001 G1 X1", "error: an O word (a subroutine or program flow)"},
      {"\xEF\xBB\xBFG0 Z5", "error: a character that is no part of a word"},  // not at the file's start
      {"G28 X", "G28"},                           // home X: the letter is kept aside
      {"G0 X", "error: a letter without a number"},
      {"G0 Z5 (lift", "error: a comment that is not closed"},
      {"G01 X1,5", "error: a character that is no part of a word"},
      {"G01 X1.5.2", "error: a character that is no part of a word"},
      {"G01 X", "error: a letter without a number"},
      {"G1 X12345678901234567890", "error: a number with more digits than can be followed exactly"},
      {"% text", "error: text after a \"%\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Words(c.line), c.words) << c.line;
}

TEST(ReadBlock, AByteOrderMarkOnlyAtTheStartOfTheFile) {
  TBlock b;
  ReadBlock("\xEF\xBB\xBFG0 Z5", b, true);
  ASSERT_TRUE(b.Error.empty());
  ASSERT_EQ(b.Words.size(), 2u);
  EXPECT_EQ(b.Words[0].LetterAt, 3u);  // offsets count the mark's bytes
  ReadBlock("G0 Z5 \xEF\xBB\xBF", b, true);
  EXPECT_EQ(b.Error, "a character that is no part of a word");
}

TEST(ReadBlock, WordsKnowWhereTheirNumbersStand) {
  TBlock b;
  const std::string line = "G01 Z -1.0000 F100";
  ReadBlock(line, b);
  ASSERT_EQ(b.Words.size(), 3u);
  const TWord& z = b.Words[1];
  EXPECT_EQ(line.substr(z.LetterAt, 1), "Z");
  EXPECT_EQ(line.substr(z.NumberAt, z.NumberEnd - z.NumberAt), " -1.0000");
  EXPECT_TRUE(z.Spaced);
  EXPECT_FALSE(b.Words[2].Spaced);
}

// The line at which the closing "%" ends the program, or 0.
TEST(Tape, TheClosingPercentIsAnyButTheOneBeforeAllCode) {
  const struct {
    std::vector<std::string> lines;
    int closes;
  } cases[] = {
      {{"%", "G0 X1", "%", "G0 X2"}, 3},
      {{"", "(header)", "%", "G0 X1", "%"}, 5},  // blanks and comments before the tape's start
      {{"G0 X1", "%", "G0 X2"}, 2},              // no opening "%": the first one closes
      {{"N1", "%"}, 2},
      {{"O1001", "%"}, 2},
      {{"%", "%"}, 2},
      {{"%", "(only notes)", "G0 X1"}, 0},
  };
  for (const auto& c : cases) {
    Tape tape;
    TBlock block;
    int closes = 0;
    for (std::size_t i = 0; i < c.lines.size() && !closes; ++i) {
      ReadBlock(c.lines[i], block);
      tape.Note(block);
      if (tape.Closed()) closes = static_cast<int>(i) + 1;
    }
    EXPECT_EQ(closes, c.closes) << c.lines[0];
  }
}

}  // namespace
}  // namespace kw
