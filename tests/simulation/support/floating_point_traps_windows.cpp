#include <cfenv>

#include "tests/simulation/support/floating_point_traps.h"

namespace quorvane::testing {
namespace {

// An exception traps when its mask bit is clear: in the x87 control word at
// the exception's flag bit, in SSE's control register seven bits higher.
int SetTraps(int excepts, bool trap) {
  std::fenv_t environment;
  if (std::fegetenv(&environment) != 0) {
    return -1;
  }
  const int before = ~environment.__control_word & FE_ALL_EXCEPT;
  const auto bits = static_cast<unsigned>(excepts & FE_ALL_EXCEPT);
  if (trap) {
    environment.__control_word &= static_cast<unsigned short>(~bits);
    environment.__mxcsr &= ~(bits << 7U);
  } else {
    environment.__control_word |= static_cast<unsigned short>(bits);
    environment.__mxcsr |= bits << 7U;
  }
  return std::fesetenv(&environment) == 0 ? before : -1;
}

}  // namespace

int EnableTraps(int excepts) { return SetTraps(excepts, true); }
int DisableTraps(int excepts) { return SetTraps(excepts, false); }

}  // namespace quorvane::testing
