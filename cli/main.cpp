// quorvane-cli: the headless command line to the simulation core.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/locale_separator.h"

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

// Only sets the flag: the command line finishes or stops its work and cleans up.
void OnInterrupt(int /*signal*/) { interrupted.store(true); }

}  // namespace

int main(int argc, char** argv) {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);

  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const quorvane::cli::CliContext context{&interrupted, isatty(STDERR_FILENO) == 1};
  return quorvane::cli::RunCli(args, std::cout, std::cerr, quorvane::cli::LocaleDecimalSeparator(),
                               context);
}
