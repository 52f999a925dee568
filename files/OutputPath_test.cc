#include "files/OutputPath.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

struct Case {
  const char* source;
  const char* output;
};

TEST(OutputPath, WindowsSeparators) {
  const Case cases[] = {
      {"C:\\cam\\board.txt", "C:\\cam\\board_KW.ngc"},
      {"C:\\cam\\board", "C:\\cam\\board_KW.ngc"},
      {"C:\\cam\\board.drill.txt", "C:\\cam\\board.drill_KW.ngc"},
      {"C:\\my.cam\\board", "C:\\my.cam\\board_KW.ngc"},
      {"C:\\cam\\board.", "C:\\cam\\board_KW.ngc"},
      {"C:\\cam\\.txt", "C:\\cam\\_KW.ngc"},
      {"C:/cam/my.dir/board", "C:/cam/my.dir/board_KW.ngc"},
      {"C:board.txt", "C:board_KW.ngc"},
      {"D:.nc", "D:_KW.ngc"},
      {"board.txt", "board_KW.ngc"},
  };
  for (const Case& c : cases) EXPECT_EQ(OutputPathFor(c.source, "\\/:"), c.output) << c.source;
}

TEST(OutputPath, LinuxSeparators) {
  const Case cases[] = {
      {"/home/cnc/board.txt", "/home/cnc/board_KW.ngc"},
      {"/home/cnc/my.jobs/board", "/home/cnc/my.jobs/board_KW.ngc"},
      {"/home/cnc/.txt", "/home/cnc/_KW.ngc"},
      {"board.tap", "board_KW.ngc"},
      {"./board", "./board_KW.ngc"},
      {"a\\b.c\\d", "a\\b_KW.ngc"},  // a backslash is an ordinary name character here
  };
  for (const Case& c : cases) EXPECT_EQ(OutputPathFor(c.source, "/"), c.output) << c.source;
}

}  // namespace
}  // namespace kw
