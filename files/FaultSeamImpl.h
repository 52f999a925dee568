// Inside the file layer: the hook the platform's calls ask.
#pragma once

#include <functional>

#include "files/FaultSeam.h"

namespace kw::io {

std::function<Fault(Call)>& Hook();

inline Fault Injected(Call call) {
  const auto& hook = Hook();
  return hook ? hook(call) : Fault::None;
}

}  // namespace kw::io
