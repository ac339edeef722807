// quorvane-cli: the headless command line to the simulation core.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/locale_separator.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return quorvane::cli::RunCli(args, std::cout, std::cerr, quorvane::cli::LocaleDecimalSeparator());
}
