#include "cli/stop_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace quorvane::cli {
namespace {

std::atomic<int> stop_mode{static_cast<int>(StopMode::kExit)};
std::atomic<int> received_signal{0};

// A registered temporary file: the folder's descriptor (-1 when the slot is
// free, kClaimed while it is being filled) and the name in it. The handler
// reads the name only once the descriptor is set, after the name was written.
constexpr int kClaimed = -2;
struct TemporarySlot {
  std::atomic<int> folder{-1};
  char name[kMaxTemporaryNameSize + 1] = {};
};
std::array<TemporarySlot, 16> temporary_slots;

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler needs lock-free atomics");

}  // namespace

StopMode SetStopMode(StopMode mode) {
  return static_cast<StopMode>(stop_mode.exchange(static_cast<int>(mode)));
}

const std::atomic<int>& ReceivedStopSignal() { return received_signal; }

bool OnStopSignal(int signal) {
  int first = 0;
  const bool repeated = !received_signal.compare_exchange_strong(first, signal);
  switch (static_cast<StopMode>(stop_mode.load())) {
    case StopMode::kExit:
      return true;
    case StopMode::kFinish:
      return repeated || signal == SIGPIPE;
    case StopMode::kDefer:
      return false;
  }
  return true;
}

DeferStopSignals::DeferStopSignals() : previous_(SetStopMode(StopMode::kDefer)) {}

DeferStopSignals::~DeferStopSignals() {
  SetStopMode(previous_);
  if (previous_ == StopMode::kExit) {
    if (const int signal = received_signal.load()) {
      ::raise(signal);
    }
  }
}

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
