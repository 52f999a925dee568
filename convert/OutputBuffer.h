// The converted program, built in memory in fixed-size chunks: appending
// never moves what is already there, so memory stays at the output size
// (plus one chunk) and building it stays linear however large it grows.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

class OutputBuffer {
 public:
  static constexpr std::size_t kChunkSize = std::size_t{1} << 20;

  void Append(std::string_view s) {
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

  std::vector<std::unique_ptr<char[]>> chunks_;
  char* cursor_ = nullptr;
  std::size_t room_ = 0;
};

}  // namespace kw
