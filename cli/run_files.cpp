#include "cli/run_files.h"

#include <algorithm>
#include <variant>

#include "cli/plot_loader.h"
#include "runs/run_limits.h"
#include "runs/run_start.h"
#include "runs/state_file.h"
#include "simulation/real_text.h"
#include "simulation/stepping.h"

namespace quorvane::cli {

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
}

std::optional<int> RunFiles::Open(std::span<const InputFile> inputs, const CliContext& context,
                                  std::ostream& err) {
  if (std::optional<int> refused = outputs_.Examine(inputs, context, err)) {
    return refused;
  }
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

  if (trajectory_file_) {
    const std::int64_t every = options_.every.value_or(kDefaultEvery);
    trajectory_sink_.emplace(outputs_.file(*trajectory_file_));
    trajectory_.emplace(*trajectory_sink_,
                        runs::TrajectoryFormat{every, options_.with_velocities, options_.exact});
    observer_interval_ = every;
  }
  if (plot_file_) {
    path_.points.reserve(static_cast<std::size_t>(std::min(
                             runs::kStepsPerEndTime * options_.end_time, kMostPlottedSteps)) +
                         1);
    observer_interval_ = 1;
  }
  if (trajectory_ && plot_file_) {
    both_.emplace(*trajectory_, path_recorder_);
  }
  return std::nullopt;
}

bool RunFiles::report_to_out() const { return !outputs_.on_standard_output(); }

StepObserver* RunFiles::observer() {
  if (both_) {
    return &*both_;
  }
  if (trajectory_) {
    return &*trajectory_;
  }
  return plot_file_ ? &path_recorder_ : nullptr;
}

void RunFiles::Begin(const BodySystem& initial, const RunTrace& start) {
  if (trajectory_) {
    trajectory_->Begin(initial, start);
  }
  if (plot_file_) {
    path_recorder_.Begin(initial);
  }
}

std::optional<int> RunFiles::Write(const RunRecord& record, std::optional<std::uint32_t> seed,
                                   std::string_view constant_text, std::ostream& err) {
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
  if (seed) {
    title += "seed " + std::to_string(*seed);
  } else if (record.start.steps > 0) {
    title += "from step " + std::to_string(record.start.steps) + " of " +
             FileNameForMessage(*options_.state_file);
  } else {
    title += "initial state from " + FileNameForMessage(*options_.state_file);
  }
  if (record.outcome == RunOutcome::Collided && record.trace.collision) {
    title += "   " + runs::CollisionText(record.trace);
  } else {
    title += "   finished after " + std::to_string(record.trace.steps) + " steps";
  }
  return title;
}

}  // namespace quorvane::cli
