// Faults found by fuzzing, each kept as the case that showed it.
#include <gtest/gtest.h>

#include <string>

#include "convert/ConvertFile.h"
#include "files/OutputBuffer.h"

namespace kw {
namespace {

// A source of one empty line appended "" to a buffer with no chunk yet:
// memcpy to a null cursor, undefined even for no bytes (UBSan stopped).
TEST(FuzzRegression, AnEmptyFirstLineIsAppendedToAnEmptyBuffer) {
  OutputBuffer out;
  out.Append("");
  EXPECT_TRUE(out.Empty());
  out.AppendLine("");
  EXPECT_EQ(out.ToString(), "\r\n");

  OutputBuffer run;
  const ConversionResult r = ConvertText("\n", 0.1, run);
  EXPECT_FALSE(r.EmptyFile || r.Failed || r.Error);
  EXPECT_EQ(run.ToString(), "\r\n");
}

}  // namespace
}  // namespace kw
