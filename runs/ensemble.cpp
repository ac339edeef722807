#include "runs/ensemble.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "runs/run_limits.h"
#include "runs/stepping_in_pieces.h"
#include "runs/worker_threads.h"
#include "simulation/random_source.h"
#include "simulation/start_run.h"

namespace quorvane::runs {
namespace {

// How many steps a run of the ensemble takes between two looks at the stop:
// a fraction of a millisecond, so that a stop ends the runs under way at once
// however many threads share the processors.
constexpr std::int64_t kStepsBetweenStopChecks = 2048;

// A run of the ensemble: its initial state run to the end time in pieces
// (AdvanceInPieces); no report is written, the run's results are what
// counts. Abandoned (nullopt) when `stopped` says so between two pieces.
template <class Stopped>
std::optional<EnsembleRun> RunStart(const EnsembleStart& start, std::uint64_t index,
                                    std::int32_t end_time, const Stopped& stopped) {
  if (stopped()) {
    return std::nullopt;
  }
  EnsembleRun run;
  run.final = start.initial;
  RunTrace trace = start.start;
  const std::optional<RunOutcome> outcome =
      AdvanceInPieces(run.final, start.constant, static_cast<Extended>(end_time), INT64_MAX, trace,
                      Pieces{kStepsBetweenStopChecks, [&stopped] { return stopped(); }});
  if (!outcome) {
    return std::nullopt;
  }
  run.outcome = *outcome;
  run.index = index;
  run.seed = start.seed;
  run.constant = start.constant;
  run.constant_text = start.constant_text;
  run.initial = start.initial;
  run.start = start.start;
  run.steps = trace.steps;
  run.clock = trace.clock;
  run.collision = trace.collision;
  return run;
}

constexpr auto kProgressInterval = std::chrono::milliseconds(50);

// How many runs may be under way or waiting for delivery per thread: enough
// that a thread rarely waits for the delivery of an earlier, slower run.
constexpr std::size_t kPendingRunsPerJob = 4;
constexpr std::size_t kFewestPendingRuns = 64;

}  // namespace

BodySystem DrawInitialState(std::uint32_t seed) {
  RandomSource random;
  random.Reseed(seed);
  return GenerateInitialState(random);
}

std::optional<EnsembleStart> SeedSource::Next() {
  if (next_ == seeds_.size()) {
    return std::nullopt;
  }
  const std::uint32_t seed = seeds_[next_++];
  return EnsembleStart{seed, constant_, DrawInitialState(seed), {}, {}};
}

std::optional<EnsembleStart> ListSource::Next() {
  if (next_ == starts_.size()) {
    return std::nullopt;
  }
  return starts_[next_++];
}

std::optional<EnsembleStart> ConsecutiveSeeds::Next() {
  if (left_ == 0) {
    return std::nullopt;
  }
  --left_;
  const std::uint32_t seed = next_++;  // wraps after the largest seed
  return EnsembleStart{seed, constant_, DrawInitialState(seed), {}, {}};
}

std::array<Extended, 3> BodyDistances(const BodySystem& system) {
  const auto distance = [](const BodyState& a, const BodyState& b) {
    const Extended dx = a.x - b.x;
    const Extended dy = a.y - b.y;
    const Extended dz = a.z - b.z;
    return Sqrt(dx * dx + dy * dy + dz * dz);
  };
  const auto& [b1, b2, b3] = system.bodies;
  return {distance(b1, b2), distance(b2, b3), distance(b3, b1)};
}

bool RunEnsemble(EnsembleSource& source, std::int32_t end_time, unsigned jobs,
                 const EnsembleControl& control,
                 const std::function<void(const EnsembleRun&)>& deliver) {
  jobs = std::clamp(jobs, 1U, kMaxJobs);
  const auto stopped = [&control] {
    return control.stop != nullptr && control.stop->load(std::memory_order_relaxed) != 0;
  };

  // Run `index` goes into slot index % pending; a thread takes the next
  // index only with a permit of `room`, which the delivery of an earlier run
  // gives back, so no slot is taken twice and the runs held stay bounded.
  // Each slot is filled by the one thread that took its index; the mutex
  // hands out the runs and hands the filled slots over to the calling thread.
  // (A semaphore and not a condition variable for the room: glibc's condition
  // variable can keep a signalling thread waiting for seconds while many
  // threads compete for the processors.)
  const std::size_t pending = std::max(kFewestPendingRuns, kPendingRunsPerJob * jobs);
  std::vector<std::optional<EnsembleRun>> slots(pending);
  std::mutex mutex;
  std::condition_variable filled;  // a slot was filled, or a thread ended
  WorkerPermits room(static_cast<std::ptrdiff_t>(pending));
  std::uint64_t handed_out = 0;
  std::uint64_t delivered = 0;
  std::uint64_t done = 0;
  std::uint64_t collided = 0;
  bool exhausted = false;
  bool stopping = false;
  unsigned working = jobs;

  const auto work = [&] {
    std::unique_lock lock(mutex, std::defer_lock);
    for (;;) {
      room.acquire();
      lock.lock();
      if (stopping || exhausted || stopped()) {
        break;
      }
      std::optional<EnsembleStart> start = source.Next();
      if (!start) {
        exhausted = true;
        break;
      }
      const std::uint64_t index = handed_out++;
      lock.unlock();
      std::optional<EnsembleRun> run = RunStart(*start, index, end_time, stopped);
      if (!run) {
        lock.lock();
        break;  // stopped under way
      }
      lock.lock();
      collided += run->outcome == RunOutcome::Collided ? 1 : 0;
      ++done;
      slots[index % pending] = std::move(run);
      lock.unlock();
      filled.notify_one();
    }
    --working;
    lock.unlock();
    room.release();  // wakes a thread that waits for room, to see the end too
    filled.notify_one();
  };

  std::vector<std::thread> threads = StartWorkerThreads(jobs, work, control.worker_blocked_signals);

  auto last_progress = std::chrono::steady_clock::now();
  std::unique_lock lock(mutex);
  const auto ready = [&] { return delivered < handed_out && slots[delivered % pending]; };
  for (;;) {
    filled.wait_for(lock, kProgressInterval, [&] { return ready() || working == 0; });
    while (ready()) {
      std::optional<EnsembleRun> run = std::exchange(slots[delivered % pending], std::nullopt);
      ++delivered;
      lock.unlock();
      room.release();
      deliver(*run);
      lock.lock();
    }
    const bool finished = working == 0;
    const auto now = std::chrono::steady_clock::now();
    if (control.progress && (finished || now - last_progress >= kProgressInterval)) {
      last_progress = now;
      const std::uint64_t done_now = done;
      const std::uint64_t collided_now = collided;
      lock.unlock();
      control.progress(done_now, collided_now);
      lock.lock();
    }
    if (finished) {
      break;
    }
    if (stopped() && !stopping) {
      stopping = true;
      room.release();  // the threads that wait for room end one after the other
    }
  }
  const bool complete = exhausted && done == handed_out;
  lock.unlock();
  for (std::thread& thread : threads) {
    thread.join();
  }
  // After a stop, the runs that completed beyond the first gap.
  for (std::uint64_t index = delivered; index < handed_out; ++index) {
    if (std::optional<EnsembleRun>& run = slots[index % pending]) {
      deliver(*run);
    }
  }
  return complete;
}

bool RunEnsemble(const EnsembleSettings& settings, const EnsembleControl& control,
                 const std::function<void(const EnsembleRun&)>& deliver) {
  ConsecutiveSeeds source(settings.constant, settings.first_seed, settings.runs);
  return RunEnsemble(source, settings.end_time, settings.jobs, control, deliver);
}

void EnsembleSummary::Add(const EnsembleRun& run) {
  if (run.outcome == RunOutcome::Overflowed) {
    ++overflowed_;
    overflowed_seeds_.push_back(run.seed);
    overflowed_indices_.push_back(run.index);
    return;
  }
  if (run.outcome == RunOutcome::Collided) {
    ++collided_;
    collided_seeds_.push_back(run.seed);
    collided_indices_.push_back(run.index);
    return;
  }
  ++finished_;
  for (const Extended& distance : BodyDistances(run.final)) {
    distances_.push_back(distance);
  }
}

EnsembleSummary::Fraction WilsonInterval(std::uint32_t successes, std::uint32_t trials) {
  constexpr double kZ = 1.959963984540054;  // the normal quantile of 0.975
  const double n = trials;
  const double p = successes / n;
  const double z2 = kZ * kZ;
  const double denominator = 1 + z2 / n;
  const double centre = (p + z2 / (2 * n)) / denominator;
  const double half = kZ * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / denominator;
  // At 0 and at all the interval touches the end exactly; rounding may not.
  const double low = successes == 0 ? 0.0 : std::max(0.0, centre - half);
  const double high = successes == trials ? 1.0 : std::min(1.0, centre + half);
  return {p, low, high};
}

std::optional<EnsembleSummary::Fraction> EnsembleSummary::CollidedFraction() const {
  if (finished_ + collided_ == 0) {
    return std::nullopt;
  }
  return WilsonInterval(collided_, finished_ + collided_);
}

std::optional<EnsembleSummary::Distances> EnsembleSummary::FinalDistances() const {
  if (distances_.empty()) {
    return std::nullopt;
  }
  std::vector<Extended> sorted = distances_;
  std::sort(sorted.begin(), sorted.end());
  Extended sum = 0;
  for (const Extended& distance : distances_) {  // in seed order, whatever the threads did
    sum += distance;
  }
  const std::size_t n = sorted.size();
  const Extended median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  return Distances{n, ToDouble(sorted.front()), ToDouble(sum / static_cast<Extended>(n)),
                   ToDouble(median), ToDouble(sorted.back())};
}

}  // namespace quorvane::runs
