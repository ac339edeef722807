/*
 * Gathers the run's output files into one OutputSet and feeds them from the run. The constructor
 * registers each file that was asked for and keeps its index. Open checks and opens the files,
 * then builds the observers and the step interval at which the run calls them. Begin, Write and
 * Commit follow in that order, and each reaches its file through outputs_.file(index).
 */
#include "cli/run_files.h"

#include <algorithm>
#include <numeric>
#include <variant>

#include "cli/plot_loader.h"
#include "runs/run_limits.h"
#include "runs/run_start.h"
#include "runs/state_file.h"
#include "simulation/real_text.h"
#include "simulation/stepping.h"

namespace quorvane::cli {

// Each Add returns the file's index in outputs_; the index is kept so later steps can fetch that
// file.
RunFiles::RunFiles(const CliOptions& options) : options_(options) {
  if (options.trajectory_file) {
    trajectory_file_ = outputs_.Add("--trajectory", *options.trajectory_file);
  }
  if (options.plot_file) {
    plot_file_ = outputs_.Add("--plot", *options.plot_file);
  }
  if (options.save_file) {
    save_file_ = outputs_.Add("--save", *options.save_file);
  }
  if (options.view_file) {
    view_file_ = outputs_.Add("--view", *options.view_file);
  }
}

std::optional<int> RunFiles::Open(std::span<const InputFile> inputs, const RunTrace& start,
                                  const CliContext& context, std::ostream& err) {
  // The page's row limit is checked before any file is examined. For an end time of 50 from step
  // 0, steps is 50,000. A checkpoint already past the end still counts as 1.
  if (view_file_) {
    // The run's steps as the clock counts them; a collision ends it sooner.
    const std::int64_t steps =
        std::max<std::int64_t>(std::int64_t{1000} * options_.end_time - start.steps, 1);
    view_sampling_ = options_.every ? view::ViewSampling{*options_.every, false}
                                    : view::ViewSampling{view::ChooseViewEvery(steps), true};
    // With 200,000,000 steps and --every 1000 the page would hold 200,000 rows, so this refuses
    // and suggests --every 2001, which gives 99,950 rows.
    if (steps / view_sampling_.every > kMostViewRows) {
      return Fail(err, "--view holds at most " + std::to_string(kMostViewRows) +
                           " rows; the run would give about " +
                           std::to_string(steps / view_sampling_.every) + " (--every " +
                           std::to_string(steps / kMostViewRows + 1) + " gives fewer)");
    }
  }
  if (std::optional<int> refused = outputs_.Examine(inputs, context, err)) {
    return refused;
  }
  // The plot module is loaded after the files are examined and before any is opened, so a renderer
  // that cannot load refuses the run without touching a file.
  if (plot_file_) {
    std::variant<runs::RenderPlotFunction, std::string> renderer = LoadPlotRenderer();
    if (const std::string* reason = std::get_if<std::string>(&renderer)) {
      return Fail(err, "--plot: " + *reason);
    }
    render_plot_ = std::get<runs::RenderPlotFunction>(renderer);
  }
  if (std::optional<int> refused = outputs_.Open(err)) {
    return refused;
  }

  // The run calls the observers every so many steps that each sees the
  // steps it wants: every step for the plot.
  observer_interval_ = 0;
  if (trajectory_file_) {
    const std::int64_t every = options_.every.value_or(kDefaultEvery);
    // The sink is made before the writer that keeps it. The pointers in observers point into this
    // object's optional members, which stay in place because RunFiles cannot be copied.
    trajectory_sink_.emplace(outputs_.file(*trajectory_file_));
    trajectory_.emplace(*trajectory_sink_,
                        runs::TrajectoryFormat{every, options_.with_velocities, options_.exact});
    observers_.observers.push_back(&*trajectory_);
    observer_interval_ = every;
  }
  if (view_file_) {
    view_rows_.emplace(view_sampling_.every);
    view_rows_->Reserve(std::int64_t{1000} * options_.end_time - start.steps);
    observers_.observers.push_back(&*view_rows_);
    // The run calls the observers at a common divisor of their intervals. A trajectory every 10
    // and a page every 25 give 5, so steps 10, 20, 25 and 50 are all among those seen; gcd with 0
    // gives the page's own interval.
    observer_interval_ = std::gcd(observer_interval_, view_sampling_.every);
  }
  // The path's room is capped at kMostPlottedSteps. The plot needs every step, so the interval
  // becomes 1 whatever the others asked for.
  if (plot_file_) {
    path_.points.reserve(static_cast<std::size_t>(std::min(
                             runs::kStepsPerEndTime * options_.end_time, kMostPlottedSteps)) +
                         1);
    observers_.observers.push_back(&path_recorder_);
    observer_interval_ = 1;
  }
  // With no file observing, the interval is still 0 here and becomes 1.
  observer_interval_ = std::max<std::int64_t>(observer_interval_, 1);
  return std::nullopt;
}

// A file written to standard output takes that stream for itself, so the report is then not
// printed.
bool RunFiles::report_to_out() const { return !outputs_.on_standard_output(); }

// A single observer is handed over directly, without the fan-out of AllObservers.
StepObserver* RunFiles::observer() {
  switch (observers_.observers.size()) {
    case 0:
      return nullptr;
    case 1:
      return observers_.observers.front();
    default:
      return &observers_;
  }
}

void RunFiles::Begin(const BodySystem& initial, const RunTrace& start) {
  if (trajectory_) {
    trajectory_->Begin(initial, start);
  }
  if (view_rows_) {
    view_rows_->Begin(initial, start);
  }
  if (plot_file_) {
    path_recorder_.Begin(initial);
  }
}

std::optional<int> RunFiles::Write(const RunRecord& record, std::optional<std::uint32_t> seed,
                                   std::string_view constant_text, char16_t decimal_separator,
                                   std::ostream& err) {
  // The files are written in this order, and the first failure returns at once with the later ones
  // unwritten; nothing is put in place until Commit.
  if (save_file_) {
    const runs::RunState stopped{record.final, record.trace, std::string(constant_text)};
    if (std::optional<files::FileFailure> failure =
            outputs_.file(*save_file_).Write(runs::RunStateText(stopped))) {
      return Fail(err, FileNameForMessage(*options_.save_file) + ": " + failure->message);
    }
  }
  if (trajectory_) {
    if (std::optional<std::string> reason = trajectory_->Finish(record)) {
      return Fail(err, FileNameForMessage(*options_.trajectory_file) + ": " + *reason);
    }
  }
  if (plot_file_) {
    runs::PlotRequest request;
    request.path = &path_;
    request.title = PlotTitle(record, seed);
    request.collided = record.outcome == RunOutcome::Collided;
    request.format =
        options_.plot_kind == PlotKind::kPng ? runs::PlotFormat::kPng : runs::PlotFormat::kSvg;
    if (options_.plot_size) {
      request.size = {options_.plot_size->width, options_.plot_size->height};
    }
    runs::PlotResult plot;
    render_plot_(&request, &plot);
    std::optional<std::string> reason;
    // A non-empty error from the renderer is reported, and no bytes are written.
    if (!plot.error.empty()) {
      reason = plot.error;
    } else if (std::optional<files::FileFailure> failure =
                   outputs_.file(*plot_file_).Write(plot.bytes)) {
      reason = failure->message;
    }
    if (reason) {
      return Fail(err, FileNameForMessage(*options_.plot_file) + ": " + *reason);
    }
  }
  if (view_rows_) {
    // The rows are finished with the run's end before the page reads them.
    view_rows_->FinishRows(record);
    const std::string page = view::RunPage(record, constant_text, seed, view_rows_->rows(),
                                           view_sampling_, decimal_separator);
    if (std::optional<files::FileFailure> failure = outputs_.file(*view_file_).Write(page)) {
      return Fail(err, FileNameForMessage(*options_.view_file) + ": " + failure->message);
    }
  }
  return std::nullopt;
}

std::optional<int> RunFiles::Commit(std::ostream& out, std::ostream& err,
                                    const CliContext& context) {
  return outputs_.Commit(out, err, context);
}

// G, the end time, where the start came from and the outcome.
std::string RunFiles::PlotTitle(const RunRecord& record, std::optional<std::uint32_t> seed) const {
  std::string title = "G = " + ShortestText(record.constant) + "   end time " +
                      std::to_string(options_.end_time) + "   ";
  // A seed names a new run. Otherwise the state file names it, as a checkpoint when the run
  // started past step 0.
  if (seed) {
    title += "seed " + std::to_string(*seed);
  } else if (record.start.steps > 0) {
    title += "from step " + std::to_string(record.start.steps) + " of " +
             FileNameForMessage(*options_.state_file);
  } else {
    title += "initial state from " + FileNameForMessage(*options_.state_file);
  }
  // The collision is described only when the trace holds one; otherwise the title gives the step
  // count.
  if (record.outcome == RunOutcome::Collided && record.trace.collision) {
    title += "   " + runs::CollisionText(record.trace);
  } else {
    title += "   finished after " + std::to_string(record.trace.steps) + " steps";
  }
  return title;
}

}  // namespace quorvane::cli
