#include "convert/general/GeneralRun.h"

#include <string>

#include "convert/general/MoveWords.h"

namespace kw {

using namespace general;

void GeneralRun::SetBackModes(std::string& text) const {
  const ModalState& end = cut_.EndState;
  const ModalState& start = cut_.StartState;
  // The modes the cut began with, where its lines changed them.
  std::string words;
  auto word = [&](const std::string& w) {
    if (!words.empty()) words += ' ';
    words += w;
  };
  if (end.ArcPlane != start.ArcPlane) word(PlaneWord(start.ArcPlane));
  if (end.Incremental != start.Incremental) word(start.Incremental ? "G91" : "G90");
  if (end.ArcCentreAbsolute != start.ArcCentreAbsolute)
    word(start.ArcCentreAbsolute ? "G90.1" : "G91.1");
  if (end.FeedMode != start.FeedMode) word("G" + std::to_string(start.FeedMode));
  if (start.Feed.Set && end.Feed != start.Feed && !cut_.Lines.front().HasFeed)
    word("F" + start.Feed.Number.Text());
  if (start.Speed.Set && end.Speed != start.Speed) word("S" + start.Speed.Number.Text());
  if (!words.empty()) {
    text += words;
    text += "\r\n";
  }
}

}  // namespace kw
