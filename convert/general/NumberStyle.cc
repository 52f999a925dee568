#include "convert/general/NumberStyle.h"

namespace kw {

WholeForm WholeFormOf(char letter, std::string_view number) {
  switch (letter) {
    case 'X': case 'Y': case 'Z': case 'I': case 'J': case 'K': case 'R':
    case 'x': case 'y': case 'z': case 'i': case 'j': case 'k': case 'r':
      break;
    default:
      return WholeForm::None;
  }
  bool point = false, nonZero = false, digits = false;
  for (const char c : number) {
    if (c >= '0' && c <= '9') {
      if (point && c != '0') return WholeForm::None;  // a fraction
      nonZero |= c != '0';
      digits |= !point;
    } else if (c == '.') {
      point = true;
    }  // a sign or a blank
  }
  // ".0" is 0; a number that starts with its point has no whole part to
  // read alike anyway.
  if (!nonZero || !digits) return WholeForm::None;
  return point ? WholeForm::WithPoint : WholeForm::WithoutPoint;
}

WholeForm LineWholeForm(std::string_view line, const TBlock& block) {
  WholeForm form = WholeForm::None;
  for (const TWord& w : block.Words) {
    switch (WholeFormOf(w.Letter, line.substr(w.NumberAt, w.NumberEnd - w.NumberAt))) {
      case WholeForm::WithoutPoint: return WholeForm::WithoutPoint;
      case WholeForm::WithPoint: form = WholeForm::WithPoint; break;
      case WholeForm::None: break;
    }
  }
  return form;
}

bool WholeNumbersNeedPoint(std::string_view text) {
  // Line by line, as the general reader reads them; which line end is
  // which does not matter, words never running across one.
  // The lines after the closing "%" are no part of the program.
  TBlock block;
  Tape tape;
  std::size_t at = 0;
  while (at < text.size() && !tape.Closed()) {
    std::size_t end = at;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    const std::string_view line = text.substr(at, end - at);
    ReadBlock(line, block, at == 0);
    tape.Note(block);
    if (LineWholeForm(line, block) == WholeForm::WithoutPoint) return false;
    at = end + 1;
  }
  return true;
}

void AppendNumber(const Decimal& v, bool points, std::string& out) {
  v.AppendText(out);
  if (v.Scale() == 0 && points) out += '.';
}

std::string NumberText(const Decimal& v, bool points) {
  std::string text;
  AppendNumber(v, points, text);
  return text;
}

}  // namespace kw
