#include "cli/single_run.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/run_files.h"
#include "cli/standard_output.h"
#include "files/output_file.h"
#include "runs/ensemble.h"
#include "runs/run_json.h"
#include "runs/run_limits.h"
#include "runs/run_start.h"
#include "runs/state_file.h"
#include "runs/stepping_in_pieces.h"
#include "runs/utf.h"
#include "simulation/coordinate_format.h"
#include "simulation/real_text.h"
#include "simulation/start_run.h"

namespace quorvane::cli {
namespace {

// The report's lines, written to the stream as they come: WriteReport clears
// the pane only before its first line, when nothing is written yet.
class StreamPane final : public OutputPane {
 public:
  explicit StreamPane(std::ostream& out) : out_(out) {}
  void Clear() override {}
  void AddLine(std::u16string_view text) override { out_ << runs::Utf16ToUtf8(text) << '\n'; }

 private:
  std::ostream& out_;
};

// The state of --state (an initial state, or a checkpoint that the run goes
// on from), and which file it came from.
struct StateFromFile {
  runs::RunState state;
  runs::FileIdentity identity;
};

// Reads the state file; on failure says why (with the line, when there is
// one) and returns kExitRefused.
std::variant<StateFromFile, int> ReadState(const std::string& path, std::ostream& err) {
  // A closed standard input (--state /dev/stdin) holds a placeholder that no
  // read can use.
  if (const std::optional<int> own = files::OwnDescriptorOf(path);
      own && *own <= 2 && StandardDescriptorClosed(*own)) {
    return Fail(err, FileNameForMessage(path) + ": " + std::string(StandardStreamName(*own)) +
                         " is closed");
  }
  StateFromFile state;
  runs::RunStateResult read = runs::ReadRunState(path, &state.identity);
  if (const runs::StateFileError* error = std::get_if<runs::StateFileError>(&read)) {
    std::string where = FileNameForMessage(path);
    if (error->line > 0) {
      where += ":" + std::to_string(error->line);
    }
    return Fail(err, where + ": " + error->message);
  }
  state.state = std::get<runs::RunState>(read);
  return state;
}

// Where the run starts and with which constant: the state file's state or
// checkpoint, to --end-time, with --constant when given (runs::StartFromState),
// or a new run's constant; on failure says why and returns kExitRefused.
std::variant<runs::RunStart, int> Start(const CliOptions& options,
                                        const std::optional<StateFromFile>& state,
                                        std::ostream& err) {
  if (!state) {
    std::optional<runs::RunConstant> constant = AdmitConstantOption(GivenConstant(options), err);
    if (!constant) {
      return kExitRefused;
    }
    return runs::RunStart{{}, {}, *std::move(constant)};
  }
  std::variant<runs::RunStart, runs::StartError> start = runs::StartFromState(
      state->state, options.end_time, GivenConstant(options), runs::StandingCheckpoint::kRefused);
  if (const runs::StartError* error = std::get_if<runs::StartError>(&start)) {
    return FailStart(err, *error, FileNameForMessage(*options.state_file));
  }
  // A plot keeps every step of the run.
  const std::int64_t steps =
      std::int64_t{options.end_time} * runs::kStepsPerEndTime - state->state.trace.steps;
  if (options.plot_file && steps > kMostPlottedSteps) {
    return Fail(err, "--plot draws at most " + std::to_string(kMostPlottedSteps) +
                         " steps; the run would take about " + std::to_string(steps));
  }
  return std::get<runs::RunStart>(std::move(start));
}

// Whether the report prints every value of the run to its fifth decimal.
bool ReportFits(const RunRecord& record) {
  for (const BodySystem* system : {&record.initial, &record.final}) {
    for (const BodyState& body : system->bodies) {
      for (const Extended value : {body.x, body.y, body.z}) {
        if (!FitsTheReport(value)) {
          return false;
        }
      }
    }
  }
  return true;
}

// The run's report or its JSON object.
void PrintRun(const CliOptions& options, std::string_view constant_text,
              std::optional<std::uint32_t> seed, const RunRecord& record,
              char16_t decimal_separator, std::ostream& out) {
  if (options.format == OutputFormat::kJson) {
    out << runs::RunJson(constant_text, seed, record) << '\n';
  } else {
    StreamPane pane(out);
    WriteReport(pane, record, decimal_separator);
  }
}

}  // namespace

int RunSingle(const CliOptions& options, std::ostream& out, std::ostream& err,
              char16_t locale_separator, const CliContext& context) {
  // Everything that can fail before the run does so before it, and before
  // any file is opened: no output, no file changed or left behind.
  std::optional<StateFromFile> state;
  if (options.state_file) {
    std::variant<StateFromFile, int> read = ReadState(*options.state_file, err);
    if (const int* refused = std::get_if<int>(&read)) {
      return *refused;
    }
    state = std::get<StateFromFile>(std::move(read));
  }
  std::variant<runs::RunStart, int> started = Start(options, state, err);
  if (const int* refused = std::get_if<int>(&started)) {
    return *refused;
  }
  runs::RunStart& start = std::get<runs::RunStart>(started);
  RunFiles files(options);
  std::vector<InputFile> inputs;
  if (state) {
    inputs.push_back({"--state", *options.state_file, state->identity});
  }
  if (std::optional<int> refused =
          files.Open(inputs, state ? state->state.trace : RunTrace{}, context, err)) {
    return *refused;
  }

  // The run: from the state file, or drawn from --seed or the clock; a stop
  // signal ends it between two pieces.
  const std::optional<std::uint32_t> seed =
      state ? std::nullopt : std::optional(FirstSeed(options.seed, 1, err));
  if (seed) {
    start.initial = runs::DrawInitialState(*seed);
  }
  files.Begin(start.initial, start.start);
  const runs::Pieces pieces{runs::kStepsPerPiece, [&context] { return StopSignal(context) != 0; }};
  const std::optional<RunRecord> recorded = runs::RecordRunInPieces(
      start.constant.value, start.initial, start.start, static_cast<Extended>(options.end_time),
      pieces, files.observer(), files.observer_interval());
  if (!recorded) {
    return ExitStatusForSignal(StopSignal(context));
  }
  const RunRecord& record = *recorded;
  if (record.outcome == RunOutcome::Overflowed) {
    Fail(err, runs::OverflowText(record.trace.steps + 1));
    return kExitOverflowed;
  }
  if (record.outcome == RunOutcome::Collided) {
    ShowNotice(err, kCollisionNotice);
  }
  const std::string& constant_text = start.constant.text;

  // Its files and its output, all kept until everything is complete; then
  // standard output's text and last the files go in place.
  const char16_t decimal_separator = options.decimal_separator.value_or(locale_separator);
  if (std::optional<int> failed =
          files.Write(record, seed, constant_text, decimal_separator, err)) {
    return *failed;
  }
  if (const int signal = StopSignal(context)) {
    return ExitStatusForSignal(signal);
  }
  if (files.report_to_out()) {
    if (options.format == OutputFormat::kReport && !ReportFits(record)) {
      err << kProgram
          << ": the report prints values of magnitude 10^18 or more only to 18 significant "
             "digits; --format json gives every value exactly"
          << std::endl;
    }
    PrintRun(options, constant_text, seed, record, decimal_separator, out);
  }
  if (std::optional<int> failed = files.Commit(out, err, context)) {
    return *failed;
  }
  return record.outcome == RunOutcome::Collided ? kExitCollided : kExitFinished;
}

}  // namespace quorvane::cli
