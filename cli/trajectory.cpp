/*
 * Writes a run's trajectory as CSV rows on a thread of its own. The run's thread copies the chosen
 * steps into blocks of rows and hands full blocks over a mutex-guarded queue. It reuses blocks
 * that the writer thread has emptied and grows to at most kMaxBlocks, so it waits only when the
 * writer falls that far behind. The writer formats rows into a buffer and hands the sink about 64
 * KiB at a time. Finish adds the last step, hands over the last block, joins the thread and
 * returns the sink's first failure.
 */
#include "cli/trajectory.h"

#include <charconv>
#include <utility>

namespace quorvane::cli {
namespace {

// Text is handed to the sink in pieces of about this size.
constexpr std::size_t kWriteSize = std::size_t{1} << 16;

// Copies the system after one given step.
class StepCapture final : public StepObserver {
 public:
  explicit StepCapture(std::int64_t step) : step_(step) {}
  void OnStep(const BodySystem& system, std::int64_t step, Extended clock) override {
    // Only the matching step is copied, so a replay costs a single copy of the system.
    if (step == step_) {
      system_ = system;
      clock_ = clock;
    }
  }
  const BodySystem& system() const { return system_; }
  Extended clock() const { return clock_; }

 private:
  std::int64_t step_;
  BodySystem system_;
  Extended clock_ = 0;
};

}  // namespace

std::string TrajectoryHeader(bool with_velocities) {
  std::string header = "step,t,x1,y1,z1,x2,y2,z2,x3,y3,z3";
  if (with_velocities) {
    header += ",vx1,vy1,vz1,vx2,vy2,vz2,vx3,vy3,vz3";
  }
  header += '\n';
  return header;
}

char* WriteTrajectoryRow(char* out, std::int64_t step, Extended clock, const BodySystem& system,
                         const TrajectoryFormat& format) {
  // Exact output writes hex floats and the other form writes the shortest decimal text; the choice
  // is made once per row.
  char* (*const write_value)(Extended, char*) = format.exact ? WriteHexText : WriteShortestText;
  // 20 characters hold any int64, e.g. -9223372036854775808 has 20.
  out = std::to_chars(out, out + 20, step).ptr;
  *out++ = ',';
  out = write_value(clock, out);
  for (const BodyState& body : system.bodies) {
    for (const Extended& value : {body.x, body.y, body.z}) {
      *out++ = ',';
      out = write_value(value, out);
    }
  }
  if (format.with_velocities) {
    for (const BodyState& body : system.bodies) {
      for (const Extended& value : {body.vx, body.vy, body.vz}) {
        *out++ = ',';
        out = write_value(value, out);
      }
    }
  }
  *out++ = '\n';
  return out;
}

TrajectoryWriter::TrajectoryWriter(ByteSink& sink, TrajectoryFormat format)
    : sink_(sink), format_(format), current_(std::make_unique<Block>()) {
  // blocks_ counts the blocks that exist, including the one being filled.
  current_->reserve(kRowsPerBlock);
  blocks_ = 1;
  // The thread starts last, after every member it reads has been set.
  thread_ = std::thread([this] { WriteBlocks(); });
}

TrajectoryWriter::~TrajectoryWriter() {
  // The thread is still joinable here only when Finish did not run. The writer then writes the
  // blocks already queued and stops, and the block being filled is dropped.
  if (thread_.joinable()) {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    filled_.notify_one();
    thread_.join();
  }
}

void TrajectoryWriter::Begin(const BodySystem& initial) {
  Keep(0, 0, initial);
  // Row 0 is the initial state, and rows follow every format_.every steps, e.g. every=10 keeps
  // steps 0, 10 and 20.
  next_row_step_ = format_.every;
}

void TrajectoryWriter::OnStep(const BodySystem& system, std::int64_t step, Extended clock) {
  if (step == next_row_step_) {
    next_row_step_ += format_.every;
    Keep(step, clock, system);
  }
}

std::optional<std::string> TrajectoryWriter::Finish(const RunRecord& record,
                                                    std::int32_t end_time) {
  if (record.outcome == RunOutcome::Finished) {
    // A finished run's last step is added unless a regular row already kept it.
    if (record.trace.steps > last_kept_step_) {
      Keep(record.trace.steps, record.trace.clock, record.final);
    }
  } else if (const std::int64_t last = record.trace.steps - 1; last > last_kept_step_) {
    StepCapture capture(last);
    BodySystem system = record.initial;
    RunTrace trace;
    AdvanceUntil(system, record.constant, end_time, trace, &capture, last);
    Keep(last, capture.clock(), capture.system());
  }
  {
    const std::lock_guard lock(mutex_);
    // A partly filled block goes to the writer as well; an empty one is left behind.
    if (!current_->empty()) {
      full_.push_back(std::move(current_));
    }
    done_ = true;
  }
  filled_.notify_one();
  thread_.join();
  // failure_ is read only after the join, so it needs no lock.
  return failure_;
}

void TrajectoryWriter::Keep(std::int64_t step, Extended clock, const BodySystem& system) {
  current_->emplace_back(step, clock, system);  // one copy, in place
  last_kept_step_ = step;
  if (current_->size() == kRowsPerBlock) {
    HandOver();
  }
}

// Passes the full block to the writer's thread and takes an empty one,
// waiting for the thread when it is kMaxBlocks behind.
void TrajectoryWriter::HandOver() {
  std::unique_lock lock(mutex_);
  full_.push_back(std::move(current_));
  filled_.notify_one();
  // A new block is made only when no spare exists and fewer than kMaxBlocks do. It is allocated
  // after unlocking so the writer is not held up.
  if (spare_.empty() && blocks_ < kMaxBlocks) {
    ++blocks_;
    lock.unlock();
    current_ = std::make_unique<Block>();
    current_->reserve(kRowsPerBlock);
    return;
  }
  emptied_.wait(lock, [this] { return !spare_.empty(); });
  current_ = std::move(spare_.back());
  spare_.pop_back();
}

void TrajectoryWriter::WriteBlocks() {
  const std::string header = TrajectoryHeader(format_.with_velocities);
  // There is room for one row past kWriteSize, so a row started below the limit always fits before
  // the flush.
  std::vector<char> text(kWriteSize + kMaxTrajectoryRowSize);
  std::copy(header.begin(), header.end(), text.begin());
  char* end = text.data() + header.size();
  std::optional<std::string> failure;
  const auto flush = [&] {
    if (!failure) {
      failure =
          sink_.Write(std::string_view(text.data(), static_cast<std::size_t>(end - text.data())));
    }
    end = text.data();
  };
  for (;;) {
    std::unique_ptr<Block> block;
    {
      std::unique_lock lock(mutex_);
      filled_.wait(lock, [this] { return !full_.empty() || done_; });
      // The loop ends only when done_ is set and the queue is empty, so every queued block is
      // written first.
      if (full_.empty()) {
        break;
      }
      block = std::move(full_.front());
      full_.pop_front();
    }
    for (const Row& row : *block) {
      if (failure) {
        break;  // nothing more reaches the sink; the blocks are only recycled
      }
      end = WriteTrajectoryRow(end, row.step, row.clock, row.system, format_);
      if (static_cast<std::size_t>(end - text.data()) >= kWriteSize) {
        flush();
      }
    }
    // clear keeps the vector's capacity, so a recycled block takes rows without allocating.
    block->clear();
    {
      const std::lock_guard lock(mutex_);
      spare_.push_back(std::move(block));
    }
    emptied_.notify_one();
  }
  // What is left below kWriteSize goes out last; for a run with no rows this is the header alone.
  flush();
  failure_ = std::move(failure);
}

}  // namespace quorvane::cli
