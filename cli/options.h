#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace quorvane::cli {

enum class Action { kRun, kShowHelp, kShowVersion };
enum class OutputFormat { kReport, kJson, kJsonLines };
enum class PlotKind { kSvg, kPng };

// The size of a plot in pixels.
struct PlotSize {
  int width = 0;
  int height = 0;
};

// What the command line asks for. A run's defaults are the window's: the
// constant "9.8" and the end time 1.
struct CliOptions {
  Action action = Action::kRun;
  std::string constant = "9.8";  // as given (UTF-8), checked by the run itself
  bool constant_given = false;   // whether --constant was given
  std::int32_t end_time = 1;
  std::string end_time_text = "1";    // as given, for messages
  std::optional<std::uint32_t> seed;  // absent: reseeded from the clock
  std::optional<std::string> state_file;
  // Where the run stops, as a checkpoint that --state goes on from.
  std::optional<std::string> save_file;
  std::optional<char16_t> decimal_separator;  // absent: the locale's
  OutputFormat format = OutputFormat::kReport;

  // The trajectory CSV: its file, every how many steps a row is written, and
  // what the rows hold.
  std::optional<std::string> trajectory_file;
  std::optional<std::int64_t> every;  // absent: kDefaultEvery
  bool with_velocities = false;
  bool exact = false;

  // The picture of the run; its kind is --plot-format's, or else follows
  // from the file name's extension.
  std::optional<std::string> plot_file;
  std::optional<PlotKind> plot_format;
  PlotKind plot_kind = PlotKind::kSvg;
  std::optional<PlotSize> plot_size;  // absent: the plot module's default

  // The run's page (HTML, the 3D view); its rows are every --every'th step,
  // or an interval chosen for the run's length.
  std::optional<std::string> view_file;

  // An ensemble of runs from consecutive seeds, or of the states of a
  // JSON-lines file, on `jobs` threads.
  std::optional<std::uint32_t> runs;
  std::optional<std::string> states_file;
  std::optional<unsigned> jobs;  // absent: the machine's hardware threads
};

// --constant's text when it was given, else nullopt (the run then takes a
// checkpoint's constant, else the default).
inline std::optional<std::string> GivenConstant(const CliOptions& options) {
  return options.constant_given ? std::optional(options.constant) : std::nullopt;
}

// Every how many steps the trajectory writes a row unless told.
inline constexpr std::int64_t kDefaultEvery = 10;
// The most runs an ensemble takes (its threads: runs::kMaxJobs).
inline constexpr std::uint32_t kMaxRuns = 1'000'000;
// The smallest and largest plots, in pixels.
inline constexpr PlotSize kMinPlotSize{300, 200};
inline constexpr PlotSize kMaxPlotSize{6000, 6000};

// A usage error, as one line naming the option and what is wrong with it.
struct OptionsError {
  std::string message;
};

// Reads the arguments after the program name. Every option is a long option
// taking its value either as "--name=VALUE" or as the next argument, which is
// taken whatever it looks like (so "--constant -0" is the constant "-0").
// "--" ends the options: any argument after it is refused as unexpected.
// A later occurrence of an option replaces an earlier one, except for the
// output options ("--trajectory", "--plot", "--save", "--view"): one given twice is refused, since
// one of its files would go unwritten. "--help" (or
// "-h") or "--version" ends the reading and asks for that action. Values are
// checked as they are read, so that the first wrong one is told (the
// constant's text is checked by the run, as the window checks it); an
// unknown option or any other argument is told only when no value is wrong
// and neither "--help" nor "--version" is given; options that cannot go
// together are told last.
// Refused: unknown options, other arguments, a missing value, a value given to
// a flag, an end time outside 1..10 (1..2147483647 with "--state" or
// "--states", whose checkpoints may go on beyond 10; the run then refuses an
// end time beyond 10 for a state that is no checkpoint), a seed outside 0..4294967295 (digits
// only), an empty file name, a decimal separator that is not exactly one
// UTF-16 code unit of well-formed UTF-8 or that SeparatorRefusal refuses
// (digits, signs, 'e', white space, controls, format characters, combining
// marks, unassigned code points, non-characters), a format other than
// "report", "json" or "jsonl", "--every" below 1, a plot format other than
// "svg" or "png", a plot size other than WIDTHxHEIGHT within
// kMinPlotSize..kMaxPlotSize, "--runs" outside 1..kMaxRuns, "--jobs" outside
// 1..kMaxJobs, seeds of "--runs" that would go past 4294967295, and options
// that cannot go together: "--seed" with "--state" or "--states"; "--runs"
// with "--states"; "--runs" or "--states" with "--state", "--trajectory",
// "--plot", "--save", "--view" or "--decimal-separator"; "jsonl" or "--jobs"
// without "--runs" or "--states"; "--every" without "--trajectory" or
// "--view"; "--with-velocities" or "--exact" without "--trajectory";
// "--plot-size" or "--plot-format" without "--plot"; the same name for two
// of "--trajectory", "--plot", "--save" and "--view" (the files themselves are compared
// when the run starts); a plot file not ending in ".svg" or ".png" (in any
// case) without "--plot-format", or ending in the other one.
std::variant<CliOptions, OptionsError> ParseOptions(std::span<const std::string> args);

// The text that "--help" prints.
std::string_view HelpText();

}  // namespace quorvane::cli
