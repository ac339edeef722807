#include "cli/ensemble_run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <variant>

#include "cli/ensemble_report.h"
#include "cli/states_file.h"
#include "cli/stop_signals.h"
#include "runs/ensemble.h"
#include "runs/run_limits.h"

namespace quorvane::cli {
namespace {

// A bar on standard error once the work has taken a while, redrawn in place
// and wiped when the work is over.
class ProgressBar {
 public:
  ProgressBar(std::ostream& err, std::uint32_t total, bool enabled, std::chrono::milliseconds delay)
      : err_(err),
        total_(total),
        enabled_(enabled),
        delay_(delay),
        start_(std::chrono::steady_clock::now()) {}
  ~ProgressBar() {
    if (shown_) {
      err_ << "\r\033[K" << std::flush;
    }
  }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // `total` 0: not known, and then no bar, only the counts.
  void Update(std::uint64_t done, std::uint64_t collided) {
    if (!enabled_ || std::chrono::steady_clock::now() - start_ < delay_) {
      return;
    }
    err_ << "\r";
    if (total_ > 0) {
      constexpr std::uint64_t kWidth = 30;
      const std::uint64_t filled = std::min(done, std::uint64_t{total_}) * kWidth / total_;
      err_ << "[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] " << done
           << "/" << total_;
    } else {
      err_ << done;
    }
    err_ << " runs, " << collided << " collided" << std::flush;
    shown_ = true;
  }

 private:
  std::ostream& err_;
  const std::uint32_t total_;
  const bool enabled_;
  const std::chrono::milliseconds delay_;
  const std::chrono::steady_clock::time_point start_;
  bool shown_ = false;
};

// Sets the stop mode for the time of an ensemble, which stops by itself.
class FinishOnStop {
 public:
  FinishOnStop() : previous_(SetStopMode(StopMode::kFinish)) {}
  ~FinishOnStop() { SetStopMode(previous_); }
  FinishOnStop(const FinishOnStop&) = delete;
  FinishOnStop& operator=(const FinishOnStop&) = delete;

 private:
  StopMode previous_;
};

// The runs of --states FILE, checked whole first where the file can be read
// twice, so that a bad line refuses the ensemble before any run; `runs` is
// then the number of runs. From a pipe, a bad line ends the runs there. The
// file is opened once, and read again through the same open file.
std::variant<std::unique_ptr<StatesFile>, int> OpenStates(const CliOptions& options,
                                                          std::uint32_t& runs, std::ostream& err) {
  std::variant<std::unique_ptr<StatesFile>, std::string> opened =
      StatesFile::Open(*options.states_file, GivenConstant(options), options.end_time);
  if (const std::string* reason = std::get_if<std::string>(&opened)) {
    return Fail(err, *reason);
  }
  std::unique_ptr<StatesFile> states = std::move(std::get<0>(opened));
  if (!states->rereadable()) {
    return states;
  }
  std::uint64_t count = 0;
  while (states->Next()) {
    ++count;
  }
  if (states->error()) {
    return Fail(err, *states->error());
  }
  if (count > kMaxRuns) {
    return Fail(err, FileNameForMessage(*options.states_file) + ": " + std::to_string(count) +
                         " runs; an ensemble takes at most " + std::to_string(kMaxRuns));
  }
  runs = static_cast<std::uint32_t>(count);
  if (std::optional<std::string> reason = states->Rewind()) {
    return Fail(err, *reason);
  }
  return states;
}

}  // namespace

int RunMany(const CliOptions& options, std::ostream& out, std::ostream& err,
            const CliContext& context) {
  // --constant is checked whether or not a line of --states needs it.
  const std::optional<runs::RunConstant> constant =
      AdmitConstantOption(GivenConstant(options), err);
  if (!constant) {
    return kExitRefused;
  }
  std::uint32_t runs = options.runs.value_or(0);
  std::unique_ptr<StatesFile> states;
  std::optional<runs::ConsecutiveSeeds> seeds;
  std::uint32_t first_seed = 0;
  if (options.states_file) {
    std::variant<std::unique_ptr<StatesFile>, int> opened = OpenStates(options, runs, err);
    if (const int* refused = std::get_if<int>(&opened)) {
      return *refused;
    }
    states = std::move(std::get<0>(opened));
  } else {
    first_seed = FirstSeed(options.seed, runs, err);
    seeds.emplace(constant->value, first_seed, runs);
  }
  runs::EnsembleSource& source = states ? static_cast<runs::EnsembleSource&>(*states) : *seeds;
  const unsigned jobs = options.jobs.value_or(runs::DefaultJobs());

  const FinishOnStop finish_on_stop;
  runs::EnsembleSummary summary;
  const bool json_lines = options.format == OutputFormat::kJsonLines;
  bool complete = false;
  bool overflowed = false;
  {
    ProgressBar progress(err, runs, context.error_is_terminal, context.progress_delay);
    runs::EnsembleControl control;
    control.stop = context.stop_signal;
    control.worker_blocked_signals.assign(std::begin(kWorkerBlockedSignals),
                                          std::end(kWorkerBlockedSignals));
    control.progress = [&progress](std::uint64_t done, std::uint64_t collided) {
      progress.Update(done, collided);
    };
    // Each run's line goes out as it is delivered: a reader that pauses
    // holds the runs back (RunEnsemble). No summary is gathered for lines,
    // since its distances would grow with the runs.
    complete = runs::RunEnsemble(source, options.end_time, jobs, control,
                                 [&](const runs::EnsembleRun& run) {
                                   overflowed |= run.outcome == RunOutcome::Overflowed;
                                   if (!json_lines) {
                                     summary.Add(run);
                                   } else if (states) {
                                     out << EnsembleStateJsonLine(run) << '\n';
                                   } else {
                                     out << EnsembleRunJsonLine(run) << '\n';
                                   }
                                 });
  }
  if (states && states->error()) {
    out.flush();
    return Fail(err, *states->error());
  }

  EnsembleDescription description{constant->text, constant->value, options.end_time, first_seed,
                                  runs,           !complete};
  if (states) {
    description.states_file = FileNameForMessage(*options.states_file);
  }
  if (options.format == OutputFormat::kJson) {
    out << EnsembleSummaryJson(description, summary) << '\n';
  } else if (!json_lines) {
    out << EnsembleSummaryText(description, summary);
  }
  out.flush();
  // After a stop, output that could not be written is no error of its own:
  // the reader may be gone or stopped too.
  const int signal = StopSignal(context);
  if (signal != 0 && (!complete || !out)) {
    return ExitStatusForSignal(signal);
  }
  return FlushOutput(out, err, overflowed ? kExitOverflowed : kExitFinished);
}

}  // namespace quorvane::cli
