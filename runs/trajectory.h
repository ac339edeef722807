#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "simulation/body_system.h"
#include "simulation/extended.h"
#include "simulation/real_text.h"
#include "simulation/start_run.h"
#include "simulation/stepping.h"

namespace quorvane::runs {

// What a trajectory's rows hold.
struct TrajectoryFormat {
  std::int64_t every = 10;       // a row every this many steps
  bool with_velocities = false;  // vx1..vz3 after the positions
  bool exact = false;            // hex-float text instead of shortest decimal
};

// The header row, "step,t,x1,y1,z1,x2,y2,z2,x3,y3,z3" and with velocities
// ",vx1,vy1,vz1,vx2,vy2,vz2,vx3,vy3,vz3", ending in a line break.
std::string TrajectoryHeader(bool with_velocities);

// Room for any one row.
inline constexpr std::size_t kMaxTrajectoryRowSize = 20 + 19 * (kMaxRealTextSize + 1) + 1;

// Writes one row at `out`, which has kMaxTrajectoryRowSize bytes, and returns
// its end: the step, the clock t and the bodies' positions (then velocities),
// comma-separated, ending in a line break. A value is the shortest decimal
// text that reads back to the same extended value (ShortestText, '.' whatever
// the locale) or, with `exact`, its hex-float text (HexText).
char* WriteTrajectoryRow(char* out, std::int64_t step, Extended clock, const BodySystem& system,
                         const TrajectoryFormat& format);

// Where the trajectory's bytes go; called on the writer's own thread.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Returns the reason on failure; the writer then stops writing.
  virtual std::optional<std::string> Write(std::string_view bytes) = 0;
};

// Which steps of a run a trajectory keeps: the initial system as step 0
// (t = 0), or as the step it stood at when the run went on from a checkpoint,
// every `every`th step (counted from the run's start), and the last complete
// step, each once and in order.
//
// Begin() keeps the initial system; as the run's observer it then keeps every
// `every`th step (it may be called for every step, or with the interval
// `every` so that the run calls it only for the steps it keeps); after the
// run FinishRows() keeps the last complete step unless it was kept already.
// After a collision the last complete step is the one before the colliding
// step; rather than copying the system at every step in case a collision
// follows, FinishRows() then advances a copy of the initial system once more
// to that step (the stepping is deterministic, so it is the same system bit
// for bit). What a kept row becomes is the subclass's Keep().
class TrajectoryRows : public StepObserver {
 public:
  explicit TrajectoryRows(std::int64_t every) : every_(every) {}

  void Begin(const BodySystem& initial, const RunTrace& start = {});
  void OnStep(const BodySystem& system, std::int64_t step, Extended clock) final;
  // Keeps the last complete step of the run that `record` describes, unless
  // it was kept already.
  void FinishRows(const RunRecord& record);

  std::int64_t every() const { return every_; }

 protected:
  virtual void Keep(std::int64_t step, Extended clock, const BodySystem& system) = 0;

 private:
  void KeepRow(std::int64_t step, Extended clock, const BodySystem& system);

  std::int64_t every_;
  std::int64_t next_row_step_ = 0;
  std::int64_t last_kept_step_ = -1;
};

// Writes a run's trajectory as CSV while the run goes on, keeping the rows
// that TrajectoryRows keeps. The rows are turned into text and written on a
// thread of the writer's own, so that the run does not wait for the
// formatting; the run thread only copies the kept rows into blocks, of which
// at most kMaxBlocks are held at a time.
class TrajectoryWriter final : public TrajectoryRows {
 public:
  TrajectoryWriter(ByteSink& sink, TrajectoryFormat format);
  ~TrajectoryWriter() override;
  TrajectoryWriter(const TrajectoryWriter&) = delete;
  TrajectoryWriter& operator=(const TrajectoryWriter&) = delete;

  // Ends the rows of the run that `record` describes (FinishRows), and waits until every row is
  // written; returns the sink's reason if writing failed. Nothing is written after Finish(); a
  // writer dropped without it stops its thread and leaves rows not yet passed on unwritten.
  std::optional<std::string> Finish(const RunRecord& record);

 private:
  void Keep(std::int64_t step, Extended clock, const BodySystem& system) override;

  // Rows kept by the run and not yet written: the step of each, and its
  // values (the clock, the positions, then the velocities when asked for)
  // packed one row after the other, so that as few cache lines as possible
  // pass from the run's processor core to the writer's.
  struct Block {
    std::vector<std::int64_t> steps;
    std::vector<Extended> values;
  };
  static constexpr std::size_t kRowsPerBlock = 16;
  static constexpr std::size_t kMaxBlocks = 32;

  std::unique_ptr<Block> NewBlock() const;
  void HandOver();
  void LookForBlock(std::uint64_t seen) const;
  void WriteBlocks();

  ByteSink& sink_;
  const TrajectoryFormat format_;
  const std::size_t columns_;  // values per row
  std::unique_ptr<Block> current_;

  // What the writer's thread touches starts on a cache line of its own, away
  // from what the run writes at every kept row.
  alignas(64) std::mutex mutex_;
  // Counts the hand-overs (and the end), so that the writer's thread can
  // look for a block without taking the mutex.
  std::atomic<std::uint64_t> handed_over_{0};
  std::condition_variable filled_;
  std::condition_variable emptied_;
  std::deque<std::unique_ptr<Block>> full_;
  std::vector<std::unique_ptr<Block>> spare_;
  std::size_t blocks_ = 0;
  bool done_ = false;
  std::optional<std::string> failure_;
  std::thread thread_;
};

}  // namespace quorvane::runs
