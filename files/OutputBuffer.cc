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

void OutputBuffer::AppendSlow(std::string_view s) {
  while (!s.empty()) {
    if (room_ == 0) {
      if (sink_ && inUse_ == windowChunks_) SendWindow();
      if (base_ + inUse_ == chunks_.size()) {
        ExpectGrowth(kChunkSize);
        std::unique_ptr<char[], ChunkDelete> chunk(
            static_cast<char*>(::operator new[](kChunkSize, std::align_val_t{kChunkSize})));
        // A small program stays in small pages; a large one fills whole
        // huge pages, so asking costs no memory.
        if (!chunks_.empty()) AdviseHugePages(chunk.get(), kChunkSize);
        chunks_.push_back(std::move(chunk));
      } else {
        ExpectGrowth(kChunkSize);
      }
      cursor_ = chunks_[base_ + inUse_++].get();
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
  inUse_ = 0;
  cursor_ = nullptr;
  room_ = 0;
}

void OutputBuffer::TruncateTo(std::size_t bytes) {
  if (bytes < flushed_) {
    Wait();
    sink_->Truncate(bytes);
    flushed_ = bytes;
    base_ = 0;
    inUse_ = 0;
    cursor_ = nullptr;
    room_ = 0;
    return;
  }
  bytes -= flushed_;
  const std::size_t keep = (bytes + kChunkSize - 1) / kChunkSize;
  inUse_ = keep;
  if (!sink_) chunks_.resize(keep);  // an output held whole gives its memory back
  if (keep == 0) {
    cursor_ = nullptr;
    room_ = 0;
    return;
  }
  const std::size_t used = bytes - (keep - 1) * kChunkSize;
  cursor_ = chunks_[base_ + keep - 1].get() + used;
  room_ = kChunkSize - used;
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
  inUse_ = 0;
  cursor_ = nullptr;
  room_ = 0;
}

std::string OutputBuffer::ToString() const {
  std::string s;
  s.reserve(Held());
  ForEachPiece([&](const char* p, std::size_t n) { s.append(p, n); });
  return s;
}

}  // namespace kw
