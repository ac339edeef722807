// Cost of writing a run's page (--view) beside its CSV trajectory
// (BM_AdvanceUntilWithTrajectory/10 in trajectory_bench.cpp): the same
// 10,000-step run of seed 42, its rows kept every 10th step, the page made
// and written to a file in memory.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include "runs/ensemble.h"
#include "simulation/constant_parser.h"
#include "simulation/coordinate_format.h"
#include "simulation/start_run.h"
#include "view/run_view.h"

namespace {

const quorvane::Extended kConstant = *quorvane::ParseConstant(u"9.8");
constexpr std::int32_t kEndTime = 10;
constexpr std::uint32_t kSeed = 42;

void BM_AdvanceUntilWithView(benchmark::State& state) {
  const quorvane::BodySystem start = quorvane::runs::DrawInitialState(kSeed);
  const int file = ::memfd_create("quorvane-bench", MFD_CLOEXEC);
  const std::int64_t every = quorvane::view::ChooseViewEvery(1000 * kEndTime);
  std::size_t bytes = 0;
  for (auto _ : state) {
    quorvane::view::ViewRows rows(every);
    rows.Reserve(1000 * kEndTime);
    rows.Begin(start);
    const quorvane::RunRecord record =
        quorvane::RecordRun(kConstant, start, kEndTime, &rows, every);
    rows.FinishRows(record);
    const std::string page =
        quorvane::view::RunPage(record, "9.8", kSeed, rows.rows(), {{every, true}}, u'.');
    if (::pwrite(file, page.data(), page.size(), 0) < 0) {
      state.SkipWithError("cannot write");
    }
    bytes = page.size();
  }
  ::close(file);
  state.counters["bytes/run"] = static_cast<double>(bytes);
}
BENCHMARK(BM_AdvanceUntilWithView)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// One value as the report prints it, the panel's other text beside the hex.
void BM_FormatCoordinate(benchmark::State& state) {
  quorvane::BodySystem system = quorvane::runs::DrawInitialState(kSeed);
  quorvane::RunTrace trace;
  quorvane::AdvanceUntil(system, kConstant, kEndTime, trace);
  for (auto _ : state) {
    benchmark::DoNotOptimize(quorvane::FormatCoordinate(system.bodies[0].x, u'.'));
  }
}
BENCHMARK(BM_FormatCoordinate);

}  // namespace
