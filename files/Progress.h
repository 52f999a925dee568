// Progress of the runs on one thread, for a display: each new chunk of
// output shows how far the source has been read.  Costs nothing where no
// display is set.
#pragma once

#include <cstddef>

namespace kw {

class Progress {
 public:
  virtual ~Progress() = default;
  // `read`: bytes of the source read so far by the rules now running.
  virtual void Show(std::size_t read) = 0;
};

inline thread_local Progress* tProgress = nullptr;

// Sets `p` as this thread's display for the life of the object.
class ShowProgress {
 public:
  explicit ShowProgress(Progress* p) : old_(tProgress) { tProgress = p; }
  ~ShowProgress() { tProgress = old_; }
  ShowProgress(const ShowProgress&) = delete;
  ShowProgress& operator=(const ShowProgress&) = delete;

 private:
  Progress* old_;
};

}  // namespace kw
