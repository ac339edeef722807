/*
 * Checks ParseOptions, which reads a list of argument strings into either a CliOptions value or an
 * OptionsError whose message names the option and the fault. The Parsed helper unwraps successful
 * parses so that plain tests can read fields directly; three value-parameterised suites
 * (ValueForms, DecimalSeparator, RefusedCommandLine) run each table row through the parser and
 * compare fields or the exact refusal text. The other tests pin down reading order: defaults,
 * later occurrences overriding earlier ones, "--" ending the options, and --help or --version
 * stopping the scan. Refusal messages are matched whole, so any change to their wording must be
 * made here too.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane::cli {
namespace {

// Parses `args` and returns the options, so callers can chain a field read onto the call; on a
// refusal it records a non-fatal failure carrying the parser's message and returns a
// value-initialised CliOptions, so the caller's own expectations still run and usually fail as
// well.
CliOptions Parsed(const std::vector<std::string>& args) {
  std::variant<CliOptions, OptionsError> parsed = ParseOptions(args);
  // get_if yields null when the variant holds CliOptions, so this branch runs only on a refusal.
  if (const OptionsError* error = std::get_if<OptionsError>(&parsed)) {
    ADD_FAILURE() << "refused: " << error->message;
    return {};
  }
  // Reached only when the variant holds CliOptions, because the error case has already returned.
  return std::get<CliOptions>(parsed);
}

// An empty argument list must parse to a plain run with the built-in inputs and every optional
// output or override left unset.
TEST(ParseOptions, DefaultsAreTheWindowsInputs) {
  const CliOptions options = Parsed({});
  EXPECT_EQ(options.action, Action::kRun);
  // The constant stays text as given, not a number, which is why later rows can store "-0",
  // "--seed" or an empty string in it.
  EXPECT_EQ(options.constant, "9.8");
  EXPECT_EQ(options.end_time, 1);
  EXPECT_FALSE(options.seed.has_value());
  EXPECT_FALSE(options.state_file.has_value());
  EXPECT_FALSE(options.decimal_separator.has_value());
  EXPECT_EQ(options.format, OutputFormat::kReport);
}

// One row of ValueForms: the option, a value for it, and a check applied to the parsed options;
// `name` becomes the generated test's suffix.
struct BothForms {
  const char* name;
  const char* option;
  const char* value;
  // A plain function pointer; the table's lambdas capture nothing, so each converts to one.
  void (*check)(const CliOptions&);
};

// Each instance parses its row twice, once with the value as a separate argument and once joined
// by '='.
class ValueForms : public ::testing::TestWithParam<BothForms> {};

// Each option takes its value as "--opt VALUE" and as "--opt=VALUE" alike,
// including values that start with '-' or hold '='.
INSTANTIATE_TEST_SUITE_P(
    Options, ValueForms,
    ::testing::Values(
        BothForms{"Constant", "--constant", "20",
                  [](const CliOptions& o) { EXPECT_EQ(o.constant, "20"); }},
        BothForms{"NegativeZeroConstant", "--constant", "-0",
                  [](const CliOptions& o) { EXPECT_EQ(o.constant, "-0"); }},
        BothForms{"ConstantLookingLikeAnOption", "--constant", "--seed",
                  [](const CliOptions& o) { EXPECT_EQ(o.constant, "--seed"); }},
        BothForms{"ConstantWithEquals", "--constant", "a=b",
                  [](const CliOptions& o) { EXPECT_EQ(o.constant, "a=b"); }},
        BothForms{"EmptyConstant", "--constant", "",
                  [](const CliOptions& o) { EXPECT_EQ(o.constant, ""); }},
        BothForms{"EndTime", "--end-time", "10",
                  [](const CliOptions& o) { EXPECT_EQ(o.end_time, 10); }},
        BothForms{"EndTimeWithLeadingZeros", "--end-time", "007",
                  [](const CliOptions& o) { EXPECT_EQ(o.end_time, 7); }},
        BothForms{"SeedZero", "--seed", "0", [](const CliOptions& o) { EXPECT_EQ(o.seed, 0u); }},
        BothForms{"LargestSeed", "--seed", "4294967295",
                  [](const CliOptions& o) { EXPECT_EQ(o.seed, 4294967295u); }},
        BothForms{"StateFile", "--state", "-odd name",
                  [](const CliOptions& o) { EXPECT_EQ(o.state_file, "-odd name"); }},
        BothForms{"CommaSeparator", "--decimal-separator", ",",
                  [](const CliOptions& o) { EXPECT_EQ(o.decimal_separator, u','); }},
        BothForms{"ArabicSeparator", "--decimal-separator", "٫",
                  [](const CliOptions& o) { EXPECT_EQ(o.decimal_separator, u'\u066B'); }},
        BothForms{"JsonFormat", "--format", "json",
                  [](const CliOptions& o) { EXPECT_EQ(o.format, OutputFormat::kJson); }},
        BothForms{"Trajectory", "--trajectory", "-t.csv",
                  [](const CliOptions& o) { EXPECT_EQ(o.trajectory_file, "-t.csv"); }},
        BothForms{"View", "--view", "run.html",
                  [](const CliOptions& o) { EXPECT_EQ(o.view_file, "run.html"); }},
        BothForms{"SvgPlot", "--plot", "run.svg",
                  [](const CliOptions& o) {
                    EXPECT_EQ(o.plot_file, "run.svg");
                    EXPECT_EQ(o.plot_kind, PlotKind::kSvg);
                  }},
        BothForms{"PngPlotInCapitals", "--plot", "RUN.PNG",
                  [](const CliOptions& o) { EXPECT_EQ(o.plot_kind, PlotKind::kPng); }},
        BothForms{"PlotToStandardOutput", "--plot", "-",
                  [](const CliOptions& o) { EXPECT_EQ(o.plot_file, "-"); }},
        BothForms{"Runs", "--runs", "1000000",
                  [](const CliOptions& o) { EXPECT_EQ(o.runs, 1000000u); }}),
    [](const auto& info) { return info.param.name; });

// For example the row ConstantWithEquals parses {"--constant", "a=b"} and then {"--constant=a=b"},
// and both must give the constant "a=b".
TEST_P(ValueForms, ReadsSeparateAndJoinedValue) {
  const BothForms& row = GetParam();
  // A plot whose name gives no format takes it from --plot-format.
  const std::vector<std::string> more = row.value == std::string_view("-")
                                            ? std::vector<std::string>{"--plot-format", "png"}
                                            : std::vector<std::string>{};
  {
    // Labels any failure with the form that produced it, since the same check runs twice.
    SCOPED_TRACE("separate");
    // In this form the argument after the option is always its value, even "--seed" or "-odd
    // name", which would otherwise look like an option.
    std::vector<std::string> args = {row.option, row.value};
    args.insert(args.end(), more.begin(), more.end());
    // If the parse is refused, Parsed has already failed the test, and the check then runs on a
    // default value.
    row.check(Parsed(args));
  }
  {
    SCOPED_TRACE("joined");
    // The joined form splits only at the first '=', so "--constant=a=b" keeps "a=b" and
    // "--constant=" gives an empty value.
    std::vector<std::string> args = {std::string(row.option) + "=" + row.value};
    // The extra arguments go after the option, so the plot's kind may be settled by a
    // --plot-format that comes later on the line.
    args.insert(args.end(), more.begin(), more.end());
    row.check(Parsed(args));
  }
}

// --plot-format gives the plot's kind where the name does not, and must
// agree with a name that does.
TEST(ParseOptions, PlotFormatGivesTheKind) {
  // "-" has no extension, so the kind comes from --plot-format alone; without it the same line is
  // refused (PlotToStandardOutputWithoutFormat).
  EXPECT_EQ(Parsed({"--plot", "-", "--plot-format", "png"}).plot_kind, PlotKind::kPng);
  // --plot-format may come before --plot, and a name such as /dev/fd/3 gives no kind of its own.
  EXPECT_EQ(Parsed({"--plot-format=svg", "--plot", "/dev/fd/3"}).plot_kind, PlotKind::kSvg);
  // The extension is matched regardless of case, and a --plot-format that agrees with it is
  // accepted; one that disagrees is refused (PlotFormatAgainstTheName).
  EXPECT_EQ(Parsed({"--plot", "p.PNG", "--plot-format", "png"}).plot_kind, PlotKind::kPng);
}

// --every, --exact and --with-velocities are accepted only alongside --trajectory (--every also
// with --view), and --jobs and --format=jsonl only with --runs, so each group is parsed with its
// required option.
TEST(ParseOptions, TakesTheTrajectoryAndEnsembleOptions) {
  const CliOptions trajectory = Parsed(
      {"--trajectory", "t.csv", "--every", "1", "--exact", "--with-velocities", "--plot=p.png"});
  EXPECT_EQ(trajectory.every, 1);
  EXPECT_TRUE(trajectory.exact);
  EXPECT_TRUE(trajectory.with_velocities);
  // --plot alone leaves the size unset rather than filling in a default.
  EXPECT_FALSE(trajectory.plot_size.has_value());
  const CliOptions plot = Parsed({"--plot", "p.svg", "--plot-size", "640x300"});
  ASSERT_TRUE(plot.plot_size.has_value());
  // "640x300" is split at the 'x' into width 640 and height 300.
  EXPECT_EQ(plot.plot_size->width, 640);
  EXPECT_EQ(plot.plot_size->height, 300);
  // 6000x6000 is the upper end of the accepted range; "800x100" falls below the 300x200 lower end
  // and is refused.
  EXPECT_EQ(Parsed({"--plot=p.svg", "--plot-size=6000x6000"}).plot_size->height, 6000);
  const CliOptions ensemble = Parsed({"--runs=3", "--jobs=2", "--seed", "7", "--format=jsonl"});
  EXPECT_EQ(ensemble.runs, 3u);
  EXPECT_EQ(ensemble.jobs, 2u);
  EXPECT_EQ(ensemble.format, OutputFormat::kJsonLines);
  // Without --jobs the job count stays unset rather than taking a number.
  EXPECT_FALSE(Parsed({"--runs", "3"}).jobs.has_value());
  // --every sets the rows of the page as of the trajectory.
  EXPECT_EQ(Parsed({"--view", "v.html", "--every", "4"}).every, 4);
}

// For a single-valued option the last occurrence decides, but each occurrence is still checked
// (EarlierOccurrenceWrong), and output file options given twice are refused instead
// (TrajectoryTwice, ViewTwice).
TEST(ParseOptions, LaterOccurrenceWins) {
  const CliOptions options =
      Parsed({"--seed", "1", "--format=json", "--seed=2", "--format", "report"});
  // "--seed=2" comes after "--seed 1", so 2 is kept.
  EXPECT_EQ(options.seed, 2u);
  // "--format report" comes last, so the earlier json is dropped.
  EXPECT_EQ(options.format, OutputFormat::kReport);
}

// An empty value after '=' is the value: the next argument is read on its own.
TEST(ParseOptions, EmptyJoinedValueTakesNothingAfterIt) {
  // "--constant=" already carries its (empty) value, so "--seed" is read as the next option rather
  // than as the constant.
  const CliOptions options = Parsed({"--constant=", "--seed", "4"});
  EXPECT_EQ(options.constant, "");
  EXPECT_EQ(options.seed, 4u);
}

// The first "--" ends the options; a trailing "--" leaves what came before it in force.
TEST(ParseOptions, DoubleDashEndsTheOptions) {
  EXPECT_EQ(Parsed({"--seed", "3", "--"}).seed, 3u);
  // Nothing follows "--", so every default stays as it was.
  EXPECT_EQ(Parsed({"--"}).constant, "9.8");
  // The first "--" is the value of --constant, the second ends the options; a further "--" after
  // that is refused as an unexpected argument.
  EXPECT_EQ(Parsed({"--constant", "--", "--"}).constant, "--");
}

// The last seeds that fit.
TEST(ParseOptions, TakesSeedsUpToTheLargest) {
  // The last seed of a run of seeds is seed + runs - 1, which must not pass 4294967295: here
  // 4294967295 + 1 - 1 = 4294967295.
  EXPECT_EQ(Parsed({"--seed", "4294967295", "--runs", "1"}).runs, 1u);
  // 4293967296 + 1000000 - 1 = 4294967295, exactly the largest seed; one more seed, as in
  // ManySeedsPastTheLargest, is refused.
  EXPECT_EQ(Parsed({"--seed", "4293967296", "--runs", "1000000"}).runs, 1000000u);
}

// One candidate for --decimal-separator, given as the UTF-8 bytes the parser receives.
struct Separator {
  const char* name;
  std::string text;
  std::string why;  // the message after "--decimal-separator: "; empty when taken
};

// Each instance parses only "--decimal-separator" with its row's text, so no other option can
// cause the refusal.
class DecimalSeparator : public ::testing::TestWithParam<Separator> {};

// A separator must leave the report readable as numbers: a few characters of
// each class that is refused, each with its reason, and characters that pass.
INSTANTIATE_TEST_SUITE_P(
    Characters, DecimalSeparator,
    ::testing::Values(
        // Taken: the usual separators, any visible letter or mark of punctuation.
        Separator{"MiddleDot", "·", ""}, Separator{"PrivateUse", "\xEE\x80\x80", ""},
        // Digits of any script.
        Separator{"AsciiDigit", "5",
                  "'5' (U+0035) is a digit, which would read as part of the number"},
        Separator{"ArabicIndicDigit", "٣",
                  "'٣' (U+0663) is a digit, which would read as part of the number"},
        Separator{"FullwidthDigit", "７",
                  "'７' (U+FF17) is a digit, which would read as part of the number"},
        // Signs and the exponent letters.
        Separator{"Minus", "-", "'-' (U+002D) is a sign, which would read as part of the number"},
        Separator{"Plus", "+", "'+' (U+002B) is a sign, which would read as part of the number"},
        Separator{"MinusSign", "−",
                  "'−' (U+2212) is a sign, which would read as part of the number"},
        Separator{"SmallE", "e",
                  "'e' (U+0065) is an exponent letter, which would read as part of the number"},
        Separator{"CapitalE", "E",
                  "'E' (U+0045) is an exponent letter, which would read as part of the number"},
        // White space, line breaks included.
        Separator{"Space", " ", "U+0020 is white space, which would split the number in two"},
        Separator{"NoBreakSpace", "\u00A0",
                  "U+00A0 is white space, which would split the number in two"},
        Separator{"LineFeed", "\n", "U+000A is white space, which would split the number in two"},
        Separator{"LineSeparator", "\u2028",
                  "U+2028 is white space, which would split the number in two"},
        // Controls and invisible format characters.
        Separator{"Escape", "\x1B", "U+001B is a control character"},
        Separator{"Delete", "\x7F", "U+007F is a control character"},
        Separator{"ZeroWidthSpace", "\u200B", "U+200B is an invisible format character"},
        Separator{"SoftHyphen", "\u00AD", "U+00AD is an invisible format character"},
        Separator{"ByteOrderMark", "\uFEFF", "U+FEFF is an invisible format character"},
        Separator{"RightToLeftOverride", "\u202E", "U+202E is an invisible format character"},
        // Combining marks, alone.
        Separator{"CombiningAcute", "\u0301",
                  "U+0301 is a combining mark, which joins the digit before it"},
        Separator{"DevanagariVowelSign", "\u093F",
                  "U+093F is a combining mark, which joins the digit before it"},
        // Code points that are no character.
        Separator{"Unassigned", "\xCD\xB8", "U+0378 is not an assigned character (Unicode 14.0.0)"},
        Separator{"LastOfThePlane", "\xEF\xBF\xBF", "U+FFFF is a Unicode non-character"},
        Separator{"ArabicNoncharacter", "\xEF\xB7\x90", "U+FDD0 is a Unicode non-character"}),
    [](const auto& info) { return info.param.name; });

// An empty `why` means the character must be accepted; otherwise the parse must fail with exactly
// the option name, a colon and `why`.
TEST_P(DecimalSeparator, IsTakenOrRefusedWithItsReason) {
  std::variant<CliOptions, OptionsError> parsed =
      ParseOptions(std::vector<std::string>{"--decimal-separator", GetParam().text});
  if (GetParam().why.empty()) {
    // On an unexpected refusal, the parser's message is streamed into the failure to show why.
    ASSERT_TRUE(std::holds_alternative<CliOptions>(parsed))
        << std::get<OptionsError>(parsed).message;
    // Acceptance must also record the separator, not merely avoid a refusal.
    EXPECT_TRUE(std::get<CliOptions>(parsed).decimal_separator.has_value());
  } else {
    ASSERT_TRUE(std::holds_alternative<OptionsError>(parsed));
    // The whole message is compared, so the character, its code point and the stated reason must
    // all match.
    EXPECT_EQ(std::get<OptionsError>(parsed).message, "--decimal-separator: " + GetParam().why);
  }
}

// --help, -h and --version decide the action as soon as they are read, so later arguments are not
// checked.
TEST(ParseOptions, HelpAndVersionStopTheReading) {
  EXPECT_EQ(Parsed({"--help"}).action, Action::kShowHelp);
  // -h is the only short form accepted; other single-dash words such as "-s" are refused as
  // unexpected arguments.
  EXPECT_EQ(Parsed({"-h"}).action, Action::kShowHelp);
  EXPECT_EQ(Parsed({"--version"}).action, Action::kShowVersion);
  // "--bogus" comes after --help and is never examined, so the result is help rather than an
  // unknown-option refusal; after "--", though, "-h" is refused (HelpAfterDoubleDash).
  EXPECT_EQ(Parsed({"--seed", "1", "--help", "--bogus"}).action, Action::kShowHelp);
}

// One command line that must be refused, with the exact message expected.
struct Refusal {
  const char* name;
  std::vector<std::string> args;
  std::string message;
};

// Each instance expects an OptionsError carrying exactly the row's message.
class RefusedCommandLine : public ::testing::TestWithParam<Refusal> {};

// Every refusal names the option (or the argument) and what is wrong.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, RefusedCommandLine,
    ::testing::Values(
        // Words that are not options.
        Refusal{"UnknownOption", {"--iterations=3"}, "unknown option '--iterations'"},
        Refusal{"EmptyOptionName", {"--=x"}, "unknown option '--'"},
        Refusal{"ShortOption", {"-s", "1"}, "unexpected argument '-s'"},
        Refusal{"Positional", {"9.8"}, "unexpected argument '9.8'"},
        Refusal{"OptionAfterDoubleDash", {"--", "--seed", "1"}, "unexpected argument '--seed'"},
        Refusal{"HelpAfterDoubleDash", {"--", "-h"}, "unexpected argument '-h'"},
        Refusal{"MissingValue", {"--seed", "1", "--end-time"}, "--end-time needs a value"},
        Refusal{"ValueOfAFlag", {"--version=2"}, "--version takes no value"},
        // End times outside 1..10 or not whole numbers.
        Refusal{"EndTimeZero",
                {"--end-time", "0"},
                "--end-time: '0' is not a whole number from 1 to 10"},
        Refusal{"EndTimeEleven",
                {"--end-time=11"},
                "--end-time: '11' is not a whole number from 1 to 10"},
        Refusal{"EndTimeFraction",
                {"--end-time", "1.5"},
                "--end-time: '1.5' is not a whole number from 1 to 10"},
        Refusal{"EndTimeSigned",
                {"--end-time", "+2"},
                "--end-time: '+2' is not a whole number from 1 to 10"},
        Refusal{"EndTimeBlank",
                {"--end-time", " 2"},
                "--end-time: ' 2' is not a whole number from 1 to 10"},
        Refusal{
            "EndTimeEmpty", {"--end-time="}, "--end-time: '' is not a whole number from 1 to 10"},
        // Seeds outside 32 bits, however many digits.
        Refusal{"SeedNegative",
                {"--seed", "-1"},
                "--seed: '-1' is not a whole number from 0 to 4294967295"},
        Refusal{"SeedTooLarge",
                {"--seed", "4294967296"},
                "--seed: '4294967296' is not a whole number from 0 to 4294967295"},
        Refusal{"SeedOverflowing",
                {"--seed", "99999999999999999999999"},
                "--seed: '99999999999999999999999' is not a whole number from 0 to 4294967295"},
        Refusal{
            "SeedEmpty", {"--seed", ""}, "--seed: '' is not a whole number from 0 to 4294967295"},
        Refusal{"SeedHex",
                {"--seed", "0x10"},
                "--seed: '0x10' is not a whole number from 0 to 4294967295"},
        // Other option values.
        Refusal{"EmptyStateName", {"--state="}, "--state: the file name is empty"},
        Refusal{"SeedWithState",
                {"--state", "s.txt", "--seed", "1"},
                "--seed and --state cannot be used together"},
        Refusal{"FormatCase",
                {"--format", "JSON"},
                "--format: 'JSON' is not 'report', 'json' or 'jsonl'"},
        Refusal{"SeparatorEmpty",
                {"--decimal-separator="},
                "--decimal-separator: '' is not one printable character (up to U+FFFF)"},
        Refusal{"SeparatorTwo",
                {"--decimal-separator", ".,"},
                "--decimal-separator: '.,' is not one printable character (up to U+FFFF)"},
        Refusal{"SeparatorSupplementary",
                {"--decimal-separator", "\xF0\x9F\x98\x80"},
                "--decimal-separator: '\xF0\x9F\x98\x80' is not one printable character (up to "
                "U+FFFF)"},
        Refusal{"SeparatorNotUtf8",
                {"--decimal-separator", "\xB7"},
                "--decimal-separator: '\\xb7' is not one printable character (up to U+FFFF)"},
        // Trajectory, plot and ensemble values out of range.
        Refusal{"EveryZero",
                {"--trajectory", "t.csv", "--every", "0"},
                "--every: '0' is not a whole number from 1 to 2147483647"},
        Refusal{"EveryNegative",
                {"--every=-10"},
                "--every: '-10' is not a whole number from 1 to 2147483647"},
        Refusal{"EmptyTrajectoryName", {"--trajectory="}, "--trajectory: the file name is empty"},
        Refusal{"PlotJpeg",
                {"--plot", "run.jpg"},
                "--plot: 'run.jpg' does not end in .svg or .png (--plot-format svg|png gives the "
                "format)"},
        Refusal{"PlotNoExtension",
                {"--plot", "svg"},
                "--plot: 'svg' does not end in .svg or .png (--plot-format svg|png gives the "
                "format)"},
        Refusal{"PlotToStandardOutputWithoutFormat",
                {"--plot", "-"},
                "--plot: '-' does not end in .svg or .png (--plot-format svg|png gives the "
                "format)"},
        Refusal{"PlotFormatUnknown",
                {"--plot", "-", "--plot-format", "jpeg"},
                "--plot-format: 'jpeg' is not 'svg' or 'png'"},
        Refusal{"PlotFormatAgainstTheName",
                {"--plot", "p.svg", "--plot-format", "png"},
                "--plot-format png does not match the plot file 'p.svg'"},
        Refusal{"PlotFormatWithoutPlot", {"--plot-format", "svg"}, "--plot-format needs --plot"},
        // An output option given twice would leave one of its files unwritten.
        Refusal{"TrajectoryTwice",
                {"--trajectory", "a.csv", "--trajectory", "b.csv"},
                "--trajectory: given twice ('a.csv' and 'b.csv'); each output option names one "
                "file"},
        Refusal{"PlotTwiceAlike",
                {"--plot=p.svg", "--seed", "1", "--plot=p.svg"},
                "--plot: given twice ('p.svg' and 'p.svg'); each output option names one file"},
        Refusal{"PlotSizeTooSmall",
                {"--plot", "p.png", "--plot-size", "800x100"},
                "--plot-size: '800x100' is not WIDTHxHEIGHT from 300x200 to 6000x6000"},
        Refusal{"PlotSizeMalformed",
                {"--plot", "p.png", "--plot-size", "800*600"},
                "--plot-size: '800*600' is not WIDTHxHEIGHT from 300x200 to 6000x6000"},
        Refusal{"RunsZero", {"--runs", "0"}, "--runs: '0' is not a whole number from 1 to 1000000"},
        Refusal{"RunsTooMany",
                {"--runs", "1000001"},
                "--runs: '1000001' is not a whole number from 1 to 1000000"},
        Refusal{"SeedsPastTheLargest",
                {"--seed", "4294967295", "--runs", "2"},
                "--runs 2 from seed 4294967295 would end at seed 4294967296, past the largest "
                "seed 4294967295"},
        Refusal{"ManySeedsPastTheLargest",
                {"--runs=1000000", "--seed=4293967297"},
                "--runs 1000000 from seed 4293967297 would end at seed 4294967296, past the "
                "largest seed 4294967295"},
        Refusal{"JobsZero",
                {"--runs", "2", "--jobs", "0"},
                "--jobs: '0' is not a whole number from 1 to 256"},
        Refusal{"FlagWithValue", {"--exact=yes"}, "--exact takes no value"},
        Refusal{
            "FlagWithTrue", {"--trajectory", "t.csv", "--exact=true"}, "--exact takes no value"},
        Refusal{"EarlierOccurrenceWrong",
                {"--seed", "x", "--seed", "3"},
                "--seed: 'x' is not a whole number from 0 to 4294967295"},
        Refusal{"SecondDoubleDash", {"--seed", "1", "--", "--"}, "unexpected argument '--'"},
        // Options that cannot go together.
        Refusal{"StateWithRuns",
                {"--state", "s.txt", "--runs", "2"},
                "--state cannot be used with --runs"},
        Refusal{"TrajectoryWithRuns",
                {"--runs", "2", "--trajectory", "t.csv"},
                "--trajectory cannot be used with --runs"},
        Refusal{"ViewWithStates",
                {"--states", "s.jsonl", "--view", "v.html"},
                "--view cannot be used with --states"},
        Refusal{"ViewTwice",
                {"--view", "a.html", "--view=b.html"},
                "--view: given twice ('a.html' and 'b.html'); each output option names one file"},
        Refusal{"PlotWithRuns",
                {"--runs", "2", "--plot", "p.svg"},
                "--plot cannot be used with --runs"},
        Refusal{"SeparatorWithRuns",
                {"--runs", "2", "--decimal-separator", ","},
                "--decimal-separator cannot be used with --runs"},
        Refusal{"JsonLinesWithoutRuns", {"--format", "jsonl"}, "--format jsonl needs --runs"},
        Refusal{"JobsWithoutRuns", {"--jobs", "2"}, "--jobs needs --runs"},
        Refusal{"EveryWithoutTrajectory",
                {"--every", "5", "--plot", "p.svg"},
                "--every needs --trajectory or --view"},
        Refusal{"ExactWithView", {"--view", "v.html", "--exact"}, "--exact needs --trajectory"},
        Refusal{"ExactWithoutTrajectory", {"--exact"}, "--exact needs --trajectory"},
        Refusal{"VelocitiesWithoutTrajectory",
                {"--plot", "p.svg", "--with-velocities"},
                "--with-velocities needs --trajectory"},
        Refusal{"PlotSizeWithoutPlot", {"--plot-size", "800x600"}, "--plot-size needs --plot"},
        Refusal{"SameFileTwice",
                {"--trajectory", "run.svg", "--plot", "run.svg"},
                "--trajectory and --plot name the same file"},
        Refusal{"ViewOverTheCheckpoint",
                {"--save", "run.txt", "--view", "run.txt"},
                "--save and --view name the same file"}),
    [](const auto& info) { return info.param.name; });

// Covers unknown words, missing or extra values, out-of-range numbers, output files named twice or
// the same, and options that need or exclude one another.
TEST_P(RefusedCommandLine, NamesWhatIsWrong) {
  std::variant<CliOptions, OptionsError> parsed = ParseOptions(GetParam().args);
  // An ASSERT here stops the test before std::get, which would throw if the variant held
  // CliOptions.
  ASSERT_TRUE(std::holds_alternative<OptionsError>(parsed));
  // Compared whole, so each refusal's wording, quoting and the ranges it states are fixed by this
  // table.
  EXPECT_EQ(std::get<OptionsError>(parsed).message, GetParam().message);
}

}  // namespace
}  // namespace quorvane::cli
