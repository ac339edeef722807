#include "cli/cli.h"

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/json_report.h"
#include "cli/options.h"
#include "cli/state_file.h"
#include "cli/utf.h"
#include "simulation/random_source.h"
#include "simulation/start_run.h"

#ifndef QUORVANE_VERSION
#error "QUORVANE_VERSION must name the program's version"
#endif

namespace quorvane::cli {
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
    if (seed_) {
      random_.Reseed(*seed_);
    } else {
      random_.Reseed();
      err_ << "seed " << random_.state() << std::endl;
    }
    seed_used_ = random_.state();
    return GenerateInitialState(random_);
  }

  // The seed of the drawn state; absent for a state file.
  std::optional<std::uint32_t> seed_used() const { return seed_used_; }

 private:
  std::optional<BodySystem> from_file_;
  std::optional<std::uint32_t> seed_;
  std::ostream& err_;
  RandomSource random_;
  std::optional<std::uint32_t> seed_used_;
};

int RunOnce(const CliOptions& options, std::ostream& out, std::ostream& err,
            char16_t locale_separator) {
  std::optional<BodySystem> from_file;
  if (options.state_file) {
    StateFileResult state = ReadStateFile(*options.state_file);
    if (const StateFileError* error = std::get_if<StateFileError>(&state)) {
      std::string where = FileNameForMessage(*options.state_file);
      if (error->line > 0) {
        where += ":" + std::to_string(error->line);
      }
      return Fail(err, where + ": " + error->message);
    }
    from_file = std::get<BodySystem>(state);
  }

  BufferedPane pane;
  StreamNotices notices(err);
  InitialStateSource source(from_file, options.seed, err);
  const RunEnvironment environment{pane, notices,
                                   options.decimal_separator.value_or(locale_separator),
                                   [&source] { return source(); }};
  const std::optional<RunRecord> record =
      StartRun(Utf8ToUtf16(options.constant), options.end_time, environment);
  if (!record) {
    return kExitRefused;
  }

  if (options.format == OutputFormat::kJson) {
    out << RunJson(options.constant, source.seed_used(), *record) << '\n';
  } else {
    pane.WriteTo(out);
  }
  out.flush();
  if (!out) {
    return Fail(err, "cannot write the output");
  }
  return record->outcome == RunOutcome::Collided ? kExitCollided : kExitFinished;
}

}  // namespace

int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err,
           char16_t locale_separator) {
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
      return RunOnce(options, out, err, locale_separator);
  }
  out.flush();
  return out ? kExitFinished : Fail(err, "cannot write the output");
}

}  // namespace quorvane::cli
