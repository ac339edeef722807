/*
 * Builds the shared run helpers along two paths. RunInProcess calls RunCli with string streams in
 * place of the real outputs. The RunBinary family starts the built program through StartedBinary
 * and waits for it. The platform file that defines StartedBinary therefore decides how the process
 * is launched and reaped.
 */
#include "tests/cli/cli_test_support.h"

#include <csignal>
#include <regex>
#include <sstream>
#include <thread>

#include "cli/cli.h"

namespace quorvane::cli::testing {

CliRun RunInProcess(const std::vector<std::string>& args, char16_t locale_separator,
                    const CliContext& context) {
  std::ostringstream out;
  std::ostringstream err;
  CliRun run;
  run.status = RunCli(args, out, err, locale_separator, context);
  run.out = out.str();
  run.err = err.str();
  return run;
}

StartedBinary::StartedBinary(const std::vector<std::string>& args,
                             const std::vector<std::string>& environment,
                             const std::string& stdout_path, const std::vector<int>& closed)
    : StartedBinary(args, Launch{environment, stdout_path, closed, {}, {}}) {}

ProcessResult RunBinary(const std::vector<std::string>& args,
                        const std::vector<std::string>& environment,
                        const std::string& stdout_path) {
  return StartedBinary(args, environment, stdout_path).Wait();
}

ProcessResult RunBinary(const std::vector<std::string>& args, const Launch& launch) {
  return StartedBinary(args, launch).Wait();
}

bool MatchesInFolder(const std::string& text, const std::string& pattern, const std::string& dir) {
  // Each regex metacharacter in dir gets a backslash ("$&" is the whole match), so /tmp/a.b/
  // becomes /tmp/a\.b/ and matches only itself. The "DIR/" marker, slash included, is then
  // replaced by that text. regex_match succeeds only if the whole text matches.
  const std::string literal_dir =
      std::regex_replace(dir, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  return std::regex_match(text,
                          std::regex(std::regex_replace(pattern, std::regex("DIR/"), literal_dir)));
}

ProcessResult RunBinaryInterrupted(const std::vector<std::string>& args,
                                   std::chrono::milliseconds delay) {
  StartedBinary binary(args);
  std::this_thread::sleep_for(delay);
  binary.Send(SIGINT);
  return binary.Wait();
}

}  // namespace quorvane::cli::testing
