#include "tests/linuxcnc/Easing.h"

#include <gtest/gtest.h>

namespace kw::linuxcnc {
namespace {

TEST(LinuxCncEasing, OnlyWhatLinuxCncIsStricterAboutIsEased) {
  const struct {
    const char* program;
    const char* eased;
  } cases[] = {
      // A comment holding comments, to where its parentheses balance.
      {"N2 (2D Adaptive (Pocket))\r\nG0 Z5 (lift (safe)) X1\r\n",
       "N2 (2D Adaptive [Pocket])\r\nG0 Z5 (lift [safe]) X1\r\n"},
      // Where they do not balance, the first ")" ends it, as the reader takes it.
      {"G0 X1 (a (b) Z5\n", "G0 X1 (a [b) Z5\n"},
      // After ";" the rest of the line is a comment, whatever it holds.
      {"G0 X1 ; (a (b))\n", "G0 X1 ; (a (b))\n"},
      // A leader of comments before the first "%" is left blank, lines kept.
      {"(peck drilling)\n\n%\nG0 Z1\n%\n", "\n\n%\nG0 Z1\n%\n"},
      {"%\nG0 Z1\n%\n", "%\nG0 Z1\n%\n"},
      // A "%" after code is no leader's end: LinuxCNC's error stands.
      {"G0 Z1\n%\n", "G0 Z1\n%\n"},
      // A program number, a plain comment: LinuxCNC reads them as they are.
      {"O1001 (BRACKET)\nG0 Z1 (lift)\n", "O1001 (BRACKET)\nG0 Z1 (lift)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(EaseForLinuxCnc(c.program), c.eased);
  }
}

TEST(LinuxCncEasing, TheToolTableNamesEveryToolWithNoOffset) {
  EXPECT_EQ(ToolTableFor("T2 M6\nG43 H 12\nG41 D3 (T1 D=3.)\nt2\nM6 T0\nG0 X1 Y2\n"),
            "T1 P1 Z0 D0 ;\nT2 P2 Z0 D0 ;\nT3 P3 Z0 D0 ;\nT12 P4 Z0 D0 ;\n");
  EXPECT_EQ(ToolTableFor("G0 X1\n"), "");
}

}  // namespace
}  // namespace kw::linuxcnc
