// The converted program as it is made, in fixed-size chunks: appending
// never moves what is already there.  With a sink (the output file being
// written) two windows of chunks are held in memory: a full window goes to
// the sink on a second thread while the other fills, and its chunks are
// filled again once written, so memory stays bounded however large the
// output grows and writing overlaps converting.  Without a sink the whole
// output stays in memory.
//
// The output is a row of pieces: the filled parts of chunks and, with a
// sink, long runs of the source copied unchanged, which are written
// straight from the source's own memory instead of through a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

// Where a streamed output goes.  Each call throws what stops the run.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Appends the bytes at the end of what the sink holds.
  virtual void Write(const char* data, std::size_t size) = 0;
  // Keeps the first `size` bytes written and drops the rest.
  virtual void Truncate(std::uint64_t size) = 0;
  // The output would grow past the limit the sink's owner set.
  [[noreturn]] virtual void TooLarge() = 0;
};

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
  // What a streamed output holds in memory at most.
  static constexpr std::size_t kDefaultWindow = std::size_t{16} << 20;

  OutputBuffer() = default;
  ~OutputBuffer();  // waits for a window being written
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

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
  // Bytes that stay where they are, unchanged, as long as the buffer is
  // used (the source's text): with a sink a long run of them is written
  // from there; else, or when short, they are copied.
  void AppendBorrowed(std::string_view s);
  // A line followed by CR LF, as every output line is written.
  void AppendLine(std::string_view line) {
    Append(line);
    Append("\r\n");
  }

  // Everything appended and kept, also what went to the sink.
  std::size_t Size() const;
  // Drops everything after the first `bytes` (at most Size()).
  void TruncateTo(std::size_t bytes);

  // Growth past `bytes` in all throws std::bad_alloc, as the allocation
  // would on a system that does not overcommit (with a sink: the sink's
  // TooLarge).
  void LimitTo(std::size_t bytes) { limit_ = bytes; }
  bool Limited() const { return limit_ != SIZE_MAX; }
  // Throws now when `bytes` more would pass the limit.
  void ExpectGrowth(std::size_t bytes) const;
  bool Empty() const { return Size() == 0; }

  // From here on, whole windows of `window` bytes (rounded to chunks, at
  // least one) go to `sink`, which must outlive the buffer's use.  Call it
  // while the buffer is empty.
  void StreamTo(OutputSink& sink, std::size_t window = kDefaultWindow);
  bool Streamed() const { return sink_ != nullptr; }
  // Hands everything held to the sink and waits until it is written (at
  // the end of the run).
  void Flush();

  // Calls f(data, size) for each piece held, in order: all of the output
  // unless it is streamed.
  template <typename F>
  void ForEachPiece(F&& f) const {
    for (const Piece& p : pieces_) f(p.Data, p.Size);
    if (cursor_ != pieceStart_) f(pieceStart_, static_cast<std::size_t>(cursor_ - pieceStart_));
  }

  std::string ToString() const;

 private:
  void AppendSlow(std::string_view s);
  // Sends the window being filled to the sink, on the second thread where
  // one can be started, and starts filling the other.
  void SendWindow();
  // Waits for the window being written; throws what stopped its writing.
  void Wait();
  std::size_t Held() const {
    return piecesHeld_ + static_cast<std::size_t>(cursor_ - pieceStart_);
  }
  // Ends the piece being filled at the cursor; the next starts there.
  void ClosePiece();
  // Drops the window's pieces; the next append starts a chunk.
  void ClearWindow();
  // Goes on filling the window's chunk that holds the piece starting at
  // `piece`, `used` bytes into it, which stay in the piece being filled if
  // `open`; false where no chunk of the window holds it.
  bool ResumeIn(const char* piece, std::size_t used, bool open);

  struct ChunkDelete {
    void operator()(char* p) const { ::operator delete[](p, std::align_val_t{kChunkSize}); }
  };
  std::vector<std::unique_ptr<char[], ChunkDelete>> chunks_;  // allocated, kept for reuse
  std::size_t base_ = 0;   // the window being filled starts at chunks_[base_]
  std::size_t inUse_ = 0;  // chunks_[base_, base_ + inUse_) hold output; the last has room_ left
  char* cursor_ = nullptr;
  std::size_t room_ = 0;
  struct Piece {
    const char* Data;
    std::size_t Size;
  };
  std::vector<Piece> pieces_;  // the window's, before the one being filled
  std::size_t piecesHeld_ = 0;  // their bytes
  char* pieceStart_ = nullptr;  // the one being filled: [pieceStart_, cursor_)
  std::size_t limit_ = SIZE_MAX;
  OutputSink* sink_ = nullptr;
  std::size_t windowChunks_ = SIZE_MAX;
  std::size_t flushed_ = 0;  // bytes handed to the sink
  std::future<void> writing_;  // the window being written
};

}  // namespace kw
