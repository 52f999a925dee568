// The search for a large text's first NUL byte (see SourceText.h) on a
// second thread, while the caller goes on reading the text as if it held
// none.  On a mapped source the search is then what first touches each
// page, ahead of the reader: under virtualisation each first touch of a
// 4 KiB page traps to the host (some 0.1 s for 100 MB), which the reader
// would otherwise wait for itself.  The caller must do its work again,
// with the text cut at the NUL, where Found() says there is one.
#pragma once

#include <cstddef>
#include <string_view>
#include <thread>

namespace kw {

class NulSearch {
 public:
  // Starts the search where `bytes` are large and a thread can be had.
  explicit NulSearch(std::string_view bytes);
  ~NulSearch();  // waits for the search
  NulSearch(const NulSearch&) = delete;
  NulSearch& operator=(const NulSearch&) = delete;

  // Whether the search runs beside the caller; if not, the caller reads the
  // text the ordinary way (CutAtNul first).
  bool Beside() const { return thread_.joinable() || done_; }
  // Whether the bytes hold a NUL; waits for the search.  Only where Beside().
  bool Found();

  // From this size on a search beside the reader is worth a thread.
  static constexpr std::size_t kBesideFrom = std::size_t{4} << 20;

 private:
  std::string_view bytes_;
  std::thread thread_;
  bool done_ = false;
  bool found_ = false;
};

}  // namespace kw
