#include "cli/single_run.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/output_file.h"
#include "cli/run_files.h"
#include "cli/standard_output.h"
#include "runs/ensemble.h"
#include "runs/run_json.h"
#include "runs/run_limits.h"
#include "runs/state_file.h"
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
  if (const std::optional<int> own = OwnDescriptorOf(path);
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

// Whether the run may go on from the state to the end time; says why not.
std::optional<int> CheckStart(const CliOptions& options, const runs::RunState& state,
                              std::ostream& err) {
  const RunTrace& trace = state.trace;
  const std::string file = FileNameForMessage(*options.state_file);
  if (trace.collision) {
    const auto [i, j] = PairBodies(trace.collision->pair);
    return Fail(err, file + ": the run collided in step " + std::to_string(trace.steps) + " (" +
                         std::string(AxisName(trace.collision->axis)) + " axis, bodies " +
                         std::to_string(i) + " and " + std::to_string(j) + "); it cannot go on");
  }
  if (trace.steps == 0 && options.end_time > runs::kMaxEndTime) {
    return Fail(err, "--end-time: " + runs::QuoteForMessage(options.end_time_text) +
                         " is not a whole number from 1 to " + std::to_string(runs::kMaxEndTime) +
                         " (" + file + " is an initial state; only a checkpoint goes on beyond " +
                         std::to_string(runs::kMaxEndTime) + ")");
  }
  if (options.plot_file &&
      std::int64_t{options.end_time} * 1000 - trace.steps > kMostPlottedSteps) {
    return Fail(err, "--plot draws at most " + std::to_string(kMostPlottedSteps) +
                         " steps; the run would take about " +
                         std::to_string(std::int64_t{options.end_time} * 1000 - trace.steps));
  }
  if (trace.steps > 0 && !(trace.clock < static_cast<Extended>(options.end_time))) {
    return Fail(err, "--end-time " + std::to_string(options.end_time) + ": the run in " + file +
                         " stands at clock " + ShortestText(trace.clock) + " (step " +
                         std::to_string(trace.steps) + ") already");
  }
  return std::nullopt;
}

// The constant of the run: --constant's, or the checkpoint's when it names
// one and --constant is not given; a checkpoint goes on only with its own.
std::optional<Extended> RunConstant(const CliOptions& options,
                                    const std::optional<runs::RunState>& state,
                                    std::string& constant_text, std::ostream& err) {
  constant_text = options.constant;
  if (!state || !state->constant) {
    return AdmitConstantOption(constant_text, err);
  }
  const std::optional<Extended> saved = AdmitConstantOption(*state->constant, err);
  if (!saved || !options.constant_given) {
    constant_text = *state->constant;
    return saved;
  }
  const std::optional<Extended> given = AdmitConstantOption(options.constant, err);
  if (given && HexText(*given) == HexText(*saved)) {
    return given;
  }
  if (given) {
    Fail(err, "--constant " + runs::QuoteForMessage(options.constant) + ": the run in " +
                  FileNameForMessage(*options.state_file) + " went with the constant " +
                  runs::QuoteForMessage(*state->constant) +
                  "; leave --constant out to go on with it");
  }
  return std::nullopt;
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
    state = std::get<StateFromFile>(read);
    if (std::optional<int> refused = CheckStart(options, state->state, err)) {
      return *refused;
    }
  }
  std::string constant_text;
  const std::optional<Extended> constant =
      RunConstant(options, state ? std::optional(state->state) : std::nullopt, constant_text, err);
  if (!constant) {
    return kExitRefused;
  }
  RunFiles files(options);
  std::vector<InputFile> inputs;
  if (state) {
    inputs.push_back({"--state", *options.state_file, state->identity});
  }
  if (std::optional<int> refused =
          files.Open(inputs, state ? state->state.trace : RunTrace{}, context, err)) {
    return *refused;
  }

  // The run: from the state file, or drawn from --seed or the clock.
  const std::optional<std::uint32_t> seed =
      state ? std::nullopt : std::optional(FirstSeed(options.seed, 1, err));
  const BodySystem initial = state ? state->state.system : runs::DrawInitialState(*seed);
  const RunTrace start = state ? state->state.trace : RunTrace{};
  files.Begin(initial, start);
  const RunRecord record = RecordRun(*constant, initial, start, options.end_time, files.observer(),
                                     files.observer_interval());
  if (record.outcome == RunOutcome::Collided) {
    ShowNotice(err, kCollisionNotice);
  }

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
