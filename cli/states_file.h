#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "runs/ensemble.h"
#include "runs/file_identity.h"

namespace quorvane::cli {

// The runs of --states FILE: a JSON-lines file, one object per line (blank
// lines are skipped), each the start of one run:
//   {"state": S, "constant": TEXT, "clock": V, "step": N}
// S is the text of a state file (an initial state or a checkpoint, as --state
// reads it) or an array of three arrays [x, y, z, vx, vy, vz], each value a
// string of decimal or hex-float text or a JSON integer (other JSON numbers
// are refused: they are doubles, not the value their text means). "constant"
// is the run's constant text, else --constant's when given, else the
// checkpoint's, else the default; a checkpoint that names its constant goes
// on only with that value (runs::ChooseConstant), so another one is refused.
// "clock" (a value as above) and "step" (a whole number), together, say where
// an array state stands as a checkpoint (a state text gives its own). Other
// keys are ignored, so that the lines that --states --format jsonl prints,
// whose "state" is where each run stopped, are read again as they are. A line
// holds at most kMaxLineBytes.
//
// An initial state runs to end times 1..10 only; a checkpoint goes on to any
// end time, and one that collided or stands at or past the end time takes no
// step (it is delivered as it stands).
//
// Lines are read one at a time as the ensemble asks for runs, so memory does
// not grow with the file. At the first line that cannot be used, Next() ends
// the runs and error() says why, naming the line. The file is opened once: a
// regular file is read again from its start through the same open file
// (Rewind), never by its name again.
class StatesFile final : public runs::EnsembleSource {
 public:
  static constexpr std::size_t kMaxLineBytes = (std::size_t{1} << 20) + 4096;

  // Opens `path`; the reason when it cannot be opened. `constant` is
  // --constant's text when given.
  static std::variant<std::unique_ptr<StatesFile>, std::string> Open(
      const std::string& path, std::optional<std::string> constant, std::int32_t end_time);
  ~StatesFile() override;
  StatesFile(const StatesFile&) = delete;
  StatesFile& operator=(const StatesFile&) = delete;

  std::optional<runs::EnsembleStart> Next() override;

  // Why the runs ended before the file did, naming the file and the line.
  const std::optional<std::string>& error() const { return error_; }
  // Whether the file can be read a second time from its start (a regular
  // file), so that it may be checked whole before any run.
  bool rereadable() const { return rereadable_; }
  // Goes back to the start of a rereadable file, in the file that is open;
  // the reason when it cannot.
  std::optional<std::string> Rewind();
  const runs::FileIdentity& identity() const { return identity_; }

 private:
  StatesFile(std::FILE* file, std::string name, std::optional<std::string> constant,
             std::int32_t end_time)
      : file_(file), name_(std::move(name)), constant_(std::move(constant)), end_time_(end_time) {}

  // The start of the line's run, or why it cannot be used.
  std::variant<runs::EnsembleStart, std::string> ReadLine(const std::string& line) const;

  std::FILE* file_;
  std::string name_;  // as messages name it
  std::optional<std::string> constant_;
  std::int32_t end_time_;
  bool rereadable_ = false;
  runs::FileIdentity identity_;
  std::uint64_t line_number_ = 0;
  std::optional<std::string> error_;
};

}  // namespace quorvane::cli
