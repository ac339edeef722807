#include "cli/cli.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "cli/ensemble_report.h"
#include "cli/options.h"
#include "cli/output_file.h"
#include "cli/plot.h"
#include "cli/standard_output.h"
#include "cli/stop_signals.h"
#include "runs/ensemble.h"
#include "runs/run_json.h"
#include "runs/run_limits.h"
#include "runs/state_file.h"
#include "runs/trajectory.h"
#include "runs/utf.h"
#include "simulation/real_text.h"
#include "simulation/start_run.h"

#ifndef QUORVANE_VERSION
#error "QUORVANE_VERSION must name the program's version"
#endif

namespace quorvane::cli {

using runs::ByteSink;
using runs::ClockSeed;
using runs::DrawInitialState;
using runs::EnsembleControl;
using runs::EnsembleRun;
using runs::EnsembleSettings;
using runs::EnsembleSummary;
using runs::FileIdentity;
using runs::PathRecorder;
using runs::QuoteForMessage;
using runs::ReadStateFile;
using runs::RunEnsemble;
using runs::RunJson;
using runs::RunPath;
using runs::StateFileError;
using runs::StateFileResult;
using runs::TrajectoryFormat;
using runs::TrajectoryWriter;
using runs::Utf16ToUtf8;
using runs::Utf8ToUtf16;
namespace {

constexpr std::string_view kProgram = "quorvane-cli";

// Keeps the report's lines until the run is over, so that what reaches the
// output is exactly what the window's pane would hold at the end.
class BufferedPane : public OutputPane {
 public:
  void Clear() override { lines_.clear(); }
  void AddLine(std::u16string_view text) override { lines_.emplace_back(text); }

  void WriteTo(std::ostream& out) const {
    for (const std::u16string& line : lines_) {
      out << Utf16ToUtf8(line) << '\n';
    }
  }

 private:
  std::vector<std::u16string> lines_;
};

// A notice is shown as one line on standard error, as it stands.
class StreamNotices : public NoticeSink {
 public:
  explicit StreamNotices(std::ostream& err) : err_(err) {}
  void ShowNotice(std::u16string_view text) override { err_ << Utf16ToUtf8(text) << std::endl; }

 private:
  std::ostream& err_;
};

int Fail(std::ostream& err, std::string_view message) {
  err << kProgram << ": " << message << std::endl;
  return kExitRefused;
}

// The file name as it stands, or quoted when it holds what cannot be shown.
std::string FileNameForMessage(const std::string& path) {
  const std::string quoted = QuoteForMessage(path, 200);
  return quoted == "'" + path + "'" ? path : quoted;
}

// Where the run's initial state comes from: the state file, or the random
// source seeded with --seed or from the clock.
class InitialStateSource {
 public:
  InitialStateSource(std::optional<BodySystem> from_file, std::optional<std::uint32_t> seed,
                     std::ostream& err)
      : from_file_(from_file), seed_(seed), err_(err) {}

  BodySystem operator()() {
    if (from_file_) {
      return *from_file_;
    }
    if (!seed_) {
      seed_ = ClockSeed();
      err_ << "seed " << *seed_ << std::endl;
    }
    seed_used_ = seed_;
    return DrawInitialState(*seed_);
  }

  // The seed of the drawn state; absent for a state file.
  std::optional<std::uint32_t> seed_used() const { return seed_used_; }

 private:
  std::optional<BodySystem> from_file_;
  std::optional<std::uint32_t> seed_;
  std::ostream& err_;
  std::optional<std::uint32_t> seed_used_;
};

// Passes every step to each of several observers.
class StepObservers final : public StepObserver {
 public:
  void Add(StepObserver* observer, std::int64_t interval) {
    observers_.push_back(observer);
    interval_ = observers_.size() == 1 ? interval : 1;
  }
  // The one observer the run needs: null, the only one, or this list.
  StepObserver* First() {
    return observers_.empty() ? nullptr : observers_.size() == 1 ? observers_.front() : this;
  }
  // Every how many steps the run calls First(): an observer alone gets the
  // steps it wants, a list every step.
  std::int64_t interval() const { return interval_; }
  void OnStep(const BodySystem& system, std::int64_t step, Extended clock) override {
    for (StepObserver* observer : observers_) {
      observer->OnStep(system, step, clock);
    }
  }

 private:
  std::vector<StepObserver*> observers_;
  std::int64_t interval_ = 1;
};

// The trajectory's bytes go to its file.
class FileSink final : public ByteSink {
 public:
  explicit FileSink(const OutputFile& file) : file_(file) {}
  std::optional<std::string> Write(std::string_view bytes) override { return file_.Write(bytes); }

 private:
  const OutputFile& file_;
};

// The signal that asked the program to stop, or 0.
int StopSignal(const CliContext& context) {
  return context.stop_signal != nullptr ? context.stop_signal->load() : 0;
}

// The plot's title line: G, the end time, where the start came from and the
// outcome.
std::string PlotTitle(const CliOptions& options, std::optional<std::uint32_t> seed,
                      const RunRecord& record) {
  std::string title = "G = " + ShortestText(record.constant) + "   end time " +
                      std::to_string(options.end_time) + "   ";
  title += seed ? "seed " + std::to_string(*seed)
                : "initial state from " + FileNameForMessage(*options.state_file);
  if (record.outcome == RunOutcome::Collided && record.trace.collision) {
    const Collision& collision = *record.trace.collision;
    const auto [i, j] = PairBodies(collision.pair);
    title += "   collided in step " + std::to_string(record.trace.steps) + " (" +
             std::string(AxisName(collision.axis)) + " axis, bodies " + std::to_string(i) +
             " and " + std::to_string(j) + ")";
  } else {
    title += "   finished after " + std::to_string(record.trace.steps) + " steps";
  }
  return title;
}

// A file that the run writes, as an option names it.
struct RunOutput {
  const char* option;
  const std::optional<std::string>& path;
  std::optional<OutputTarget> target;
  std::optional<OutputFile> file;
};

// Examines the outputs and refuses any that cannot be written or that is the
// state file or another output; nullopt when all can go ahead.
std::optional<int> CheckOutputs(std::span<RunOutput> outputs, const CliOptions& options,
                                const std::optional<FileIdentity>& state_identity,
                                const CliContext& context, std::ostream& err) {
  for (RunOutput& output : outputs) {
    if (!output.path) {
      continue;
    }
    std::variant<OutputTarget, std::string> target =
        ExamineOutput(*output.path, context.standard_output);
    if (const std::string* reason = std::get_if<std::string>(&target)) {
      return Fail(err, FileNameForMessage(*output.path) + ": " + *reason);
    }
    output.target = std::move(std::get<OutputTarget>(target));
    const auto name = [](const RunOutput& o) {
      return std::string(o.option) + " " + FileNameForMessage(*o.path);
    };
    if (state_identity && output.target->kind != OutputKind::kStandardOutput &&
        output.target->exists && output.target->identity == *state_identity) {
      return Fail(err, name(output) + " is the same file as --state " +
                           FileNameForMessage(*options.state_file));
    }
    for (const RunOutput& earlier : outputs) {
      if (&earlier == &output) {
        break;
      }
      if (earlier.target && SameFile(*earlier.target, *output.target)) {
        return Fail(err, name(output) + " is the same file as " + name(earlier));
      }
    }
  }
  return std::nullopt;
}

// Opens the outputs: first the temporary files, then the files written in
// place, since opening a FIFO waits for its reader.
std::optional<int> OpenOutputs(std::span<RunOutput> outputs, std::ostream& out, std::ostream& err) {
  for (const bool in_place : {false, true}) {
    for (RunOutput& output : outputs) {
      if (!output.target || (output.target->kind == OutputKind::kReplace ||
                             output.target->kind == OutputKind::kRewrite) == in_place) {
        continue;
      }
      std::variant<OutputFile, std::string> file = OutputFile::Open(*output.target, out);
      if (const std::string* reason = std::get_if<std::string>(&file)) {
        return Fail(err, FileNameForMessage(*output.path) + ": " + *reason);
      }
      output.file.emplace(std::move(std::get<OutputFile>(file)));
    }
  }
  return std::nullopt;
}

int RunOnce(const CliOptions& options, std::ostream& out, std::ostream& err,
            char16_t locale_separator, const CliContext& context) {
  std::optional<BodySystem> from_file;
  std::optional<FileIdentity> state_identity;
  if (options.state_file) {
    FileIdentity identity;
    StateFileResult state = ReadStateFile(*options.state_file, &identity);
    if (const StateFileError* error = std::get_if<StateFileError>(&state)) {
      std::string where = FileNameForMessage(*options.state_file);
      if (error->line > 0) {
        where += ":" + std::to_string(error->line);
      }
      return Fail(err, where + ": " + error->message);
    }
    from_file = std::get<BodySystem>(state);
    state_identity = identity;
  }

  // Everything that can fail before the run does so before it, and before
  // any file is opened: no output, no file changed or left behind.
  const std::optional<Extended> constant = AdmitConstant(Utf8ToUtf16(options.constant));
  if (!constant) {
    StreamNotices(err).ShowNotice(kBadConstantNotice);
    return kExitRefused;
  }
  RunOutput outputs[] = {{"--trajectory", options.trajectory_file, {}, {}},
                         {"--plot", options.plot_file, {}, {}}};
  RunOutput& trajectory_output = outputs[0];
  RunOutput& plot_output = outputs[1];
  if (std::optional<int> refused = CheckOutputs(outputs, options, state_identity, context, err)) {
    return *refused;
  }
  RenderPlotFunction render_plot = nullptr;
  if (options.plot_file) {
    std::variant<RenderPlotFunction, std::string> renderer = LoadPlotRenderer();
    if (const std::string* reason = std::get_if<std::string>(&renderer)) {
      return Fail(err, "--plot: " + *reason);
    }
    render_plot = std::get<RenderPlotFunction>(renderer);
  }
  if (std::optional<int> refused = OpenOutputs(outputs, out, err)) {
    return *refused;
  }
  // An output on standard output takes the report's place.
  const bool report_to_out =
      std::none_of(std::begin(outputs), std::end(outputs), [](const RunOutput& output) {
        return output.target && output.target->kind == OutputKind::kStandardOutput;
      });
  std::optional<OutputFile>& trajectory_file = trajectory_output.file;
  std::optional<OutputFile>& plot_file = plot_output.file;

  // The writer and the recorder see the initial state and every step.
  std::optional<FileSink> trajectory_sink;
  std::optional<TrajectoryWriter> trajectory;
  RunPath path;
  PathRecorder path_recorder(path);
  StepObservers observers;
  if (trajectory_file) {
    trajectory_sink.emplace(*trajectory_file);
    trajectory.emplace(*trajectory_sink, TrajectoryFormat{options.every.value_or(kDefaultEvery),
                                                          options.with_velocities, options.exact});
    observers.Add(&*trajectory, options.every.value_or(kDefaultEvery));
  }
  if (plot_file) {
    path.points.reserve(1000 * static_cast<std::size_t>(options.end_time) + 1);
    observers.Add(&path_recorder, 1);
  }

  BufferedPane pane;
  StreamNotices notices(err);
  InitialStateSource source(from_file, options.seed, err);
  const RunEnvironment environment{pane,
                                   notices,
                                   options.decimal_separator.value_or(locale_separator),
                                   [&] {
                                     const BodySystem initial = source();
                                     if (trajectory) {
                                       trajectory->Begin(initial);
                                     }
                                     if (plot_file) {
                                       path_recorder.Begin(initial);
                                     }
                                     return initial;
                                   },
                                   observers.First(),
                                   observers.interval()};
  const std::optional<RunRecord> record =
      StartRun(Utf8ToUtf16(options.constant), options.end_time, environment);
  if (!record) {
    return kExitRefused;
  }

  if (trajectory) {
    if (std::optional<std::string> reason = trajectory->Finish(*record, options.end_time)) {
      return Fail(err, FileNameForMessage(trajectory_file->path()) + ": " + *reason);
    }
  }
  if (plot_file) {
    PlotRequest request;
    request.path = &path;
    request.title = PlotTitle(options, source.seed_used(), *record);
    request.collided = record->outcome == RunOutcome::Collided;
    request.format = options.plot_kind == PlotKind::kPng ? PlotFormat::kPng : PlotFormat::kSvg;
    if (options.plot_size) {
      request.size = {options.plot_size->width, options.plot_size->height};
    }
    PlotResult plot;
    render_plot(&request, &plot);
    std::optional<std::string> reason =
        plot.error.empty() ? plot_file->Write(plot.bytes) : plot.error;
    if (reason) {
      return Fail(err, FileNameForMessage(plot_file->path()) + ": " + *reason);
    }
  }
  if (const int signal = StopSignal(context)) {
    return ExitStatusForSignal(signal);
  }
  for (std::optional<OutputFile>* file : {&trajectory_file, &plot_file}) {
    if (*file) {
      if (std::optional<std::string> reason = (*file)->Commit()) {
        return Fail(err, FileNameForMessage((*file)->path()) + ": " + *reason);
      }
    }
  }

  if (report_to_out) {
    if (options.format == OutputFormat::kJson) {
      out << RunJson(options.constant, source.seed_used(), *record) << '\n';
    } else {
      pane.WriteTo(out);
    }
  }
  out.flush();
  if (!out) {
    return Fail(err, WriteErrorMessage(out));
  }
  return record->outcome == RunOutcome::Collided ? kExitCollided : kExitFinished;
}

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

int RunMany(const CliOptions& options, std::ostream& out, std::ostream& err,
            const CliContext& context) {
  const std::optional<Extended> constant = AdmitConstant(Utf8ToUtf16(options.constant));
  if (!constant) {
    StreamNotices(err).ShowNotice(kBadConstantNotice);
    return kExitRefused;
  }
  std::uint32_t first_seed = 0;
  if (options.seed) {
    first_seed = *options.seed;
  } else {
    first_seed = ClockSeed(*options.runs);
    err << "seed " << first_seed << std::endl;
  }
  EnsembleSettings settings;
  settings.constant = *constant;
  settings.end_time = options.end_time;
  settings.first_seed = first_seed;
  settings.runs = *options.runs;
  settings.jobs = options.jobs.value_or(std::max(1U, std::thread::hardware_concurrency()));

  const FinishOnStop finish_on_stop;
  EnsembleSummary summary;
  const bool json_lines = options.format == OutputFormat::kJsonLines;
  bool complete = false;
  {
    ProgressBar progress(err, settings.runs, context.error_is_terminal, context.progress_delay);
    EnsembleControl control;
    control.stop = context.stop_signal;
    control.worker_blocked_signals.assign(std::begin(kWorkerBlockedSignals),
                                          std::end(kWorkerBlockedSignals));
    control.progress = [&progress](std::uint32_t done, std::uint32_t collided) {
      progress.Update(done, collided);
    };
    complete = RunEnsemble(settings, control, [&](const EnsembleRun& run) {
      summary.Add(run);
      if (json_lines) {
        out << EnsembleRunJsonLine(run) << '\n';
      }
    });
  }

  const EnsembleDescription description{options.constant, *constant,     options.end_time,
                                        first_seed,       settings.runs, !complete};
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
  if (!out) {
    return Fail(err, WriteErrorMessage(out));
  }
  return kExitFinished;
}

}  // namespace

int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err,
           char16_t locale_separator, const CliContext& context) {
  std::variant<CliOptions, OptionsError> parsed = ParseOptions(args);
  if (const OptionsError* error = std::get_if<OptionsError>(&parsed)) {
    return Fail(err, error->message + " (see --help)");
  }
  const CliOptions& options = std::get<CliOptions>(parsed);
  switch (options.action) {
    case Action::kShowHelp:
      out << HelpText();
      break;
    case Action::kShowVersion:
      out << kProgram << ' ' << QUORVANE_VERSION << '\n';
      break;
    case Action::kRun:
      return options.runs ? RunMany(options, out, err, context)
                          : RunOnce(options, out, err, locale_separator, context);
  }
  out.flush();
  return out ? kExitFinished : Fail(err, WriteErrorMessage(out));
}

}  // namespace quorvane::cli
