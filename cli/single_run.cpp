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
#include "runs/state_file.h"
#include "runs/utf.h"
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

// The initial state of --state, and which file it came from.
struct StateFromFile {
  BodySystem system;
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
  runs::StateFileResult read = runs::ReadStateFile(path, &state.identity);
  if (const runs::StateFileError* error = std::get_if<runs::StateFileError>(&read)) {
    std::string where = FileNameForMessage(path);
    if (error->line > 0) {
      where += ":" + std::to_string(error->line);
    }
    return Fail(err, where + ": " + error->message);
  }
  state.system = std::get<BodySystem>(read);
  return state;
}

// The run's report or its JSON object.
void PrintRun(const CliOptions& options, std::optional<std::uint32_t> seed, const RunRecord& record,
              char16_t decimal_separator, std::ostream& out) {
  if (options.format == OutputFormat::kJson) {
    out << runs::RunJson(options.constant, seed, record) << '\n';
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
  }
  const std::optional<Extended> constant = AdmitConstantOption(options.constant, err);
  if (!constant) {
    return kExitRefused;
  }
  RunFiles files(options);
  std::vector<InputFile> inputs;
  if (state) {
    inputs.push_back({"--state", *options.state_file, state->identity});
  }
  if (std::optional<int> refused = files.Open(inputs, context, err)) {
    return *refused;
  }

  // The run: from the state file, or drawn from --seed or the clock.
  const std::optional<std::uint32_t> seed =
      state ? std::nullopt : std::optional(FirstSeed(options.seed, 1, err));
  const BodySystem initial = state ? state->system : runs::DrawInitialState(*seed);
  files.Begin(initial);
  const RunRecord record =
      RecordRun(*constant, initial, options.end_time, files.observer(), files.observer_interval());
  if (record.outcome == RunOutcome::Collided) {
    ShowNotice(err, kCollisionNotice);
  }

  // Its files and its output, all kept until everything is complete; then
  // standard output's text and last the files go in place.
  if (std::optional<int> failed = files.Write(record, seed, err)) {
    return *failed;
  }
  if (const int signal = StopSignal(context)) {
    return ExitStatusForSignal(signal);
  }
  if (files.report_to_out()) {
    PrintRun(options, seed, record, options.decimal_separator.value_or(locale_separator), out);
  }
  if (std::optional<int> failed = files.Commit(out, err, context)) {
    return *failed;
  }
  return record.outcome == RunOutcome::Collided ? kExitCollided : kExitFinished;
}

}  // namespace quorvane::cli
