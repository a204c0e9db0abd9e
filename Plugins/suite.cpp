#include "suite.hpp"

namespace kelvo {

void registerSuite() {
  static bool done = false;
  if (done) return;
  done = true;
  // Each deliverable adds its registration here as it arrives (one line each).
}

}  // namespace kelvo
