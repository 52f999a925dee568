#include "files/OutputBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kw {
namespace {

// A sink that keeps what it is given, and how.
class StringSink : public OutputSink {
 public:
  void Write(const char* data, std::size_t size) override {
    text.append(data, size);
    ++writes;
  }
  void Truncate(std::uint64_t size) override { text.resize(size); }
  [[noreturn]] void TooLarge() override { throw std::bad_alloc(); }
  std::string text;
  int writes = 0;
};

// The bytes of a source that the buffer may borrow: each position tells
// its offset, so that a piece in the wrong place shows.
std::string Source(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

struct Step {
  enum { Copy, Borrow, Truncate } what;
  std::size_t from, size;  // in the source; for Truncate, size is the length kept
};

constexpr std::size_t kK = 1024, kM = kK * kK;

// Copies and borrowed runs in any order, long and short, across chunks and
// windows, and cuts back into each kind of piece (and past a window sent):
// the sink receives exactly the bytes a string built the same way holds.
TEST(OutputBuffer, BorrowedRunsAndCopiesComeOutInOrder) {
  const std::string source = Source(12 * kM);
  const struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"copies only", {{Step::Copy, 0, 3 * kM}, {Step::Copy, 5, 100}}},
      {"borrowed between copies",
       {{Step::Copy, 0, 10}, {Step::Borrow, 10, kM}, {Step::Copy, 7, 20}, {Step::Borrow, 3 * kM, kM}}},
      {"a short run is copied", {{Step::Borrow, 1, 100}, {Step::Borrow, 200, 64 * kK - 1}}},
      {"windows sent by borrowed bytes alone",
       {{Step::Borrow, 0, kM}, {Step::Borrow, kM, 5 * kM}, {Step::Copy, 0, 3 * kM},
        {Step::Borrow, 6 * kM, 5 * kM}, {Step::Copy, 11, 5}}},
      {"cut inside a borrowed run",
       {{Step::Copy, 0, 100}, {Step::Borrow, kM, kM}, {Step::Truncate, 0, 100 + kM / 2},
        {Step::Copy, 50, 10}}},
      {"cut inside a copy after a borrowed run",
       {{Step::Copy, 0, 100}, {Step::Borrow, kM, kM}, {Step::Copy, 9, 300},
        {Step::Truncate, 0, 100 + kM + 150}, {Step::Copy, 40, 3 * kM}}},
      {"cut back to a copy before a borrowed run",
       {{Step::Copy, 0, 100}, {Step::Borrow, kM, kM}, {Step::Copy, 9, 300},
        {Step::Truncate, 0, 60}, {Step::Copy, 1, 40}, {Step::Borrow, 2 * kM, kM}}},
      {"cut to nothing", {{Step::Borrow, 0, kM}, {Step::Truncate, 0, 0}, {Step::Copy, 3, 30}}},
      {"cut back into what was written",
       {{Step::Copy, 0, 3 * kM}, {Step::Borrow, 0, 3 * kM}, {Step::Truncate, 0, kM},
        {Step::Borrow, 5, kM}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool streamed : {true, false}) {
      StringSink sink;
      OutputBuffer out;
      if (streamed) out.StreamTo(sink, 2 * kM);
      std::string expected;
      for (const Step& s : c.steps) {
        if (s.what == Step::Truncate) {
          out.TruncateTo(s.size);
          expected.resize(s.size);
        } else {
          const std::string_view piece(source.data() + s.from, s.size);
          if (s.what == Step::Copy) out.Append(piece); else out.AppendBorrowed(piece);
          expected += piece;
        }
        ASSERT_EQ(out.Size(), expected.size());
      }
      if (streamed) {
        out.Flush();
        EXPECT_EQ(sink.text, expected);
      } else {
        EXPECT_EQ(out.ToString(), expected);
      }
    }
  }
}

// Held whole, the buffer owns every byte: the source may go away.
TEST(OutputBuffer, WithoutASinkBorrowedBytesAreCopied) {
  std::string source = Source(2 * kM);
  OutputBuffer out;
  out.AppendBorrowed(source);
  const std::string before = source;
  source.assign(source.size(), 'x');
  EXPECT_EQ(out.ToString(), before);
}

// A long run goes to the sink as one write from where it lies.
TEST(OutputBuffer, ALongRunIsWrittenInOnePiece) {
  const std::string source = Source(kM);
  StringSink sink;
  OutputBuffer out;
  out.StreamTo(sink, 2 * kM);
  out.Append("G21\r\n");
  out.AppendBorrowed(source);
  out.Append("M30\r\n");
  out.Flush();
  EXPECT_EQ(sink.text, "G21\r\n" + source + "M30\r\n");
  EXPECT_EQ(sink.writes, 3);
}

}  // namespace
}  // namespace kw
