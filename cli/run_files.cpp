#include "cli/run_files.h"

#include <algorithm>
#include <iterator>
#include <variant>

#include "cli/plot_loader.h"
#include "simulation/real_text.h"
#include "simulation/stepping.h"

namespace quorvane::cli {

RunFiles::RunFiles(const CliOptions& options)
    : options_(options),
      files_{{"--trajectory", options.trajectory_file, {}, {}},
             {"--plot", options.plot_file, {}, {}}} {}

std::optional<int> RunFiles::Open(const std::optional<runs::FileIdentity>& state_file,
                                  const CliContext& context, std::ostream& out, std::ostream& err) {
  if (std::optional<int> refused = Examine(state_file, context, err)) {
    return refused;
  }
  if (options_.plot_file) {
    std::variant<runs::RenderPlotFunction, std::string> renderer = LoadPlotRenderer();
    if (const std::string* reason = std::get_if<std::string>(&renderer)) {
      return Fail(err, "--plot: " + *reason);
    }
    render_plot_ = std::get<runs::RenderPlotFunction>(renderer);
  }
  for (const bool in_place : {false, true}) {
    for (File& file : files_) {
      if (!file.target || (file.target->kind == OutputKind::kReplace ||
                           file.target->kind == OutputKind::kRewrite) == in_place) {
        continue;
      }
      std::variant<OutputFile, std::string> output = OutputFile::Open(*file.target, out);
      if (const std::string* reason = std::get_if<std::string>(&output)) {
        return Fail(err, FileNameForMessage(*file.path) + ": " + *reason);
      }
      file.output.emplace(std::move(std::get<OutputFile>(output)));
    }
  }

  if (trajectory_file_.output) {
    const std::int64_t every = options_.every.value_or(kDefaultEvery);
    trajectory_sink_.emplace(*trajectory_file_.output);
    trajectory_.emplace(*trajectory_sink_,
                        runs::TrajectoryFormat{every, options_.with_velocities, options_.exact});
    observer_interval_ = every;
  }
  if (plot_file_.output) {
    path_.points.reserve(1000 * static_cast<std::size_t>(options_.end_time) + 1);
    observer_interval_ = 1;
  }
  if (trajectory_ && plot_file_.output) {
    both_.emplace(*trajectory_, path_recorder_);
  }
  return std::nullopt;
}

std::optional<int> RunFiles::Examine(const std::optional<runs::FileIdentity>& state_file,
                                     const CliContext& context, std::ostream& err) {
  const auto name = [](const File& file) {
    return std::string(file.option) + " " + FileNameForMessage(*file.path);
  };
  for (File& file : files_) {
    if (!file.path) {
      continue;
    }
    std::variant<OutputTarget, std::string> target =
        ExamineOutput(*file.path, context.standard_output);
    if (const std::string* reason = std::get_if<std::string>(&target)) {
      return Fail(err, FileNameForMessage(*file.path) + ": " + *reason);
    }
    file.target = std::move(std::get<OutputTarget>(target));
    if (state_file && file.target->kind != OutputKind::kStandardOutput && file.target->exists &&
        file.target->identity == *state_file) {
      return Fail(err, name(file) + " is the same file as --state " +
                           FileNameForMessage(*options_.state_file));
    }
    for (const File& earlier : files_) {
      if (&earlier == &file) {
        break;
      }
      if (earlier.target && SameFile(*earlier.target, *file.target)) {
        return Fail(err, name(file) + " is the same file as " + name(earlier));
      }
    }
  }
  return std::nullopt;
}

bool RunFiles::report_to_out() const {
  return std::none_of(std::begin(files_), std::end(files_), [](const File& file) {
    return file.target && file.target->kind == OutputKind::kStandardOutput;
  });
}

StepObserver* RunFiles::observer() {
  if (both_) {
    return &*both_;
  }
  if (trajectory_) {
    return &*trajectory_;
  }
  return plot_file_.output ? &path_recorder_ : nullptr;
}

void RunFiles::Begin(const BodySystem& initial) {
  if (trajectory_) {
    trajectory_->Begin(initial);
  }
  if (plot_file_.output) {
    path_recorder_.Begin(initial);
  }
}

std::optional<int> RunFiles::Write(const RunRecord& record, std::optional<std::uint32_t> seed,
                                   std::ostream& err) {
  if (trajectory_) {
    if (std::optional<std::string> reason = trajectory_->Finish(record, options_.end_time)) {
      return Fail(err, FileNameForMessage(trajectory_file_.output->path()) + ": " + *reason);
    }
  }
  if (plot_file_.output) {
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
    std::optional<std::string> reason =
        plot.error.empty() ? plot_file_.output->Write(plot.bytes) : plot.error;
    if (reason) {
      return Fail(err, FileNameForMessage(plot_file_.output->path()) + ": " + *reason);
    }
  }
  return std::nullopt;
}

std::optional<int> RunFiles::Commit(std::ostream& err) {
  for (File& file : files_) {
    if (file.output) {
      if (std::optional<std::string> reason = file.output->Commit()) {
        return Fail(err, FileNameForMessage(file.output->path()) + ": " + *reason);
      }
    }
  }
  return std::nullopt;
}

// G, the end time, where the start came from and the outcome.
std::string RunFiles::PlotTitle(const RunRecord& record, std::optional<std::uint32_t> seed) const {
  std::string title = "G = " + ShortestText(record.constant) + "   end time " +
                      std::to_string(options_.end_time) + "   ";
  title += seed ? "seed " + std::to_string(*seed)
                : "initial state from " + FileNameForMessage(*options_.state_file);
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

}  // namespace quorvane::cli
