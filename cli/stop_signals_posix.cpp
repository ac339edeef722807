#include "cli/stop_signals_posix.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace quorvane::cli {
namespace {

static_assert(kSignalHangUp == SIGHUP && kSignalInterrupt == SIGINT && kSignalQuit == SIGQUIT &&
                  kSignalBrokenPipe == SIGPIPE && kSignalTerminate == SIGTERM,
              "the stop signals' numbers are the system's");

// A registered temporary file: the folder's descriptor (-1 when the slot is
// free, kClaimed while it is being filled) and the name in it. The handler
// reads the name only once the descriptor is set, after the name was written.
constexpr int kClaimed = -2;
struct TemporarySlot {
  std::atomic<int> folder{-1};
  char name[kMaxTemporaryNameSize + 1] = {};
};
std::array<TemporarySlot, 16> temporary_slots;

}  // namespace

void RaiseStopSignal(int signal) { ::raise(signal); }

int RegisterTemporaryFile(int folder, std::string_view name) {
  if (folder < 0 || name.size() > kMaxTemporaryNameSize) {
    return -1;
  }
  for (std::size_t i = 0; i < temporary_slots.size(); ++i) {
    TemporarySlot& slot = temporary_slots[i];
    int free = -1;
    if (slot.folder.compare_exchange_strong(free, kClaimed)) {
      std::fill(std::begin(slot.name), std::end(slot.name), '\0');
      std::copy(name.begin(), name.end(), slot.name);
      slot.folder.store(folder);
      return static_cast<int>(i);
    }
  }
  return -1;
}

void UnregisterTemporaryFile(int slot) {
  if (slot >= 0 && static_cast<std::size_t>(slot) < temporary_slots.size()) {
    temporary_slots[static_cast<std::size_t>(slot)].folder.store(-1);
  }
}

void RemoveTemporaryFiles() {
  for (TemporarySlot& slot : temporary_slots) {
    const int folder = slot.folder.load();
    if (folder >= 0) {
      ::unlinkat(folder, slot.name, 0);
    }
  }
}

}  // namespace quorvane::cli
