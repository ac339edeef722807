// Cost of writing a run's trajectory: the same 10,000-step run with and
// without the CSV writer, timed on the wall clock (the writer formats on a
// thread of its own) with the CPU time of all threads beside it.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include "runs/ensemble.h"
#include "runs/trajectory.h"
#include "simulation/constant_parser.h"
#include "simulation/stepping.h"

namespace {

const quorvane::Extended kConstant = *quorvane::ParseConstant(u"9.8");
constexpr std::int32_t kEndTime = 10;
constexpr std::uint32_t kSeed = 42;

// Writes each chunk with a system call, as a file would be written, into a
// file in memory that holds only the latest chunk: no disk, no growth.
class NullSink final : public quorvane::runs::ByteSink {
 public:
  NullSink() : descriptor_(::memfd_create("quorvane-bench", MFD_CLOEXEC)) {}
  ~NullSink() override { ::close(descriptor_); }
  NullSink(const NullSink&) = delete;
  NullSink& operator=(const NullSink&) = delete;
  std::optional<std::string> Write(std::string_view bytes) override {
    bytes_ += bytes.size();
    if (::pwrite(descriptor_, bytes.data(), bytes.size(), 0) < 0) {
      return "cannot write";
    }
    return std::nullopt;
  }
  std::size_t bytes() const { return bytes_; }

 private:
  int descriptor_;
  std::size_t bytes_ = 0;
};

void BM_AdvanceUntilSeeded(benchmark::State& state) {
  const quorvane::BodySystem start = quorvane::runs::DrawInitialState(kSeed);
  for (auto _ : state) {
    quorvane::BodySystem system = start;
    quorvane::RunTrace trace;
    benchmark::DoNotOptimize(quorvane::AdvanceUntil(system, kConstant, kEndTime, trace));
    benchmark::DoNotOptimize(system);
  }
}
BENCHMARK(BM_AdvanceUntilSeeded)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void TrajectoryRun(benchmark::State& state, bool exact) {
  const quorvane::BodySystem start = quorvane::runs::DrawInitialState(kSeed);
  const quorvane::runs::TrajectoryFormat format{state.range(0), false, exact};
  NullSink sink;
  for (auto _ : state) {
    quorvane::RunRecord record;
    record.constant = kConstant;
    record.initial = start;
    record.final = start;
    quorvane::runs::TrajectoryWriter writer(sink, format);
    writer.Begin(record.initial);
    record.outcome = quorvane::AdvanceUntil(record.final, kConstant, kEndTime, record.trace,
                                            &writer, format.every);
    benchmark::DoNotOptimize(writer.Finish(record));
  }
  state.counters["bytes/run"] =
      static_cast<double>(sink.bytes()) / static_cast<double>(state.iterations());
}

void BM_AdvanceUntilWithTrajectory(benchmark::State& state) { TrajectoryRun(state, false); }
BENCHMARK(BM_AdvanceUntilWithTrajectory)
    ->Arg(10)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_AdvanceUntilWithExactTrajectory(benchmark::State& state) { TrajectoryRun(state, true); }
BENCHMARK(BM_AdvanceUntilWithExactTrajectory)
    ->Arg(10)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The formatting alone, on the run thread: what the writer's thread takes
// off the run.
void BM_TrajectoryRows(benchmark::State& state) {
  quorvane::BodySystem system = quorvane::runs::DrawInitialState(kSeed);
  quorvane::RunTrace trace;
  quorvane::AdvanceUntil(system, kConstant, kEndTime, trace);
  const quorvane::runs::TrajectoryFormat format{10, false, false};
  char row[quorvane::runs::kMaxTrajectoryRowSize];
  std::int64_t step = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        quorvane::runs::WriteTrajectoryRow(row, step++, trace.clock, system, format));
  }
  state.counters["values/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 10, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TrajectoryRows);

}  // namespace
