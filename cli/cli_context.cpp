/*
 * Holds the command line's shared helpers. Every failure path ends in Fail, which writes one line
 * prefixed with the program name and returns kExitRefused. FlushOutput turns a failed write to out
 * into such a line.
 */
#include "cli/cli_context.h"

#include <variant>

#include "cli/standard_output.h"
#include "runs/run_limits.h"
#include "runs/utf.h"
#include "simulation/start_run.h"

namespace quorvane::cli {

int Fail(std::ostream& err, std::string_view message) {
  err << kProgram << ": " << message << std::endl;
  return kExitRefused;
}

std::string FileNameForMessage(const std::string& path) {
  const std::string quoted = runs::QuoteForMessage(path, 200);
  // When quoting only adds the surrounding single quotes, the bare path is shown: 'a.csv' becomes
  // a.csv. A name that quoting changes keeps its quoted form.
  return quoted == "'" + path + "'" ? path : quoted;
}

int StopSignal(const CliContext& context) {
  // A null stop_signal means no signal can be seen, so the result is 0.
  return context.stop_signal != nullptr ? context.stop_signal->load() : 0;
}

void ShowNotice(std::ostream& err, std::u16string_view text) {
  err << runs::Utf16ToUtf8(text) << std::endl;
}

std::optional<runs::RunConstant> AdmitConstantOption(const std::optional<std::string>& given,
                                                     std::ostream& err) {
  std::variant<runs::RunConstant, runs::StartError> constant = runs::ChooseConstant(given, nullptr);
  if (const runs::StartError* error = std::get_if<runs::StartError>(&constant)) {
    // The reason is written here, so callers only test for nullopt.
    FailStart(err, *error);
    return std::nullopt;
  }
  return std::get<runs::RunConstant>(std::move(constant));
}

int FailStart(std::ostream& err, const runs::StartError& error, std::string_view where) {
  return Fail(err, runs::StartErrorText(error, kOptionNames, where));
}

std::uint32_t FirstSeed(std::optional<std::uint32_t> seed, std::uint32_t runs, std::ostream& err) {
  if (seed) {
    return *seed;
  }
  const std::uint32_t clock_seed = runs::ClockSeed(runs);
  err << "seed " << clock_seed << std::endl;
  return clock_seed;
}

int FlushOutput(std::ostream& out, std::ostream& err, int status) {
  // Flushing first lets a write error that appears only on flush set the stream's failure before
  // it is tested.
  out.flush();
  return out ? status : Fail(err, WriteErrorMessage(out));
}

}  // namespace quorvane::cli
