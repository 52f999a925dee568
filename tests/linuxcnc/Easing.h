// What a program needs before LinuxCNC's interpreter will read it as the
// control it was written for reads it.  The easing changes only what
// LinuxCNC is stricter about than those controls, and is applied alike to
// a source and to its conversion:
//
//   - a comment holding comments ("(2D Adaptive (Pocket))"): LinuxCNC
//     stops at "Nested comment found"; the inner parentheses become
//     brackets, the comment's extent as the project's reader takes it
//     (balanced to the end of the line, else up to the first ")");
//   - a "%" line after a leader of comments or blank lines: LinuxCNC takes
//     "%" only on a program's first line ("Bad character '%' used"); the
//     leader's lines are left blank.
//
// A program-number line ("O1001", "O1001 (PART)") needs no easing: this
// LinuxCNC reads it and does nothing.  Line numbers are kept, so that
// LinuxCNC's errors name the program's own lines.
#pragma once

#include <string>
#include <string_view>

namespace kw::linuxcnc {

std::string EaseForLinuxCnc(std::string_view program);

// A tool table naming every tool the program may use (each number after a
// T, H or D word, comments included), none with a length offset: with the
// offsets zero, the moves LinuxCNC prints are the program's own.
std::string ToolTableFor(std::string_view program);

}  // namespace kw::linuxcnc
