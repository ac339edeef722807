#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "runs/ensemble.h"
#include "simulation/extended.h"

namespace quorvane::runs::testing {

// The whole runs of tests/data/golden-runs.json, computed independently of
// this program.
const nlohmann::json& GoldenRuns();

// The text of a state file holding a golden run's "initial" bodies (hex-float
// values), with a comment line and blank separation as a person would write it.
std::string StateFileText(const nlohmann::json& initial);

// A new path in the test's temporary directory; whatever is made there is
// removed when the test process ends.
std::string NewTempPath();

// Writes `contents` to a new file in the test's temporary directory and
// returns its path.
std::string WriteTempFile(std::string_view contents);

// Makes a new empty directory in the test's temporary directory, removed
// with its contents when the test process ends, and returns its path with a
// final '/'.
std::string MakeTempDirectory();

// Makes a character device node `name` (major, minor) in `directory`, as
// the system's own would be (1, 3 is a null device, 1, 7 a full one), and
// returns its path; "" when the process may not (only root may). POSIX
// systems only.
std::string MakeCharacterDevice(const std::string& directory, const std::string& name,
                                unsigned major, unsigned minor);

// The names in a directory, sorted.
std::vector<std::string> DirectoryEntries(const std::string& directory);

// The whole contents of a file ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);

// The lines of `text`, each without its final '\n'.
std::vector<std::string> Lines(const std::string& text);

// A finished run whose bodies end at the corners of a 3-4-5 and a 5-12-13
// triangle scaled by `scale`, after 1000 steps.
EnsembleRun FinishedRun(std::uint32_t seed, Extended scale);

// A run whose bodies 1 and 2 collided along y at step 251.
EnsembleRun CollidedRun(std::uint32_t seed);

}  // namespace quorvane::runs::testing
