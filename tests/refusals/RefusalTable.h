// Every reason the conversion gives for refusing a program, in one table:
// the reason as the message gives it ("Line 12: <reason>: <the line>"), a
// short explanation for the machinist, and a program of our own that is
// refused so, with the line it names.
//
// The table is the list the README gives; its test checks that each
// program is refused with its reason on its line, that the README lists
// exactly the reasons of the table, and that every reason written in the
// code is in the table.  Where they disagree, the README's test prints the
// rows the README should hold.
#pragma once

#include <span>
#include <string_view>

namespace kw::test {

enum class RefusedBy {
  Reader,        // what the G-code reader cannot follow, under any rules
  GeneralRules,  // what the general rules cannot convert exactly
  LineRules,     // what makes the line rules unsound (--rules line)
};

struct RefusalEntry {
  std::string_view Reason;
  std::string_view Why;
  RefusedBy By;
  // A program refused so: its text, or "fixture:NAME" for a file of
  // tests/toolpath/fixtures/.  Empty for a guard no program is known to reach.
  std::string_view Program;
  int Line = 0;  // the line the refusal names
  double MaxStep = 0.5;
};

std::span<const RefusalEntry> RefusalTable();

}  // namespace kw::test
