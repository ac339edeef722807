#include "cli/options.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "cli/utf.h"

namespace quorvane::cli {
namespace {

using ApplyValue = std::optional<std::string> (*)(std::string_view value, CliOptions& options);

// One option: its name without the leading "--", and for options with a value
// the function that checks the value and stores it (returning what is wrong).
struct OptionSpec {
  std::string_view name;
  ApplyValue apply;  // null for the options without a value
  Action action = Action::kRun;
};

// Digits only, read without overflow whatever their number.
std::optional<std::uint64_t> ParseWholeNumber(std::string_view text, std::uint64_t max) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > max) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> ApplyConstant(std::string_view value, CliOptions& options) {
  options.constant = value;
  return std::nullopt;
}

std::optional<std::string> ApplyEndTime(std::string_view value, CliOptions& options) {
  const std::optional<std::uint64_t> end_time = ParseWholeNumber(value, 10);
  if (!end_time || *end_time < 1) {
    return QuoteForMessage(value) + " is not a whole number from 1 to 10";
  }
  options.end_time = static_cast<std::int32_t>(*end_time);
  return std::nullopt;
}

std::optional<std::string> ApplySeed(std::string_view value, CliOptions& options) {
  const std::optional<std::uint64_t> seed = ParseWholeNumber(value, UINT32_MAX);
  if (!seed) {
    return QuoteForMessage(value) + " is not a whole number from 0 to 4294967295";
  }
  options.seed = static_cast<std::uint32_t>(*seed);
  return std::nullopt;
}

std::optional<std::string> ApplyState(std::string_view value, CliOptions& options) {
  if (value.empty()) {
    return "the file name is empty";
  }
  options.state_file = value;
  return std::nullopt;
}

std::optional<std::string> ApplyDecimalSeparator(std::string_view value, CliOptions& options) {
  const std::u16string separator = Utf8ToUtf16(value);
  // A line break or control character would break the report's lines; a
  // character above U+FFFF takes two code units and the report has room for one.
  if (FindInvalidUtf8(value) != std::string_view::npos || separator.size() != 1 ||
      IsControlOrLineBreak(separator[0])) {
    return QuoteForMessage(value) + " is not one printable character (up to U+FFFF)";
  }
  options.decimal_separator = separator[0];
  return std::nullopt;
}

std::optional<std::string> ApplyFormat(std::string_view value, CliOptions& options) {
  if (value == "report") {
    options.format = OutputFormat::kReport;
  } else if (value == "json") {
    options.format = OutputFormat::kJson;
  } else {
    return QuoteForMessage(value) + " is neither 'report' nor 'json'";
  }
  return std::nullopt;
}

constexpr std::array<OptionSpec, 8> kOptions = {{
    {"constant", ApplyConstant},
    {"end-time", ApplyEndTime},
    {"seed", ApplySeed},
    {"state", ApplyState},
    {"decimal-separator", ApplyDecimalSeparator},
    {"format", ApplyFormat},
    {"help", nullptr, Action::kShowHelp},
    {"version", nullptr, Action::kShowVersion},
}};

const OptionSpec* FindOption(std::string_view name) {
  for (const OptionSpec& spec : kOptions) {
    if (spec.name == name) {
      return &spec;
    }
  }
  return nullptr;
}

}  // namespace

std::variant<CliOptions, OptionsError> ParseOptions(std::span<const std::string> args) {
  CliOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "-h") {
      options.action = Action::kShowHelp;
      return options;
    }
    if (!arg.starts_with("--") || arg == "--") {
      return OptionsError{"unexpected argument " + QuoteForMessage(arg)};
    }
    const std::size_t equals = arg.find('=');
    const std::string_view name =
        arg.substr(2, equals == std::string_view::npos ? arg.npos : equals - 2);
    const OptionSpec* spec = FindOption(name);
    if (spec == nullptr) {
      return OptionsError{"unknown option " + QuoteForMessage(arg.substr(0, equals))};
    }
    const std::string option = "--" + std::string(spec->name);
    if (spec->apply == nullptr) {
      if (equals != std::string_view::npos) {
        return OptionsError{option + " takes no value"};
      }
      options.action = spec->action;
      return options;
    }
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return OptionsError{option + " needs a value"};
    }
    if (std::optional<std::string> problem = spec->apply(value, options)) {
      return OptionsError{option + ": " + *problem};
    }
  }
  if (options.seed && options.state_file) {
    return OptionsError{"--seed and --state cannot be used together"};
  }
  return options;
}

std::string_view HelpText() {
  return R"(Usage: quorvane-cli [OPTION]...
Runs one simulation of three point masses in 80-bit extended precision and
prints the position report that the Quorvane window shows.

  --constant TEXT        the gravitational constant G, admitted from 0 to 20
                         (default 9.8)
  --end-time N           the end time, a whole number from 1 to 10; each unit
                         is 1000 steps (default 1)
  --seed N               seeds the random initial state, 0 to 4294967295
                         (default: from the clock, printed on standard error
                         as "seed N" so that the run can be repeated)
  --state FILE           starts from the initial state in FILE instead: three
                         lines "x y z vx vy vz" for bodies 1 to 3, each value
                         decimal or hex-float text; '#' starts a comment
  --decimal-separator C  the decimal separator of the report (default: the
                         locale's)
  --format report|json   prints the report's lines, or one JSON object with
                         the exact values of the run (default report)
  -h, --help             shows this help and exits
  --version              shows the version and exits

An option's value follows as the next argument or after '=' (--seed=42).
Notices ("数据错误!", "天体碰撞!") go to standard error.

Exit status: 0 the run finished; 1 two bodies collided; 2 the constant was
refused, the command line was wrong or the state file could not be used.
)";
}

}  // namespace quorvane::cli
