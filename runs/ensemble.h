#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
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

// Where one run of an ensemble starts.
struct EnsembleStart {
  std::uint32_t seed = 0;  // the seed the initial state was drawn with (0 for a given state)
  Extended constant = 0;   // admitted already (AdmitConstant)
  BodySystem initial;
  RunTrace start;  // clock 0, step 0, unless the run goes on from a checkpoint (AdvanceFrom)
  std::string constant_text;  // the constant as given, when the source knows it
};

// The runs of an ensemble, handed out one at a time and in order. Next() is
// called by one thread at a time (any thread of the ensemble), only while
// the ensemble wants another run: a source may read its runs as they are
// asked for, and needs to hold none of them in advance.
class EnsembleSource {
 public:
  virtual ~EnsembleSource() = default;
  // The next run's start, or nullopt when there is none left (then Next() is
  // not called again).
  virtual std::optional<EnsembleStart> Next() = 0;
};

// The runs of the given seeds, in their order, each with the initial state
// that DrawInitialState draws and the same constant. The seeds must outlive
// the source.
class SeedSource final : public EnsembleSource {
 public:
  SeedSource(Extended constant, std::span<const std::uint32_t> seeds)
      : constant_(constant), seeds_(seeds) {}
  std::optional<EnsembleStart> Next() override;

 private:
  Extended constant_;
  std::span<const std::uint32_t> seeds_;
  std::size_t next_ = 0;
};

// The runs of a list of starts, in its order. The list must outlive the
// source.
class ListSource final : public EnsembleSource {
 public:
  explicit ListSource(std::span<const EnsembleStart> starts) : starts_(starts) {}
  std::optional<EnsembleStart> Next() override;

 private:
  std::span<const EnsembleStart> starts_;
  std::size_t next_ = 0;
};

// The runs of `count` consecutive seeds from `first` (wrapping from
// 4294967295 to 0), as SeedSource gives them.
class ConsecutiveSeeds final : public EnsembleSource {
 public:
  ConsecutiveSeeds(Extended constant, std::uint32_t first, std::uint32_t count)
      : constant_(constant), next_(first), left_(count) {}
  std::optional<EnsembleStart> Next() override;

 private:
  Extended constant_;
  std::uint32_t next_;
  std::uint32_t left_;
};

// What one run of an ensemble gave.
struct EnsembleRun {
  std::uint64_t index = 0;  // its place in the source's order, from 0
  std::uint32_t seed = 0;
  Extended constant = 0;
  std::string constant_text;  // as the source gave it
  BodySystem initial;
  RunTrace start;  // where the run started
  // Overflowed: step `steps` + 1 overflowed (AdvanceInPieces), and the run
  // stands at step `steps`, the last whose values are the rule's.
  RunOutcome outcome = RunOutcome::Finished;
  std::int64_t steps = 0;  // counted from the start of the run it goes on with
  Extended clock = 0;      // the clock as the run ended
  std::optional<Collision> collision;
  BodySystem final;  // as the run ended; for a collided run, as it stood at the collision
};

// The Euclidean distances between bodies (1, 2), (2, 3) and (3, 1) of
// `system`, in extended arithmetic.
std::array<Extended, 3> BodyDistances(const BodySystem& system);

// Consecutive seeds, run to one end time on `jobs` threads.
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
  // starts after it is seen, and the runs under way are abandoned.
  const std::atomic<int>* stop = nullptr;
  // Called on the calling thread about twenty times a second, and once at
  // the end, with the runs done and the runs collided; it may set `stop`.
  std::function<void(std::uint64_t done, std::uint64_t collided)> progress;
  // The signals that the worker threads block, so that these reach the
  // calling thread and interrupt what it waits for (writing a delivered run,
  // say).
  std::vector<int> worker_blocked_signals;
};

// Runs every run of `source` on `jobs` threads (at least 1, at most
// kMaxJobs), each its initial state run from its start to `end_time` as
// RecordRun runs it (in pieces, watching its arithmetic: AdvanceInPieces), and hands every
// completed run to `deliver` on the calling thread in the source's order. The runs share nothing
// but the source, so what is delivered does not depend on `jobs`.
//
// Memory stays bounded whatever the number of runs: no run starts more than
// a few times `jobs` runs ahead of the last one delivered, so a `deliver`
// that waits (for a slow reader, say) holds the threads back instead of
// piling results up. The worker threads block the control's
// worker_blocked_signals.
//
// Returns whether every run was done. After a stop no run starts, the runs
// under way are abandoned within a fraction of a millisecond of their
// stepping, and the runs that completed are delivered in order, with gaps
// where runs did not complete.
bool RunEnsemble(EnsembleSource& source, std::int32_t end_time, unsigned jobs,
                 const EnsembleControl& control,
                 const std::function<void(const EnsembleRun&)>& deliver);
// The consecutive seeds of `settings` (ConsecutiveSeeds).
bool RunEnsemble(const EnsembleSettings& settings, const EnsembleControl& control,
                 const std::function<void(const EnsembleRun&)>& deliver);

// The statistics of an ensemble, gathered in seed order.
class EnsembleSummary {
 public:
  void Add(const EnsembleRun& run);

  std::uint32_t completed() const { return finished_ + collided_ + overflowed_; }
  std::uint32_t finished() const { return finished_; }
  std::uint32_t collided() const { return collided_; }
  std::uint32_t overflowed() const { return overflowed_; }
  const std::vector<std::uint32_t>& collided_seeds() const { return collided_seeds_; }
  // The places (EnsembleRun::index) of the runs that collided.
  const std::vector<std::uint64_t>& collided_indices() const { return collided_indices_; }
  // The seeds and places of the runs whose arithmetic overflowed.
  const std::vector<std::uint32_t>& overflowed_seeds() const { return overflowed_seeds_; }
  const std::vector<std::uint64_t>& overflowed_indices() const { return overflowed_indices_; }

  // The collided fraction of the runs that finished or collided, with its
  // 95% Wilson score interval; absent when none did.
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
  std::uint32_t overflowed_ = 0;
  std::vector<std::uint32_t> collided_seeds_;
  std::vector<std::uint64_t> collided_indices_;
  std::vector<std::uint32_t> overflowed_seeds_;
  std::vector<std::uint64_t> overflowed_indices_;
  std::vector<Extended> distances_;
};

// The 95% Wilson score interval of a proportion of `successes` in `trials`
// (trials > 0).
EnsembleSummary::Fraction WilsonInterval(std::uint32_t successes, std::uint32_t trials);

}  // namespace quorvane::runs
