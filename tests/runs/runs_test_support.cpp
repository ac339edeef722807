/*
 * Provides the test helpers: temporary paths, files and directories, whole-file and line reading,
 * the golden runs loaded once from the test data, state-file text built from them, and canned
 * ensemble runs. Every temporary path comes from one static TempFiles. It numbers the process's
 * paths and removes each of them, with its contents, when the process's statics are destroyed.
 */
#include "tests/runs/runs_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorvane::runs::testing {
namespace {

// The files and directories a test process made, removed when it ends.
class TempFiles {
 public:
  // Errors are ignored so that a path never created, or already gone, does not throw from a
  // destructor.
  ~TempFiles() {
    for (const std::string& path : paths_) {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  }
  std::string NewPath() {
    // The process id keeps concurrent test processes apart in the shared directory; the count
    // taken before push_back numbers this process's paths 0, 1, 2 and on.
    paths_.push_back(::testing::TempDir() + "quorvane-test-" + std::to_string(getpid()) + "-" +
                     std::to_string(paths_.size()));
    return paths_.back();
  }

 private:
  std::vector<std::string> paths_;
};

}  // namespace

std::string NewTempPath() {
  // A function-local static is built on first call and destroyed at process exit, which is when
  // the files are removed.
  static TempFiles files;
  return files.NewPath();
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

std::string MakeTempDirectory() {
  const std::string path = NewTempPath();
  std::filesystem::create_directories(path);
  return path + "/";
}

std::vector<std::string> DirectoryEntries(const std::string& directory) {
  std::vector<std::string> names;
  // directory_iterator gives no set order, hence the sort.
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

const nlohmann::json& GoldenRuns() {
  static const nlohmann::json runs = [] {
    std::ifstream in(QUORVANE_TEST_DATA_DIR "/golden-runs.json");
    // Parsed once, on first call; a missing file or invalid JSON makes parse throw.
    return nlohmann::json::parse(in)["runs"];
  }();
  return runs;
}

std::string StateFileText(const nlohmann::json& initial) {
  std::string text = "# x y z vx vy vz\n";
  for (const auto& body : initial) {
    text += "\n";
    for (std::size_t i = 0; i < 6; ++i) {
      // Each body's six values are taken as strings and joined by single spaces; a blank line goes
      // before each body, after the '#' header.
      text += (i == 0 ? "" : " ") + body[i].get<std::string>();
    }
    text += "\n";
  }
  return text;
}

std::string WriteTempFile(std::string_view contents) {
  const std::string path = NewTempPath();
  std::ofstream out(path, std::ios::binary);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  // The check follows the write, so both a failed open and a failed write throw.
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
  return path;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

EnsembleRun FinishedRun(std::uint32_t seed, Extended scale) {
  EnsembleRun run;
  run.seed = seed;
  run.steps = 1000;
  run.final.bodies[0] = {0, 0, 0, 0, 0, 0};
  // With scale 1, body 2 sits at (3, 4, 0), 5 from body 1 at the origin, and body 3 at (3, 4, 12),
  // 13 from body 1 and 12 from body 2.
  run.final.bodies[1] = {3 * scale, 4 * scale, 0, 0, 0, 0};
  run.final.bodies[2] = {3 * scale, 4 * scale, 12 * scale, 0, 0, 0};
  return run;
}

EnsembleRun CollidedRun(std::uint32_t seed) {
  EnsembleRun run;
  run.seed = seed;
  run.outcome = RunOutcome::Collided;
  run.steps = 251;
  // Axis index 1 is y and pair index 0 is bodies 1 and 2, in the same numbering in which the
  // state-file test writes axis 2, pair 2 as "collision z 3 1".
  run.collision = Collision{1, 0};
  return run;
}

}  // namespace quorvane::runs::testing
