#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "cli/cli_context.h"
#include "cli/options.h"
#include "cli/output_set.h"
#include "runs/plot_request.h"
#include "runs/run_path.h"
#include "runs/trajectory.h"
#include "simulation/start_run.h"
#include "view/run_view.h"

namespace quorvane::cli {

// The most steps a plot draws: it keeps every step's positions, so a run that
// goes on from a checkpoint far beyond the window's end times is refused a
// plot rather than filling the memory.
inline constexpr std::int64_t kMostPlottedSteps = 1'000'000;
// The most rows a page holds (about 85 MB of page): a browser takes no more.
inline constexpr std::int64_t kMostViewRows = 100'000;

// The files that a single run writes (--trajectory, --plot, --save, --view),
// from examining them before the run to putting them in place after it:
//
//   RunFiles files(options);
//   files.Open(inputs, start, ...);  before the run: refuses or opens them
//   files.Begin(initial, start);     the initial state and where it stands
//   RecordRun(..., files.observer(), files.observer_interval());
//   files.Write(record, seed, constant_text, separator, err);
//                                    the trajectory's end, the plot, the
//                                    checkpoint, the page
//   (the report, to `out`)
//   files.Commit(out, err, context); standard output, then the files
//
// The files are an OutputSet: each step that fails writes one line to `err`
// and returns the exit status; a RunFiles dropped before Commit() leaves no
// file changed.
class RunFiles {
 public:
  explicit RunFiles(const CliOptions& options);
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;

  // Examines the files (OutputSet::Examine) and refuses any that cannot be
  // written or that is one of `inputs` (the state file) or the other file;
  // refuses a page of more than kMostViewRows rows for a run from `start`;
  // loads the plot module when a plot is asked for; then opens the files.
  std::optional<int> Open(std::span<const InputFile> inputs, const RunTrace& start,
                          const CliContext& context, std::ostream& err);

  // Whether the run's report (or JSON) goes to standard output: no file
  // takes its place there.
  bool report_to_out() const;

  // The observer of the run's steps, or null when no file needs them, and
  // every how many steps it wants to see them.
  StepObserver* observer();
  std::int64_t observer_interval() const { return observer_interval_; }

  // Takes the run's initial state and where it stands (a checkpoint's clock
  // and step, or the start), before its first step.
  void Begin(const BodySystem& initial, const RunTrace& start);

  // After the run: ends the trajectory, draws the plot, whose title names
  // `seed` (the run's, absent for a state file) and the outcome, writes the
  // checkpoint where the run stopped, naming `constant_text`, and the page,
  // its values as the report prints them with `decimal_separator`.
  std::optional<int> Write(const RunRecord& record, std::optional<std::uint32_t> seed,
                           std::string_view constant_text, char16_t decimal_separator,
                           std::ostream& err);

  // Puts standard output's text and every file in place (OutputSet::Commit).
  std::optional<int> Commit(std::ostream& out, std::ostream& err, const CliContext& context);

 private:
  // The trajectory's bytes go to its file.
  class FileSink final : public runs::ByteSink {
   public:
    explicit FileSink(files::OutputFile& file) : file_(file) {}
    std::optional<std::string> Write(std::string_view bytes) override {
      std::optional<files::FileFailure> failure = file_.Write(bytes);
      return failure ? std::optional(std::move(failure->message)) : std::nullopt;
    }

   private:
    files::OutputFile& file_;
  };
  // Passes every step it sees to each of the files' observers.
  class AllObservers final : public StepObserver {
   public:
    void OnStep(const BodySystem& system, std::int64_t step, Extended clock) override {
      for (StepObserver* observer : observers) {
        observer->OnStep(system, step, clock);
      }
    }
    std::vector<StepObserver*> observers;
  };

  std::string PlotTitle(const RunRecord& record, std::optional<std::uint32_t> seed) const;

  const CliOptions& options_;
  OutputSet outputs_;
  std::optional<std::size_t> trajectory_file_;
  std::optional<std::size_t> plot_file_;
  std::optional<std::size_t> save_file_;
  std::optional<std::size_t> view_file_;
  runs::RenderPlotFunction render_plot_ = nullptr;

  std::optional<FileSink> trajectory_sink_;
  std::optional<runs::TrajectoryWriter> trajectory_;
  runs::RunPath path_;
  runs::PathRecorder path_recorder_{path_};
  view::ViewSampling view_sampling_;
  std::optional<view::ViewRows> view_rows_;
  AllObservers observers_;
  std::int64_t observer_interval_ = 1;
};

}  // namespace quorvane::cli
