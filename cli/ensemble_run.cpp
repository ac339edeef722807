#include "cli/ensemble_run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "cli/ensemble_report.h"
#include "cli/stop_signals.h"
#include "runs/ensemble.h"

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

  void Update(std::uint32_t done, std::uint32_t collided) {
    if (!enabled_ || std::chrono::steady_clock::now() - start_ < delay_) {
      return;
    }
    constexpr std::uint32_t kWidth = 30;
    const auto filled = static_cast<std::uint32_t>(std::uint64_t{done} * kWidth / total_);
    err_ << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] " << done
         << "/" << total_ << " runs, " << collided << " collided" << std::flush;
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

}  // namespace

int RunMany(const CliOptions& options, std::ostream& out, std::ostream& err,
            const CliContext& context) {
  const std::optional<Extended> constant = AdmitConstantOption(options.constant, err);
  if (!constant) {
    return kExitRefused;
  }
  runs::EnsembleSettings settings;
  settings.constant = *constant;
  settings.end_time = options.end_time;
  settings.runs = *options.runs;
  settings.first_seed = FirstSeed(options.seed, settings.runs, err);
  settings.jobs = options.jobs.value_or(std::max(1U, std::thread::hardware_concurrency()));

  const FinishOnStop finish_on_stop;
  runs::EnsembleSummary summary;
  const bool json_lines = options.format == OutputFormat::kJsonLines;
  bool complete = false;
  {
    ProgressBar progress(err, settings.runs, context.error_is_terminal, context.progress_delay);
    runs::EnsembleControl control;
    control.stop = context.stop_signal;
    control.worker_blocked_signals.assign(std::begin(kWorkerBlockedSignals),
                                          std::end(kWorkerBlockedSignals));
    control.progress = [&progress](std::uint32_t done, std::uint32_t collided) {
      progress.Update(done, collided);
    };
    // Each run's line goes out as it is delivered: a reader that pauses
    // holds the runs back (RunEnsemble). No summary is gathered for lines,
    // since its distances would grow with the runs.
    complete = runs::RunEnsemble(settings, control, [&](const runs::EnsembleRun& run) {
      if (json_lines) {
        out << EnsembleRunJsonLine(run) << '\n';
      } else {
        summary.Add(run);
      }
    });
  }

  const EnsembleDescription description{options.constant,    *constant,     options.end_time,
                                        settings.first_seed, settings.runs, !complete};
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
  return FlushOutput(out, err, kExitFinished);
}

}  // namespace quorvane::cli
