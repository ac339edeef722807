#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "simulation/body_system.h"
#include "simulation/extended.h"
#include "simulation/stepping.h"

namespace quorvane::runs {

// The initial state that a run seeded with `seed` starts from: the random
// source reseeded with the seed, then GenerateInitialState, as a single run
// with --seed draws it.
BodySystem DrawInitialState(std::uint32_t seed);

// What one run of an ensemble gave.
struct EnsembleRun {
  std::uint32_t seed = 0;
  RunOutcome outcome = RunOutcome::Finished;
  std::int64_t steps = 0;
  std::optional<Collision> collision;
  BodySystem final;  // as the run ended; for a collided run, as it stood at the collision
};

// The Euclidean distances between bodies (1, 2), (2, 3) and (3, 1) of
// `system`, in extended arithmetic.
std::array<Extended, 3> BodyDistances(const BodySystem& system);

struct EnsembleSettings {
  Extended constant = 0;  // admitted already (AdmitConstant)
  std::int32_t end_time = 1;
  std::uint32_t first_seed = 0;
  std::uint32_t runs = 1;
  unsigned jobs = 1;
};

// Watches and steers an ensemble from the calling thread.
struct EnsembleControl {
  // Set to a value other than 0 (a signal's number, say) to stop: no run
  // starts after it is seen, the runs under way finish and are delivered.
  const std::atomic<int>* stop = nullptr;
  // Called about ten times a second with the runs done and the runs collided.
  std::function<void(std::uint32_t done, std::uint32_t collided)> progress;
  // The signals that the worker threads block, so that these reach the
  // calling thread and interrupt what it waits for (writing a delivered run,
  // say).
  std::vector<int> worker_blocked_signals;
};

// Runs seeds first_seed, first_seed + 1, ... (wrapping from 4294967295 to 0)
// on `jobs` threads, each run the seed's initial state (DrawInitialState) run
// to the end time by RecordRun, exactly as StartRun runs it, and hands every completed run to
// `deliver` on the calling thread in seed order. The runs share nothing but the counter that hands
// out seeds, so what is delivered does not depend on `jobs`. The worker threads block the control's
// worker_blocked_signals. Returns whether every run was done (false after a stop: then the runs
// that completed are delivered, in seed order, with gaps where runs never started).
bool RunEnsemble(const EnsembleSettings& settings, const EnsembleControl& control,
                 const std::function<void(const EnsembleRun&)>& deliver);

// The statistics of an ensemble, gathered in seed order.
class EnsembleSummary {
 public:
  void Add(const EnsembleRun& run);

  std::uint32_t completed() const { return finished_ + collided_; }
  std::uint32_t finished() const { return finished_; }
  std::uint32_t collided() const { return collided_; }
  const std::vector<std::uint32_t>& collided_seeds() const { return collided_seeds_; }

  // The collided fraction with its 95% Wilson score interval; absent when no
  // run completed.
  struct Fraction {
    double estimate;
    double low;
    double high;
  };
  std::optional<Fraction> CollidedFraction() const;

  // The pairwise distances between bodies at the end of the finished runs,
  // three per run, pooled; absent when no run finished.
  struct Distances {
    std::size_t count;
    double min;
    double mean;
    double median;
    double max;
  };
  std::optional<Distances> FinalDistances() const;

 private:
  std::uint32_t finished_ = 0;
  std::uint32_t collided_ = 0;
  std::vector<std::uint32_t> collided_seeds_;
  std::vector<Extended> distances_;
};

// The 95% Wilson score interval of a proportion of `successes` in `trials`
// (trials > 0).
EnsembleSummary::Fraction WilsonInterval(std::uint32_t successes, std::uint32_t trials);

}  // namespace quorvane::runs
