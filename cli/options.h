#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace quorvane::cli {

enum class Action { kRun, kShowHelp, kShowVersion };
enum class OutputFormat { kReport, kJson };

// What the command line asks for. A run's defaults are the window's: the
// constant "9.8" and the end time 1.
struct CliOptions {
  Action action = Action::kRun;
  std::string constant = "9.8";  // as given (UTF-8), checked by the run itself
  std::int32_t end_time = 1;
  std::optional<std::uint32_t> seed;  // absent: reseeded from the clock
  std::optional<std::string> state_file;
  std::optional<char16_t> decimal_separator;  // absent: the locale's
  OutputFormat format = OutputFormat::kReport;
};

// A usage error, as one line naming the option and what is wrong with it.
struct OptionsError {
  std::string message;
};

// Reads the arguments after the program name. Every option is a long option
// taking its value either as "--name=VALUE" or as the next argument, which is
// taken whatever it looks like (so "--constant -0" is the constant "-0").
// A later occurrence of an option replaces an earlier one. "--help" or
// "--version" ends the reading and asks for that action. Values are checked
// here except the constant's text, which a run checks as the window does.
// Refused: unknown options, other arguments, a missing value, a value given to
// "--help" or "--version", an end time outside 1..10, a seed outside
// 0..4294967295 (digits only), an empty state file name, a decimal separator
// that is not exactly one UTF-16 code unit of well-formed UTF-8 or is a control
// or line-breaking character, a format other than "report" or "json", and
// "--seed" together with "--state".
std::variant<CliOptions, OptionsError> ParseOptions(std::span<const std::string> args);

// The text that "--help" prints.
std::string_view HelpText();

}  // namespace quorvane::cli
