#pragma once

#include <cstddef>
#include <string_view>

#include "cli/stop_signals.h"

namespace quorvane::cli {

// The temporary files that a stop signal must not leave behind: `name`
// (at most kMaxTemporaryNameSize bytes) in the folder open as `folder`.
// Register returns a slot for Unregister, or -1 when every slot is taken (the
// file is then not removed by a signal). RemoveTemporaryFiles removes them.
inline constexpr std::size_t kMaxTemporaryNameSize = 63;
int RegisterTemporaryFile(int folder, std::string_view name);
void UnregisterTemporaryFile(int slot);

}  // namespace quorvane::cli
