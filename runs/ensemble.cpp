#include "runs/ensemble.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "simulation/random_source.h"
#include "simulation/start_run.h"

namespace quorvane::runs {
namespace {

// A run of the ensemble: the seed's initial state run to the end time; no
// report is written, the run's results are what counts.
EnsembleRun RunSeed(const EnsembleSettings& settings, std::uint32_t seed) {
  const RunRecord record = RecordRun(settings.constant, DrawInitialState(seed), settings.end_time);
  EnsembleRun run;
  run.seed = seed;
  run.outcome = record.outcome;
  run.steps = record.trace.steps;
  run.collision = record.trace.collision;
  run.final = record.final;
  return run;
}

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// Blocks `signals` on the calling thread for its lifetime, so that threads
// started meanwhile inherit the mask.
class BlockSignalsForNewThreads {
 public:
  explicit BlockSignalsForNewThreads(const std::vector<int>& signals) {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : signals) {
      sigaddset(&blocked, signal);
    }
    pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
  }
  ~BlockSignalsForNewThreads() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  BlockSignalsForNewThreads(const BlockSignalsForNewThreads&) = delete;
  BlockSignalsForNewThreads& operator=(const BlockSignalsForNewThreads&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

BodySystem DrawInitialState(std::uint32_t seed) {
  RandomSource random;
  random.Reseed(seed);
  return GenerateInitialState(random);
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

bool RunEnsemble(const EnsembleSettings& settings, const EnsembleControl& control,
                 const std::function<void(const EnsembleRun&)>& deliver) {
  const std::uint32_t runs = settings.runs;
  const unsigned jobs = std::clamp(settings.jobs, 1U, std::max(runs, 1U));
  const auto stopped = [&control] {
    return control.stop != nullptr && control.stop->load(std::memory_order_relaxed) != 0;
  };

  // Each slot is filled by the one thread that took its index; the mutex
  // only hands the filled slots over to the calling thread.
  std::vector<std::unique_ptr<EnsembleRun>> slots(runs);
  std::atomic<std::uint32_t> next_index{0};
  std::mutex mutex;
  std::condition_variable filled;
  std::uint32_t done = 0;
  std::uint32_t collided = 0;
  unsigned working = jobs;

  const auto work = [&] {
    for (;;) {
      if (stopped()) {
        break;
      }
      const std::uint32_t index = next_index.fetch_add(1, std::memory_order_relaxed);
      if (index >= runs) {
        break;
      }
      auto run = std::make_unique<EnsembleRun>(RunSeed(settings, settings.first_seed + index));
      {
        const std::lock_guard lock(mutex);
        collided += run->outcome == RunOutcome::Collided ? 1 : 0;
        ++done;
        slots[index] = std::move(run);
      }
      filled.notify_one();
    }
    {
      const std::lock_guard lock(mutex);
      --working;
    }
    filled.notify_one();
  };

  std::vector<std::thread> threads;
  threads.reserve(jobs);
  {
    const BlockSignalsForNewThreads block(control.worker_blocked_signals);
    for (unsigned i = 0; i < jobs; ++i) {
      threads.emplace_back(work);
    }
  }

  std::uint32_t delivered = 0;
  auto last_progress = std::chrono::steady_clock::now();
  std::unique_lock lock(mutex);
  for (;;) {
    filled.wait_for(lock, kProgressInterval, [&] {
      return (delivered < runs && slots[delivered] != nullptr) || working == 0;
    });
    while (delivered < runs && slots[delivered] != nullptr) {
      const std::unique_ptr<EnsembleRun> run = std::move(slots[delivered++]);
      lock.unlock();
      deliver(*run);
      lock.lock();
    }
    const bool finished = working == 0;
    const auto now = std::chrono::steady_clock::now();
    if (control.progress && (finished || now - last_progress >= kProgressInterval)) {
      last_progress = now;
      const std::uint32_t done_now = done;
      const std::uint32_t collided_now = collided;
      lock.unlock();
      control.progress(done_now, collided_now);
      lock.lock();
    }
    if (finished) {
      break;
    }
  }
  lock.unlock();
  for (std::thread& thread : threads) {
    thread.join();
  }
  // After a stop, the runs that completed beyond the first one never started.
  for (std::uint32_t index = delivered; index < runs; ++index) {
    if (slots[index] != nullptr) {
      deliver(*slots[index]);
    }
  }
  return done == runs;
}

void EnsembleSummary::Add(const EnsembleRun& run) {
  if (run.outcome == RunOutcome::Collided) {
    ++collided_;
    collided_seeds_.push_back(run.seed);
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
  if (completed() == 0) {
    return std::nullopt;
  }
  return WilsonInterval(collided_, completed());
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
