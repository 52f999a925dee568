// The converted program, built in memory in fixed-size chunks: appending
// never moves what is already there, so memory stays at the output size
// (plus one chunk) and building it stays linear however large it grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

class OutputBuffer {
 public:
  // One huge page: chunks are allocated on its boundary so that, past the
  // first, each can be a single 2 MiB page (see HugePages.h).  The fuzz
  // build makes them tiny, so that lines straddle chunk boundaries there.
#ifdef KESTROW_OUTPUT_CHUNK_SIZE
  static constexpr std::size_t kChunkSize = KESTROW_OUTPUT_CHUNK_SIZE;
#else
  static constexpr std::size_t kChunkSize = std::size_t{2} << 20;
#endif

  void Append(std::string_view s) {
    if (s.empty()) return;  // before the first chunk there is no cursor to copy to
    if (s.size() <= room_) {
      std::memcpy(cursor_, s.data(), s.size());
      cursor_ += s.size();
      room_ -= s.size();
      return;
    }
    AppendSlow(s);
  }
  // A line followed by CR LF, as every output line is written.
  void AppendLine(std::string_view line) {
    Append(line);
    Append("\r\n");
  }

  std::size_t Size() const;
  // Drops everything after the first `bytes` (at most Size()).
  void TruncateTo(std::size_t bytes);

  // Growth past `bytes` in all throws std::bad_alloc, as the allocation
  // would on a system that does not overcommit.
  void LimitTo(std::size_t bytes) { limit_ = bytes; }
  bool Limited() const { return limit_ != SIZE_MAX; }
  // Throws std::bad_alloc now when `bytes` more would pass the limit.
  void ExpectGrowth(std::size_t bytes) const;
  bool Empty() const { return Size() == 0; }

  // Calls f(data, size) for each filled piece, in order.
  template <typename F>
  void ForEachPiece(F&& f) const {
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
      const std::size_t used = i + 1 < chunks_.size() ? kChunkSize : kChunkSize - room_;
      if (used) f(chunks_[i].get(), used);
    }
  }

  std::string ToString() const;

 private:
  void AppendSlow(std::string_view s);

  struct ChunkDelete {
    void operator()(char* p) const { ::operator delete[](p, std::align_val_t{kChunkSize}); }
  };
  std::vector<std::unique_ptr<char[], ChunkDelete>> chunks_;
  char* cursor_ = nullptr;
  std::size_t room_ = 0;
  std::size_t limit_ = SIZE_MAX;
};

}  // namespace kw
