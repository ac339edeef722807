#pragma once

#include <ostream>
#include <span>
#include <string>

namespace quorvane::cli {

// The exit statuses of quorvane-cli.
inline constexpr int kExitFinished = 0;
inline constexpr int kExitCollided = 1;
// A refused constant, a wrong command line, a state file that cannot be used,
// or standard output that cannot be written.
inline constexpr int kExitRefused = 2;

// The whole command line: reads the arguments that follow the program name
// (see ParseOptions), runs, and returns the exit status.
//
// A run goes through the core's StartRun exactly as the window's Start does.
// Its report lines (UTF-8, one per line) or its JSON object go to `out`; the
// notices ("数据错误!", "天体碰撞!"), the "seed N" line of a clock-seeded run,
// and every error, as one line, go to `err`. Nothing reaches `out` unless the
// run was admitted. `locale_separator` is the report's decimal separator when
// the command line names none.
int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err,
           char16_t locale_separator);

}  // namespace quorvane::cli
