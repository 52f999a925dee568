// One line of G-code as a general reader sees it: a list of words, each a
// letter and a number.
//
// The rules are those of RS274/NGC: case does not matter; blanks (spaces
// and tabs) may stand anywhere outside comments, between and inside words,
// and mean nothing ("G01 Z -1.0" is G1 Z-1, "G1X1Y2" is G1 X1 Y2); "( )"
// encloses a comment and ";" starts one that runs to the end of the line;
// a "/" at the start marks a line the operator may skip; a line holding
// only "%" delimits the program.  Numbers have an optional sign, digits
// and an optional decimal point, no exponent.  Posts for other controls
// add: comments holding comments where the line's parentheses balance
// and no word lies between the first ")" and the one that balances the
// first "(" ("(2D Adaptive (Pocket))"; a letter followed by a number is a
// word there, as a control that ends the comment at its first ")" reads
// it), a line holding only a program number ("O1001 (PART)"), a UTF-8 byte-order mark at the start of the file, and axis
// letters with no number beside G28 ("G28 X", home X).  What this reader
// cannot follow (a parameter, an expression, any other O word, an unclosed
// comment) is reported with its reason, not guessed at.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "number/Decimal.h"

namespace kw {

struct TWord {
  char Letter = 0;            // "A" to "Z"
  Decimal Value;
  std::uint32_t LetterAt = 0;   // byte offset of the letter in the line
  std::uint32_t NumberAt = 0;   // the first byte after the letter
  std::uint32_t NumberEnd = 0;  // one past the number's last digit or point
  bool Spaced = false;          // blanks between the letter and the end of its number
};

struct TBlock {
  std::vector<TWord> Words;
  bool BlockDelete = false;     // the line starts with "/"
  bool Percent = false;         // a "%" line
  bool ProgramNumber = false;   // an "O1001" line: the program's number, and no word
  // X, Y or Z with no number after it ("G28 X", home that axis): bits 1, 2
  // and 4; only beside a G28 on the line.
  std::uint8_t BareAxes = 0;
  std::string_view Error;       // why the line cannot be read, or empty

  const TWord* Find(char letter) const {
    for (const TWord& w : Words)
      if (w.Letter == letter) return &w;
    return nullptr;
  }
};

// Reads `line` (without its line end) into `block`, which it clears first;
// its storage is reused from line to line.  `fileStart`: the line is the
// first of its file, where a UTF-8 byte-order mark before it is no part
// of it; anywhere else the mark is a character of the line.
void ReadBlock(std::string_view line, TBlock& block, bool fileStart = false);

// Where the program on a tape begins and ends.  A "%" line with nothing
// before it but blank lines and comments opens the tape; any other "%"
// line closes the program, and a control (LinuxCNC, Fanuc-style) reads no
// further: the lines after it are no part of the program.
class Tape {
 public:
  // Notes a line as read.
  void Note(const TBlock& block) {
    if (block.Percent) {
      closed_ = open_;
      open_ = true;
    } else if (!block.Words.empty() || block.ProgramNumber || block.BlockDelete) {
      open_ = true;
    }
  }
  // A line read in a short way holds code.
  void NoteCode() { open_ = true; }
  // The closing "%" has been read.
  bool Closed() const { return closed_; }

 private:
  bool open_ = false;    // a "%" now would close the program
  bool closed_ = false;
};

}  // namespace kw
