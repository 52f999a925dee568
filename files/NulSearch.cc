/*
 * Scans the text once with memchr on a thread the constructor starts, and joins that thread before
 * the answer is read.
 */
#include "files/NulSearch.h"

#include <cstring>
#include <system_error>

namespace kw {

NulSearch::NulSearch(std::string_view bytes) : bytes_(bytes) {
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
  if (bytes.size() < kBesideFrom) return;
  try {
    thread_ =
        std::thread([this] { found_ = std::memchr(bytes_.data(), 0, bytes_.size()) != nullptr; });
  } catch (const std::system_error&) {
    // no second thread to be had: the caller searches first
  }
#endif
}

NulSearch::~NulSearch() {
  if (thread_.joinable()) thread_.join();
}

bool NulSearch::Found() {
  if (thread_.joinable()) {
    thread_.join();
    // joinable() is false from here on, so this keeps Beside() true.
    done_ = true;
  }
  return found_;
}

}  // namespace kw
