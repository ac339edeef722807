/*
 * Turns the command-line arguments into CliOptions or an OptionsError. ParseOptions walks the
 * arguments up to "--" and looks up each "--name" or "--name=value" in the kOptions table through
 * FindOption. A row either applies a value through its checking function, sets a flag, or asks for
 * an action such as help. A stray argument is remembered and refused only after every option has
 * been read. Conflict then checks which options may be combined and settles the plot's kind, and
 * HelpText holds the usage text that describes these options.
 */
#include "cli/options.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

#include "runs/character_class.h"
#include "runs/run_limits.h"
#include "runs/utf.h"

namespace quorvane::cli {

using runs::QuoteForMessage;
namespace {

using ApplyValue = std::optional<std::string> (*)(std::string_view value, CliOptions& options);
using SetFlag = void (*)(CliOptions& options);

// One option: its name without the leading "--", and for options with a value
// the function that checks the value and stores it (returning what is wrong).
// An option without a value either sets a flag or asks for an action.
struct OptionSpec {
  std::string_view name;
  // Null for options that take no value; then set_flag decides between a flag and an action.
  ApplyValue apply = nullptr;
  SetFlag set_flag = nullptr;
  // Read only when both apply and set_flag are null.
  Action action = Action::kRun;
};

// Digits only, read without overflow whatever their number.
std::optional<std::uint64_t> ParseWholeNumber(std::string_view text, std::uint64_t max) {
  // The digit-only test refuses signs, blanks and an empty value, and the end check below refuses
  // trailing text; leading zeros are accepted ("007" is 7).
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports out of range for text past 2^64-1, so a 30-digit value is refused instead
  // of wrapping; `max` then bounds it to the option's own range.
  if (error != std::errc() || end != text.data() + text.size() || value > max) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> ApplyConstant(std::string_view value, CliOptions& options) {
  // The text is stored without a check here; constant_given records that the option appeared at
  // all.
  options.constant = value;
  options.constant_given = true;
  return std::nullopt;
}

// Stores a number that ParseWholeNumber has bounded to the field's range.
template <typename Field>
void Store(Field& field, std::uint64_t number) {
  // The cast keeps the value only because the caller's `max` fits in Field (INT32_MAX for the end
  // time, for example).
  field = static_cast<Field>(number);
}
template <typename Field>
void Store(std::optional<Field>& field, std::uint64_t number) {
  field = static_cast<Field>(number);
}

// Reads a whole number from `min` to `max` into `field`.
template <typename Field>
std::optional<std::string> ApplyWholeNumber(std::string_view value, std::uint64_t min,
                                            std::uint64_t max, Field& field) {
  const std::optional<std::uint64_t> number = ParseWholeNumber(value, max);
  // The minimum is checked after parsing, so "0" for --runs (min 1) gets the same refusal as
  // "abc".
  if (!number || *number < min) {
    return runs::WholeNumberRefusal(value, static_cast<std::int64_t>(min),
                                    static_cast<std::int64_t>(max));
  }
  Store(field, *number);
  return std::nullopt;
}

std::optional<std::string> ApplyFileName(std::string_view value, std::optional<std::string>& file) {
  // Used by --state and --states too, where a second occurrence simply replaces the first.
  if (value.empty()) {
    return "the file name is empty";
  }
  file = value;
  return std::nullopt;
}

std::optional<std::string> ApplyState(std::string_view value, CliOptions& options) {
  return ApplyFileName(value, options.state_file);
}

// An output's file: a second one for the same option would leave one of the
// two unwritten, so it is refused.
std::optional<std::string> ApplyOutputFileName(std::string_view value,
                                               std::optional<std::string>& file) {
  // For example, "--save a --save b" is refused, naming both files.
  if (file) {
    return "given twice (" + QuoteForMessage(*file) + " and " + QuoteForMessage(value) +
           "); each output option names one file";
  }
  return ApplyFileName(value, file);
}

std::optional<std::string> ApplyTrajectory(std::string_view value, CliOptions& options) {
  return ApplyOutputFileName(value, options.trajectory_file);
}

std::optional<std::string> ApplySave(std::string_view value, CliOptions& options) {
  return ApplyOutputFileName(value, options.save_file);
}

std::optional<std::string> ApplyStates(std::string_view value, CliOptions& options) {
  return ApplyFileName(value, options.states_file);
}

// The end time: 1..10, or beyond for runs that may go on from a checkpoint,
// which Conflict() checks once every option is known.
std::optional<std::string> ApplyEndTime(std::string_view value, CliOptions& options) {
  if (std::optional<std::string> problem =
          ApplyWholeNumber(value, runs::kMinEndTime, INT32_MAX, options.end_time)) {
    return runs::WholeNumberRefusal(value, runs::kMinEndTime, runs::kMaxEndTime);
  }
  // Kept as given so Conflict can quote the user's own text.
  options.end_time_text = value;
  return std::nullopt;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) {
    return false;
  }
  const std::string_view tail = text.substr(text.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    // Lowers only ASCII letters of the text, so `ending` must be given in lower case; "RUN.SVG"
    // matches ".svg".
    const char c =
        tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
    if (c != ending[i]) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> ApplyPlot(std::string_view value, CliOptions& options) {
  return ApplyOutputFileName(value, options.plot_file);
}

std::optional<std::string> ApplyView(std::string_view value, CliOptions& options) {
  return ApplyOutputFileName(value, options.view_file);
}

std::optional<std::string> ApplyPlotFormat(std::string_view value, CliOptions& options) {
  // Matched exactly and case-sensitively: "SVG" is refused.
  if (value == "svg") {
    options.plot_format = PlotKind::kSvg;
  } else if (value == "png") {
    options.plot_format = PlotKind::kPng;
  } else {
    return QuoteForMessage(value) + " is not 'svg' or 'png'";
  }
  return std::nullopt;
}

// The plot's kind, from --plot-format or else the file name's ending.
std::optional<std::string> ResolvePlotKind(CliOptions& options) {
  // Called only when plot_file is set.
  const std::string_view name = *options.plot_file;
  std::optional<PlotKind> ending;
  if (EndsWithIgnoringCase(name, ".svg")) {
    ending = PlotKind::kSvg;
  } else if (EndsWithIgnoringCase(name, ".png")) {
    ending = PlotKind::kPng;
  }
  // Without --plot-format the ending decides. With it, an ending that disagrees is refused:
  // "a.PNG" with --plot-format svg fails, while "-", which has no ending, takes the given format.
  if (!options.plot_format) {
    if (!ending) {
      return "--plot: " + QuoteForMessage(name) +
             " does not end in .svg or .png (--plot-format svg|png gives the format)";
    }
    options.plot_kind = *ending;
  } else {
    if (ending && ending != options.plot_format) {
      return "--plot-format " +
             std::string(*options.plot_format == PlotKind::kPng ? "png" : "svg") +
             " does not match the plot file " + QuoteForMessage(name);
    }
    options.plot_kind = *options.plot_format;
  }
  return std::nullopt;
}

std::optional<std::string> ApplyPlotSize(std::string_view value, CliOptions& options) {
  // The first 'x' splits the value: "1500x520" gives 1500 and 520; "1500X520" has no 'x' and is
  // refused.
  const std::size_t x = value.find('x');
  const std::optional<std::uint64_t> width =
      x == std::string_view::npos ? std::nullopt
                                  : ParseWholeNumber(value.substr(0, x), kMaxPlotSize.width);
  const std::optional<std::uint64_t> height =
      x == std::string_view::npos ? std::nullopt
                                  : ParseWholeNumber(value.substr(x + 1), kMaxPlotSize.height);
  // ParseWholeNumber caps each side at the maximum, so only the minimum is left to check here.
  if (!width || !height || *width < static_cast<std::uint64_t>(kMinPlotSize.width) ||
      *height < static_cast<std::uint64_t>(kMinPlotSize.height)) {
    return QuoteForMessage(value) + " is not WIDTHxHEIGHT from " +
           std::to_string(kMinPlotSize.width) + "x" + std::to_string(kMinPlotSize.height) + " to " +
           std::to_string(kMaxPlotSize.width) + "x" + std::to_string(kMaxPlotSize.height);
  }
  // The casts to int hold because both sides were capped at kMaxPlotSize.
  options.plot_size = PlotSize{static_cast<int>(*width), static_cast<int>(*height)};
  return std::nullopt;
}

std::optional<std::string> ApplyDecimalSeparator(std::string_view value, CliOptions& options) {
  // The separator is checked and read there; its message is passed on unchanged.
  std::variant<char16_t, std::string> separator = runs::ReadDecimalSeparator(value);
  if (std::string* problem = std::get_if<std::string>(&separator)) {
    return std::move(*problem);
  }
  options.decimal_separator = std::get<char16_t>(separator);
  return std::nullopt;
}

std::optional<std::string> ApplyFormat(std::string_view value, CliOptions& options) {
  // Matched exactly: "JSON" or "json " is refused.
  if (value == "report") {
    options.format = OutputFormat::kReport;
  } else if (value == "json") {
    options.format = OutputFormat::kJson;
  } else if (value == "jsonl") {
    options.format = OutputFormat::kJsonLines;
  } else {
    return QuoteForMessage(value) + " is not 'report', 'json' or 'jsonl'";
  }
  return std::nullopt;
}

// Sized by its rows, so that no empty row can match an empty name ("--=x").
constexpr auto kOptions = std::to_array<OptionSpec>({
    {"constant", ApplyConstant},
    {"end-time", ApplyEndTime},
    {"seed", [](std::string_view v,
                CliOptions& o) { return ApplyWholeNumber(v, 0, runs::kMaxSeed, o.seed); }},
    {"state", ApplyState},
    {"save", ApplySave},
    {"states", ApplyStates},
    {"decimal-separator", ApplyDecimalSeparator},
    {"format", ApplyFormat},
    {"trajectory", ApplyTrajectory},
    {"every",
     [](std::string_view v, CliOptions& o) { return ApplyWholeNumber(v, 1, INT32_MAX, o.every); }},
    {"with-velocities", nullptr, [](CliOptions& o) { o.with_velocities = true; }},
    {"exact", nullptr, [](CliOptions& o) { o.exact = true; }},
    {"plot", ApplyPlot},
    {"plot-format", ApplyPlotFormat},
    {"plot-size", ApplyPlotSize},
    {"view", ApplyView},
    {"runs",
     [](std::string_view v, CliOptions& o) { return ApplyWholeNumber(v, 1, kMaxRuns, o.runs); }},
    {"jobs", [](std::string_view v,
                CliOptions& o) { return ApplyWholeNumber(v, 1, runs::kMaxJobs, o.jobs); }},
    {"help", nullptr, nullptr, Action::kShowHelp},
    {"version", nullptr, nullptr, Action::kShowVersion},
});

// What cannot go together, as the message that says so; nullopt when the
// options fit, and then the plot's kind is settled.
std::optional<std::string> Conflict(CliOptions& options) {
  // Checked here rather than in ApplyEndTime, because --state may come after --end-time on the
  // command line.
  if (options.end_time > runs::kMaxEndTime && !options.state_file && !options.states_file) {
    return "--end-time: " +
           runs::WholeNumberRefusal(options.end_time_text, runs::kMinEndTime, runs::kMaxEndTime);
  }
  if (options.seed && options.state_file) {
    return "--seed and --state cannot be used together";
  }
  if (options.seed && options.states_file) {
    return "--seed and --states cannot be used together";
  }
  if (options.runs && options.states_file) {
    return "--runs and --states cannot be used together (the states file gives the runs)";
  }
  // Summed in 64 bits, so a seed of 4294967000 with --runs 1000 gives 4294967999 and is refused
  // instead of wrapping to a small seed.
  if (options.runs && options.seed &&
      std::uint64_t{*options.seed} + *options.runs - 1 > runs::kMaxSeed) {
    return "--runs " + std::to_string(*options.runs) + " from seed " +
           std::to_string(*options.seed) + " would end at seed " +
           std::to_string(std::uint64_t{*options.seed} + *options.runs - 1) +
           ", past the largest seed " + std::to_string(runs::kMaxSeed);
  }
  // --runs and --states never both reach this point, since that pair was refused above, so the
  // message names whichever one was given.
  if (options.runs || options.states_file) {
    const std::pair<bool, const char*> single_run_only[] = {
        {options.state_file.has_value(), "--state"},
        {options.trajectory_file.has_value(), "--trajectory"},
        {options.plot_file.has_value(), "--plot"},
        {options.save_file.has_value(), "--save"},
        {options.view_file.has_value(), "--view"},
        {options.decimal_separator.has_value(), "--decimal-separator"},
    };
    for (const auto& [given, name] : single_run_only) {
      if (given) {
        return std::string(name) + " cannot be used with " + (options.runs ? "--runs" : "--states");
      }
    }
  } else {
    // Without an ensemble, jsonl output and a thread count have nothing to apply to.
    if (options.format == OutputFormat::kJsonLines) {
      return "--format jsonl needs --runs";
    }
    if (options.jobs) {
      return "--jobs needs --runs";
    }
  }
  if (options.every && !options.trajectory_file && !options.view_file) {
    return "--every needs --trajectory or --view";
  }
  if (!options.trajectory_file) {
    const std::pair<bool, const char*> trajectory_only[] = {
        {options.with_velocities, "--with-velocities"},
        {options.exact, "--exact"},
    };
    for (const auto& [given, name] : trajectory_only) {
      if (given) {
        return std::string(name) + " needs --trajectory";
      }
    }
  }
  if (options.plot_size && !options.plot_file) {
    return "--plot-size needs --plot";
  }
  if (options.plot_format && !options.plot_file) {
    return "--plot-format needs --plot";
  }
  const std::pair<const std::optional<std::string>*, const char*> outputs[] = {
      {&options.trajectory_file, "--trajectory"},
      {&options.plot_file, "--plot"},
      {&options.save_file, "--save"},
      {&options.view_file, "--view"}};
  for (std::size_t a = 0; a < std::size(outputs); ++a) {
    for (std::size_t b = a + 1; b < std::size(outputs); ++b) {
      // Two absent names compare equal, so the has-value test is needed. Names are compared as
      // text only: "a.csv" and "./a.csv" are not matched here.
      if (*outputs[a].first && *outputs[a].first == *outputs[b].first) {
        return std::string(outputs[a].second) + " and " + outputs[b].second + " name the same file";
      }
    }
  }
  // Settled last, so its message appears only when every other combination fits.
  if (options.plot_file) {
    return ResolvePlotKind(options);
  }
  return std::nullopt;
}

const OptionSpec* FindOption(std::string_view name) {
  // A linear search returning the first row whose name matches exactly; no row has an empty name,
  // so "--=x" finds none.
  for (const OptionSpec& entry : kOptions) {
    if (entry.name == name) {
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace

std::variant<CliOptions, OptionsError> ParseOptions(std::span<const std::string> args) {
  CliOptions options;
  // An argument that is no option is refused only once the options are read:
  // a wrong value, "--help" or "--version" anywhere goes first.
  std::optional<OptionsError> extra;
  // Declared outside the loop so that afterwards it shows where a "--" stopped the options.
  std::size_t i = 0;
  for (; i < args.size() && args[i] != "--"; ++i) {
    // "-h" is the only short form; any other single-dash argument is unexpected.
    const std::string_view arg =
        args[i] == "-h" ? std::string_view("--help") : std::string_view(args[i]);
    // For "--seed" equals is npos, so equals - 2 wraps to a huge count and substr takes the rest
    // of the argument; for "--seed=42" it gives "seed".
    const std::size_t equals = arg.find('=');
    const OptionSpec* entry =
        arg.starts_with("--") ? FindOption(arg.substr(2, equals - 2)) : nullptr;
    if (entry == nullptr) {
      // Only the first stray argument is reported.
      if (!extra) {
        extra = OptionsError{arg.starts_with("--")
                                 ? "unknown option " + QuoteForMessage(arg.substr(0, equals))
                                 : "unexpected argument " + QuoteForMessage(arg)};
      }
      continue;
    }
    const std::string option = "--" + std::string(entry->name);
    if (entry->apply == nullptr) {
      if (equals != std::string_view::npos) {
        return OptionsError{option + " takes no value"};
      }
      if (entry->set_flag == nullptr) {
        // An action returns at once with the options read so far: "--bogus --help" shows help, but
        // in "--seed=x --help" the bad seed is refused first.
        options.action = entry->action;
        return options;
      }
      entry->set_flag(options);
      continue;
    }
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is taken even when it looks like an option: "--seed --runs" gives --seed
      // the value "--runs", which is refused.
      value = args[++i];
    } else {
      return OptionsError{option + " needs a value"};
    }
    // The first value that fails ends parsing, and its message is prefixed with the option's name.
    if (std::optional<std::string> problem = entry->apply(value, options)) {
      return OptionsError{option + ": " + *problem};
    }
  }
  // Here i is at "--", so args[i + 1] is the first argument after it; if the loop ran off the end,
  // i + 1 is past the size and nothing is added.
  if (!extra && i + 1 < args.size()) {
    extra = OptionsError{"unexpected argument " + QuoteForMessage(args[i + 1])};
  }
  if (extra) {
    return std::move(*extra);
  }
  // Checked only once no stray argument is left, so a stray argument is reported before any
  // conflict.
  if (std::optional<std::string> conflict = Conflict(options)) {
    return OptionsError{*conflict};
  }
  return options;
}

std::string_view HelpText() {
  // A raw string literal with static storage, so the returned view stays valid for the whole
  // program.
  return R"(Usage: quorvane-cli [OPTION]...
Runs one simulation of three point masses in 80-bit extended precision and
prints the position report that the Quorvane window shows; or runs many.

  --constant TEXT        the gravitational constant G, admitted from 0 to 20
                         (default 9.8); hex-float text (0x9.ccccccccccccccdp+0)
                         is its exact value
  --end-time N           the end time, a whole number from 1 to 10; each unit
                         is 1000 steps (default 1); a run that goes on from a
                         checkpoint may go on to 2147483647
  --seed N               seeds the random initial state, 0 to 4294967295
                         (default: from the clock, printed on standard error
                         as "seed N" so that the run can be repeated)
  --state FILE           starts from the initial state in FILE instead: three
                         lines "x y z vx vy vz" for bodies 1 to 3, each value
                         decimal or hex-float text; '#' starts a comment; at
                         most 1 MiB (1048576 bytes); or goes on from the
                         checkpoint in FILE (its clock, step and constant: a
                         --constant of another value is refused)
  --save FILE            writes where the run stopped as a checkpoint, exact,
                         which --state FILE goes on from
  --decimal-separator C  the decimal separator of the report (default: the
                         locale's): one visible character that is not a
                         digit, a sign, 'e' or 'E', white space, a format
                         character or a combining mark
  --format report|json   prints the report's lines, or one JSON object with
                         the exact values of the run (default report)
  -h, --help             shows this help and exits
  --version              shows the version and exits
  --                     ends the options

The run's path:
  --trajectory FILE      writes the run as CSV: "step,t,x1,y1,z1,...,z3", the
                         initial state as step 0, every Nth step and the last
                         complete step; values in the shortest decimal text
                         that reads back to the same extended value
  --every N              a row every N steps, 1 to 2147483647 (default 10;
                         also the rows of --view)
  --with-velocities      adds the columns vx1,vy1,vz1,...,vz3
  --exact                writes hex-float text (0x9.ccccccccccccccdp+0)
  --plot FILE.svg|.png   draws the x-y, x-z and y-z projections of the paths
  --plot-format svg|png  the plot's format (default: from the name's ending);
                         a name without .svg or .png (such as "-") needs it
  --plot-size WxH        the plot's size in pixels, 300x200 to 6000x6000
                         (default 1500x520)
  --view FILE            writes the run's page: one HTML file that shows the
                         run in 3D in a browser, to turn, zoom and play, with
                         each shown step's values as the report prints them
                         and exactly; its rows are every Nth step with
                         --every N, else an interval that keeps the page
                         small (about 500 rows), and always the first and
                         the last

Many runs:
  --runs N               runs the seeds S, S+1, ..., S+N-1 (S from --seed or
                         from the clock), N from 1 to 1000000, S+N-1 at most
                         4294967295, and prints a summary: outcomes, the
                         collided fraction with its 95% Wilson score interval,
                         the seeds that collided and the final distances
                         between bodies
  --states FILE          runs the states of a JSON-lines file instead, one
                         per line: {"state": TEXT or [[x,y,z,vx,vy,vz],...],
                         "constant": TEXT, "clock": V, "step": N}; with
                         jsonl, each line's "state" is where its run stopped,
                         which --states goes on from
  --jobs J               on J threads, 1 to 256 (default: the machine's); the
                         output does not depend on J
  --format report|json|jsonl
                         the summary as text or one JSON object, or one JSON
                         line per run (seed, outcome, steps, final positions)
                         in seed order
Ctrl+C stops the runs and prints the summary of those that completed.

An option's value follows as the next argument or after '=' (--seed=42).
Notices ("数据错误!", "天体碰撞!") go to standard error.

The model, fixed by design (not Newtonian gravity): on each axis on its own,
each pair of the three unit masses adds a term of magnitude G whose sign
follows the pair's order on that axis, whatever the distance; each step of
0.001 adds to every velocity its acceleration times the elapsed clock; two
bodies closer than 0.00000001 on an axis collide.

Output files are written last, when the run and every file are complete:
standard output first, then each file. A regular file (or a new name) is
written under a temporary name beside it (.quorvane-XXXXXX.tmp) and renamed
over it, keeping its mode, owner and extended attributes; a file with other
hard links, or one that the folder does not let the program replace, is
rewritten in place under a lock. Symbolic links are followed. Devices, pipes
and sockets are written as they are, and /dev/fd/N, /dev/stdout or
/proc/PID/fd/N through the open file itself; "-" is standard output, which
then holds only that file. No output may be the state file or another
output; an output option may be given once.

Exit status: 0 the run finished (with --runs: every run was done); 1 two
bodies collided; 2 the constant was refused, the command line was wrong, the
state file could not be used or a file could not be written; 3 the run's
arithmetic overflowed (a value beyond the extended format; the message names
the step); 128+N stopped by signal N, with no temporary file left behind: 130
Ctrl+C (SIGINT), 143 SIGTERM, 129 SIGHUP, 141 a closed pipe (SIGPIPE). With a
status other than 0 or 1 no output file changed, or the message names those
that did.
)";
}

}  // namespace quorvane::cli
