#include "runs/trajectory.h"

#include <charconv>
#include <chrono>
#include <utility>

namespace quorvane::runs {
namespace {

// Text is handed to the sink in pieces of about this size.
constexpr std::size_t kWriteSize = std::size_t{1} << 16;

// How long the writer's thread looks for the next block before it sleeps.
constexpr std::chrono::microseconds kLookForBlockTime{200};

// Tells the processor that this thread waits in a loop for another one.
void RelaxProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

}  // namespace

std::string TrajectoryHeader(bool with_velocities) {
  std::string header = "step,t,x1,y1,z1,x2,y2,z2,x3,y3,z3";
  if (with_velocities) {
    header += ",vx1,vy1,vz1,vx2,vy2,vz2,vx3,vy3,vz3";
  }
  header += '\n';
  return header;
}

namespace {

// The columns of a row after the step, in order: the clock, the positions,
// then the velocities when asked for.
std::size_t ColumnCount(const TrajectoryFormat& format) { return format.with_velocities ? 19 : 10; }

Extended* GatherRow(Extended* values, Extended clock, const BodySystem& system,
                    bool with_velocities) {
  *values++ = clock;
  for (const BodyState& body : system.bodies) {
    *values++ = body.x;
    *values++ = body.y;
    *values++ = body.z;
  }
  if (with_velocities) {
    for (const BodyState& body : system.bodies) {
      *values++ = body.vx;
      *values++ = body.vy;
      *values++ = body.vz;
    }
  }
  return values;
}

char* WriteRowValues(char* out, std::int64_t step, const Extended* values, std::size_t count,
                     bool exact) {
  char* (*const write_value)(Extended, char*) = exact ? WriteHexText : WriteShortestText;
  out = std::to_chars(out, out + 20, step).ptr;
  for (std::size_t i = 0; i < count; ++i) {
    *out++ = ',';
    out = write_value(values[i], out);
  }
  *out++ = '\n';
  return out;
}

// Asks the processor to fetch the bytes [begin, end) into its cache ahead of
// their use, for reading or for writing; only a hint.
void Prefetch(const void* begin, const void* end, bool for_writing) {
  constexpr std::size_t kLine = 64;
  const auto* p = static_cast<const char*>(begin);
  const auto* last = static_cast<const char*>(end);
  for (; p < last; p += kLine) {
    if (for_writing) {
      __builtin_prefetch(p, 1);
    } else {
      __builtin_prefetch(p, 0);
    }
  }
}

}  // namespace

char* WriteTrajectoryRow(char* out, std::int64_t step, Extended clock, const BodySystem& system,
                         const TrajectoryFormat& format) {
  Extended values[19];
  const Extended* end = GatherRow(values, clock, system, format.with_velocities);
  return WriteRowValues(out, step, values, static_cast<std::size_t>(end - values), format.exact);
}

void TrajectoryRows::Begin(const BodySystem& initial, const RunTrace& start) {
  KeepRow(start.steps, start.clock, initial);
  next_row_step_ = (start.steps / every_ + 1) * every_;
}

void TrajectoryRows::OnStep(const BodySystem& system, std::int64_t step, Extended clock) {
  if (step == next_row_step_) {
    next_row_step_ += every_;
    KeepRow(step, clock, system);
  }
}

void TrajectoryRows::FinishRows(const RunRecord& record) {
  if (record.outcome == RunOutcome::Finished) {
    if (record.trace.steps > last_kept_step_) {
      KeepRow(record.trace.steps, record.trace.clock, record.final);
    }
  } else if (const std::int64_t last = record.trace.steps - 1; last > last_kept_step_) {
    BodySystem system = record.initial;
    RunTrace trace = record.start;
    AdvanceFrom(system, record.constant, ExtendedInfinity(), last - record.start.steps, trace);
    KeepRow(last, trace.clock, system);
  }
}

void TrajectoryRows::KeepRow(std::int64_t step, Extended clock, const BodySystem& system) {
  last_kept_step_ = step;
  Keep(step, clock, system);
}

TrajectoryWriter::TrajectoryWriter(ByteSink& sink, TrajectoryFormat format)
    : TrajectoryRows(format.every),
      sink_(sink),
      format_(format),
      columns_(ColumnCount(format)),
      current_(NewBlock()) {
  blocks_ = 1;
  thread_ = std::thread([this] { WriteBlocks(); });
}

TrajectoryWriter::~TrajectoryWriter() {
  if (thread_.joinable()) {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
      handed_over_.fetch_add(1, std::memory_order_release);
    }
    filled_.notify_one();
    thread_.join();
  }
}

std::optional<std::string> TrajectoryWriter::Finish(const RunRecord& record) {
  FinishRows(record);
  {
    const std::lock_guard lock(mutex_);
    if (!current_->steps.empty()) {
      full_.push_back(std::move(current_));
    }
    done_ = true;
    handed_over_.fetch_add(1, std::memory_order_release);
  }
  filled_.notify_one();
  thread_.join();
  return failure_;
}

std::unique_ptr<TrajectoryWriter::Block> TrajectoryWriter::NewBlock() const {
  auto block = std::make_unique<Block>();
  block->steps.reserve(kRowsPerBlock);
  block->values.resize(kRowsPerBlock * columns_);
  return block;
}

void TrajectoryWriter::Keep(std::int64_t step, Extended clock, const BodySystem& system) {
  const std::size_t row = current_->steps.size();
  Extended* const values = current_->values.data() + row * columns_;
  GatherRow(values, clock, system, format_.with_velocities);
  current_->steps.push_back(step);
  if (row + 1 == kRowsPerBlock) {
    HandOver();
    Prefetch(current_->values.data(), current_->values.data() + columns_, true);
  } else {
    // The next row's lines were last read on the writer's core: claim them
    // now, while the run computes the steps up to that row.
    Prefetch(values + columns_, values + 2 * columns_, true);
  }
}

// Passes the full block to the writer's thread and takes an empty one,
// waiting for the thread when it is kMaxBlocks behind.
void TrajectoryWriter::HandOver() {
  std::unique_lock lock(mutex_);
  full_.push_back(std::move(current_));
  handed_over_.fetch_add(1, std::memory_order_release);
  if (spare_.empty() && blocks_ < kMaxBlocks) {
    ++blocks_;
    lock.unlock();
    filled_.notify_one();
    current_ = NewBlock();
    return;
  }
  filled_.notify_one();
  emptied_.wait(lock, [this] { return !spare_.empty(); });
  current_ = std::move(spare_.back());
  spare_.pop_back();
}

// While the run goes on, a block follows the last one within microseconds.
// Sleeping until it comes would have the run's thread wake this one for
// every block: a system call on the run's thread each time, and a wake-up
// that can take longer than formatting the block. Looking for it for a while
// first keeps the hand-over to a few instructions.
void TrajectoryWriter::LookForBlock(std::uint64_t seen) const {
  const auto deadline = std::chrono::steady_clock::now() + kLookForBlockTime;
  while (handed_over_.load(std::memory_order_acquire) == seen) {
    for (int i = 0; i < 32; ++i) {
      RelaxProcessor();
    }
    if (std::chrono::steady_clock::now() > deadline) {
      return;
    }
  }
}

void TrajectoryWriter::WriteBlocks() {
  const TrajectoryFormat format = format_;
  const std::string header = TrajectoryHeader(format.with_velocities);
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
      if (full_.empty() && !done_) {
        const std::uint64_t seen = handed_over_.load(std::memory_order_relaxed);
        lock.unlock();
        LookForBlock(seen);
        lock.lock();
      }
      filled_.wait(lock, [this] { return !full_.empty() || done_; });
      if (full_.empty()) {
        break;
      }
      block = std::move(full_.front());
      full_.pop_front();
    }
    const std::size_t rows = block->steps.size();
    const Extended* values = block->values.data();
    Prefetch(values, values + 2 * columns_, false);
    for (std::size_t row = 0; row < rows; ++row, values += columns_) {
      if (failure) {
        break;  // nothing more reaches the sink; the blocks are only recycled
      }
      // The rows were written on the run's core: fetch the one after next
      // while this one is formatted.
      if (row + 2 < rows) {
        Prefetch(values + 2 * columns_, values + 3 * columns_, false);
      }
      end = WriteRowValues(end, block->steps[row], values, columns_, format.exact);
      if (static_cast<std::size_t>(end - text.data()) >= kWriteSize) {
        flush();
      }
    }
    block->steps.clear();
    {
      const std::lock_guard lock(mutex_);
      spare_.push_back(std::move(block));
    }
    emptied_.notify_one();
  }
  flush();
  failure_ = std::move(failure);
}

}  // namespace quorvane::runs
