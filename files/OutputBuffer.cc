#include "files/OutputBuffer.h"

#include <algorithm>
#include <new>

#include "files/HugePages.h"

namespace kw {

void OutputBuffer::AppendSlow(std::string_view s) {
  while (!s.empty()) {
    if (room_ == 0) {
      ExpectGrowth(kChunkSize);
      std::unique_ptr<char[], ChunkDelete> chunk(
          static_cast<char*>(::operator new[](kChunkSize, std::align_val_t{kChunkSize})));
      // A small program stays in small pages; a large one fills whole
      // huge pages, so asking costs no memory.
      if (!chunks_.empty()) AdviseHugePages(chunk.get(), kChunkSize);
      chunks_.push_back(std::move(chunk));
      cursor_ = chunks_.back().get();
      room_ = kChunkSize;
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
  if (bytes > limit_ || size > limit_ - bytes) throw std::bad_alloc();
}

std::size_t OutputBuffer::Size() const {
  return chunks_.empty() ? 0 : chunks_.size() * kChunkSize - room_;
}

void OutputBuffer::TruncateTo(std::size_t bytes) {
  const std::size_t keep = (bytes + kChunkSize - 1) / kChunkSize;
  chunks_.resize(keep);
  if (keep == 0) {
    cursor_ = nullptr;
    room_ = 0;
    return;
  }
  const std::size_t used = bytes - (keep - 1) * kChunkSize;
  cursor_ = chunks_.back().get() + used;
  room_ = kChunkSize - used;
}

std::string OutputBuffer::ToString() const {
  std::string s;
  s.reserve(Size());
  ForEachPiece([&](const char* p, std::size_t n) { s.append(p, n); });
  return s;
}

}  // namespace kw
