#include "files/OutputBuffer.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "files/HugePages.h"
#include "files/Progress.h"
#include "files/SourceText.h"

namespace kw {

namespace {

// Shorter runs of the source are copied: a write of each would cost more.
constexpr std::size_t kBorrowAtLeast = std::size_t{64} << 10;

}  // namespace

void OutputBuffer::AppendSlow(std::string_view s) {
  while (!s.empty()) {
    if (room_ == 0) {
      ClosePiece();
      if (sink_ && inUse_ == windowChunks_) SendWindow();
      const std::size_t index = base_ + inUse_;
      ExpectGrowth(kChunkSize);
      if (index >= chunks_.size()) chunks_.resize(index + 1);
      if (!chunks_[index]) {
        std::unique_ptr<char[], ChunkDelete> chunk(
            static_cast<char*>(::operator new[](kChunkSize, std::align_val_t{kChunkSize})));
        // A small program stays in small pages; a large one fills whole
        // huge pages, so asking costs no memory.
        if (index > 0) AdviseHugePages(chunk.get(), kChunkSize);
        chunks_[index] = std::move(chunk);
      }
      cursor_ = pieceStart_ = chunks_[index].get();
      ++inUse_;
      room_ = kChunkSize;
      if (tProgress) tProgress->Show(tReadAt);
    }
    const std::size_t n = std::min(room_, s.size());
    std::memcpy(cursor_, s.data(), n);
    cursor_ += n;
    room_ -= n;
    s.remove_prefix(n);
  }
}

void OutputBuffer::AppendBorrowed(std::string_view s) {
  if (!sink_ || s.size() < kBorrowAtLeast) {
    Append(s);
    return;
  }
  ExpectGrowth(s.size());
  ClosePiece();
  pieces_.push_back({s.data(), s.size()});
  piecesHeld_ += s.size();
  // The window's chunks need not be full: its bytes are what is held.
  if (Held() >= windowChunks_ * kChunkSize) SendWindow();
  if (tProgress) tProgress->Show(tReadAt);
}

void OutputBuffer::ClosePiece() {
  if (cursor_ != pieceStart_) {
    pieces_.push_back({pieceStart_, static_cast<std::size_t>(cursor_ - pieceStart_)});
    piecesHeld_ += pieces_.back().Size;
  }
  pieceStart_ = cursor_;
}

void OutputBuffer::ClearWindow() {
  pieces_.clear();
  piecesHeld_ = 0;
  inUse_ = 0;
  cursor_ = pieceStart_ = nullptr;
  room_ = 0;
}

bool OutputBuffer::ResumeIn(const char* piece, std::size_t used, bool open) {
  for (std::size_t i = base_; i < base_ + inUse_; ++i) {
    char* const begin = chunks_[i].get();
    if (piece >= begin && piece < begin + kChunkSize) {
      pieceStart_ = begin + (piece - begin);
      cursor_ = pieceStart_ + used;
      if (!open) pieceStart_ = cursor_;
      inUse_ = i - base_ + 1;
      room_ = static_cast<std::size_t>(begin + kChunkSize - cursor_);
      return true;
    }
  }
  return false;
}

void OutputBuffer::ExpectGrowth(std::size_t bytes) const {
  const std::size_t size = Size();
  if (bytes > limit_ || size > limit_ - bytes) {
    if (sink_) sink_->TooLarge();
    throw std::bad_alloc();
  }
}

std::size_t OutputBuffer::Size() const { return flushed_ + Held(); }

OutputBuffer::~OutputBuffer() {
  if (writing_.valid()) writing_.wait();
}

void OutputBuffer::Wait() {
  if (writing_.valid()) writing_.get();
}

void OutputBuffer::SendWindow() {
  Wait();
  std::vector<std::pair<const char*, std::size_t>> pieces;
  ForEachPiece([&](const char* p, std::size_t n) { pieces.emplace_back(p, n); });
  OutputSink* sink = sink_;
  auto write = [sink, pieces = std::move(pieces)] {
    for (const auto& [p, n] : pieces) sink->Write(p, n);
  };
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  write();  // a WebAssembly build without threads: written now
#else
  try {
    writing_ = std::async(std::launch::async, write);
  } catch (const std::system_error&) {
    write();  // no second thread to be had: written now
  }
#endif
  flushed_ += Held();
  // The other window; its chunks were written before Wait returned.
  base_ = base_ == 0 ? windowChunks_ : 0;
  ClearWindow();
}

void OutputBuffer::TruncateTo(std::size_t bytes) {
  if (bytes < flushed_) {
    Wait();
    sink_->Truncate(bytes);
    flushed_ = bytes;
    base_ = 0;
    ClearWindow();
    return;
  }
  bytes -= flushed_;
  ClosePiece();
  // The pieces kept, whole; then the one the cut falls in, in part.  The
  // chunks' pieces lie one after another in their memory, so the filling
  // goes on where the last chunk byte kept ends.
  std::size_t kept = 0, i = 0;
  const Piece* lastInChunks = nullptr;
  auto inChunks = [&](const Piece& p) {
    for (std::size_t c = base_; c < base_ + inUse_; ++c)
      if (p.Data >= chunks_[c].get() && p.Data < chunks_[c].get() + kChunkSize) return true;
    return false;
  };
  for (; i < pieces_.size() && kept + pieces_[i].Size <= bytes; ++i) {
    kept += pieces_[i].Size;
    if (inChunks(pieces_[i])) lastInChunks = &pieces_[i];
  }
  const Piece last = lastInChunks ? *lastInChunks : Piece{nullptr, 0};
  Piece cut{nullptr, 0};
  if (i < pieces_.size() && bytes > kept) cut = {pieces_[i].Data, bytes - kept};
  const bool cutInChunks = cut.Size && inChunks(pieces_[i]);
  pieces_.resize(i);
  piecesHeld_ = kept;
  if (!cutInChunks && cut.Size) {
    pieces_.push_back(cut);
    piecesHeld_ += cut.Size;
  }
  const bool resumed = cutInChunks ? ResumeIn(cut.Data, cut.Size, true)
                       : last.Data ? ResumeIn(last.Data, last.Size, false)
                                   : false;
  if (!resumed) {
    inUse_ = 0;
    cursor_ = pieceStart_ = nullptr;
    room_ = 0;
  }
  if (!sink_) chunks_.resize(base_ + inUse_);  // an output held whole gives its memory back
}

void OutputBuffer::StreamTo(OutputSink& sink, std::size_t window) {
  sink_ = &sink;
  windowChunks_ = std::max<std::size_t>(1, window / kChunkSize);
}

void OutputBuffer::Flush() {
  if (!sink_) return;
  Wait();
  const std::size_t held = Held();
  ForEachPiece([&](const char* p, std::size_t n) { sink_->Write(p, n); });
  flushed_ += held;
  base_ = 0;
  ClearWindow();
}

std::string OutputBuffer::ToString() const {
  std::string s;
  s.reserve(Held());
  ForEachPiece([&](const char* p, std::size_t n) { s.append(p, n); });
  return s;
}

}  // namespace kw
