#include "runs/state_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runs/ensemble.h"
#include "simulation/real_text.h"
#include "tests/runs/runs_test_support.h"
#include "tests/simulation/support/hex.h"

namespace quorvane::runs {
namespace {

using quorvane::testing::FromHex;
using quorvane::testing::Hex;
using quorvane::testing::HexOf;

// Fails the test with the refused line and reason, and returns a default system so the later
// expectations run and fail instead of std::get throwing.
BodySystem Parsed(std::string_view text) {
  StateFileResult result = ParseStateFile(text);
  if (const StateFileError* error = std::get_if<StateFileError>(&result)) {
    ADD_FAILURE() << "line " << error->line << ": " << error->message;
    return {};
  }
  return std::get<BodySystem>(result);
}

TEST(ParseStateFile, ReadsDecimalAndHexValuesToTheNearestExtended) {
  const BodySystem system = Parsed(
      "9.8 0x9.ccccccccccccccdp+0 -0 0.1 -65534 1e12\n"
      // Exact halfway cases between neighbouring extended values go to the even one.
      "1.0000000000000000000542101086242752217003726400434970855712890625"
      " 1.0000000000000000001626303258728256651011179201304912567138671875"
      " 999999999999.9 0X1.8P1 .5 5.\n"
      // Beyond 64 significant bits a hex value rounds as well; tiny values underflow.
      "0x1.0000000000000001p0 0x1.000000000000000101p0 +1E-3 -0x.8p-1 1e-5000 0x1p-16400\n");
  // The eighteen values are bodies 1 to 3, x y z vx vy vz each, in input order. "9.8" and its hex
  // text give one value, and "-0" keeps its sign. "0X1.8P1", 1.5 times 2, is 0xcp-2, 12/4 = 3.
  // ".5" is 0x8p-4, 8/16, and "5." is 0xap-1, 10/2. Of the two halfway decimals, the first goes to
  // 0x8p-3, exactly 1. 1e-5000 underflows to zero, while 0x1p-16400 keeps a nonzero value.
  EXPECT_EQ(HexOf(system), (std::vector<std::string>{
                               "0x9.ccccccccccccccdp+0", "0x9.ccccccccccccccdp+0", "-0x0p+0",
                               "0xc.ccccccccccccccdp-7", "-0xf.ffep+12", "0xe.8d4a51p+36", "0x8p-3",
                               "0x8.000000000000002p-3", "0xe.8d4a50fffe66666p+36", "0xcp-2",
                               "0x8p-4", "0xap-1", "0x8p-3", "0x8.000000000000001p-3",
                               "0x8.3126e978d4fdf3bp-13", "-0x8p-5", "0x0p+0", "0x0.0002p-16385"}));
}

TEST(ParseStateFile, SkipsCommentsBlankLinesAndLayout) {
  const std::string body = "1 2 3 0 0 0";
  const BodySystem plain = Parsed(body + "\n4 5 6 0 0 0\n7 8 9 0 0 0");
  // Around the same three body lines the text adds leading bytes before a comment, CR LF line
  // ends, tabs and runs of spaces, and a whitespace-only line. It also adds a commented-out body
  // and a '#' glued to a value's end, and each must leave the bits unchanged.
  const BodySystem laid_out = Parsed(
      "\xEF\xBB\xBF# Start of a run, 初始位置\r\n"
      "\r\n"
      "  1\t2 3  0 0 0   # body 1\r\n"
      "   \t \n"
      "#4 5 6 0 0 0\n"
      "4 5 6 0 0 0#\n"
      "7 8 9 0 0 0\n"
      "\n");
  EXPECT_EQ(HexOf(laid_out), HexOf(plain));
  // bodies[2] is the third body line and y its second value, 8, which is 0x8p+0.
  EXPECT_EQ(Hex(plain.bodies[2].y), "0x8p+0");
}

// One refusal: the text, the line the error must name (0 when the whole file is at fault, as with
// too few body lines) and the exact message.
struct BadFile {
  const char* name;
  std::string text;
  int line;
  std::string message;
};

const std::string kGoodLine = "1 2 3 0 0 0\n";

// Shared by the Values, Shapes and Junk suites; each case runs through IsRefusedWithLineAndReason.
class BadStateFile : public ::testing::TestWithParam<BadFile> {};

// What is not a finite number in range is refused with its line and body.
INSTANTIATE_TEST_SUITE_P(
    Values, BadStateFile,
    ::testing::Values(
        BadFile{"Word", "1 2 three 0 0 0\n", 1, "body 1, z: 'three' is not a number"},
        BadFile{"NaN", kGoodLine + "1 2 3 nan 0 0\n", 2, "body 2, vx: 'nan' is not a number (NaN)"},
        BadFile{"NaNWithPayload", "1 2 3 0 0 -NaN(7)\n", 1,
                "body 1, vz: '-NaN(7)' is not a number (NaN)"},
        BadFile{"Infinity", "1 -Infinity 3 0 0 0\n", 1, "body 1, y: '-Infinity' is infinite"},
        BadFile{"Inf", "inf 2 3 0 0 0\n", 1, "body 1, x: 'inf' is infinite"},
        BadFile{"Overflowing", "1e5000 2 3 0 0 0\n", 1,
                "body 1, x: '1e5000' is out of range (magnitude above 1e12)"},
        BadFile{"OverflowingHex", "0x1p99999999999999999999 2 3 0 0 0\n", 1,
                "body 1, x: '0x1p99999999999999999999' is out of range (magnitude above 1e12)"},
        BadFile{"JustAboveTheBound", "-1000000000000.0000001 2 3 0 0 0\n", 1,
                "body 1, x: '-1000000000000.0000001' is out of range (magnitude above 1e12)"},
        BadFile{"Comma", "1,5 2 3 0 0 0\n", 1, "body 1, x: '1,5' is not a number"},
        BadFile{"FullWidthDigit", "１ 2 3 0 0 0\n", 1, "body 1, x: '１' is not a number"},
        BadFile{"LoneSign", "- 2 3 0 0 0\n", 1, "body 1, x: '-' is not a number"},
        BadFile{"LonePoint", ". 2 3 0 0 0\n", 1, "body 1, x: '.' is not a number"},
        BadFile{"ExponentWithoutDigits", "1e+ 2 3 0 0 0\n", 1, "body 1, x: '1e+' is not a number"},
        BadFile{"HexWithoutDigits", "0x 2 3 0 0 0\n", 1, "body 1, x: '0x' is not a number"},
        BadFile{"HexWithDecimalExponent", "0x1e5 0x1.8e+5 3 0 0 0\n", 1,
                "body 1, y: '0x1.8e+5' is not a number"},
        BadFile{"TwoPoints", "1.2.3 2 3 0 0 0\n", 1, "body 1, x: '1.2.3' is not a number"},
        BadFile{"LeadingPlusAndMinus", "+-1 2 3 0 0 0\n", 1, "body 1, x: '+-1' is not a number"}),
    [](const auto& info) { return info.param.name; });

// Wrong shapes: counts of values and of body lines.
INSTANTIATE_TEST_SUITE_P(
    Shapes, BadStateFile,
    ::testing::Values(
        BadFile{"FiveValues", kGoodLine + "\n1 2 3 4 5 # six?\n", 3,
                "5 values; a body line holds six: x y z vx vy vz"},
        BadFile{"SevenValues", "1 2 3 4 5 6 7\n", 1,
                "7 values; a body line holds six: x y z vx vy vz"},
        BadFile{"OneValue", "123456\n", 1, "1 value; a body line holds six: x y z vx vy vz"},
        BadFile{"FourBodies", kGoodLine + kGoodLine + kGoodLine + "# more\n" + kGoodLine, 5,
                "a fourth body line; the file holds bodies 1 to 3"},
        BadFile{"TwoBodies", kGoodLine + kGoodLine, 0,
                "2 body lines; the file must hold three, for bodies 1 to 3"},
        BadFile{"OnlyComments", "# nothing\n\n", 0,
                "0 body lines; the file must hold three, for bodies 1 to 3"},
        BadFile{"Empty", "", 0, "0 body lines; the file must hold three, for bodies 1 to 3"}));

// Binary junk: what is not UTF-8 text, wherever it stands.
INSTANTIATE_TEST_SUITE_P(
    Junk, BadStateFile,
    ::testing::Values(BadFile{"NotUtf8", kGoodLine + "# caf\xE9\n", 2,
                              "not UTF-8 text (byte 0xE9)"},
                      BadFile{"Utf16",
                              std::string("\xFF\xFE"
                                          "1\0 \0",
                                          6),
                              1, "not UTF-8 text (byte 0xFF)"},
                      BadFile{"NulByte", kGoodLine + kGoodLine + std::string("1 2 3 0 0 0\0", 12),
                              3, "NUL byte: not a text file"},
                      BadFile{"ControlInComment", "# \x1B[31m\n", 1, "control character 0x1B"},
                      BadFile{"LoneCarriageReturn", "1 2 3\r0 0 0\n", 1, "control character 0x0D"},
                      BadFile{"FormFeed", "\f" + kGoodLine, 1, "control character 0x0C"}),
    [](const auto& info) { return info.param.name; });

TEST_P(BadStateFile, IsRefusedWithLineAndReason) {
  StateFileResult result = ParseStateFile(GetParam().text);
  ASSERT_TRUE(std::holds_alternative<StateFileError>(result));
  const StateFileError& error = std::get<StateFileError>(result);
  EXPECT_EQ(error.line, GetParam().line);
  EXPECT_EQ(error.message, GetParam().message);
}

// The bound itself is admitted in exponent and in plain digits, while JustAboveTheBound is
// refused; 1e12 is 4096 times 5 to the 12th, exact as 0xe.8d4a51p+36, here negated.
TEST(ParseStateFile, AdmitsTheBoundItself) {
  const BodySystem system = Parsed("1e12 -1e12 1000000000000 0 0 0\n" + kGoodLine + kGoodLine);
  EXPECT_EQ(Hex(system.bodies[0].y), "-0xe.8d4a51p+36");
}

// A checkpoint reads back exactly what was saved: every value's bits (signed
// zeros, subnormals, magnitudes far beyond an initial state's), the clock, the
// step and the collision.
TEST(RunStateText, ReadsBackBitForBit) {
  RunState saved;
  saved.system = Parsed(kGoodLine + kGoodLine + kGoodLine);
  // Negative zero, whose sign only the hex text shows.
  saved.system.bodies[0].x = -Extended{0};
  // The smallest positive value above 0, a subnormal.
  saved.system.bodies[1].vy = NextAfter(Extended{0}, Extended{1});
  saved.system.bodies[2].z = MakeExtended(0xabcdef0123456789, 3000);
  saved.system.bodies[2].vx = -MakeExtended(0x9ccccccccccccccd, -60);
  // The last step an int64 holds, given its own clock from ClockAtStep, because ParseRunState
  // refuses a clock that does not belong to its step, as the Holds cases show.
  saved.trace.steps = 9223372036854775807;
  saved.trace.clock = ClockAtStep(saved.trace.steps);
  // The leading space and plus sign must come back as the same string, not as a respelling of the
  // value.
  saved.constant = " +5e-1";
  // The same state is written without a collision and with one, so both forms of the text are
  // read.
  for (const std::optional<Collision>& collision :
       {std::optional<Collision>(), std::optional<Collision>(Collision{2, 2})}) {
    saved.trace.collision = collision;
    const std::string text = RunStateText(saved);
    RunStateResult result = ParseRunState(text);
    ASSERT_TRUE(std::holds_alternative<RunState>(result))
        << text << std::get<StateFileError>(result).message;
    const RunState& read = std::get<RunState>(result);
    EXPECT_EQ(HexOf(read.system), HexOf(saved.system));
    EXPECT_EQ(Hex(read.trace.clock), Hex(saved.trace.clock));
    EXPECT_EQ(read.trace.steps, saved.trace.steps);
    EXPECT_EQ(read.constant, saved.constant);
    ASSERT_EQ(read.trace.collision.has_value(), collision.has_value());
    if (collision) {
      EXPECT_EQ(read.trace.collision->axis, 2);
      EXPECT_EQ(read.trace.collision->pair, 2);
      // Collision{2, 2} is written with the axis name and the bodies: index 2 is axis z and pair
      // index 2 is bodies 3 and 1.
      EXPECT_NE(text.find("collision z 3 1\n"), std::string::npos) << text;
    }
  }
}

// A file without a clock and a step stands at the start, as before there
// were checkpoints.
TEST(ParseRunState, AnInitialStateStandsAtTheStart) {
  RunStateResult result = ParseRunState(kGoodLine + kGoodLine + kGoodLine);
  ASSERT_TRUE(std::holds_alternative<RunState>(result));
  // An initial state reads as clock 0, step 0 and no collision, the same RunState fields a
  // checkpoint fills.
  EXPECT_EQ(Hex(std::get<RunState>(result).trace.clock), "0x0p+0");
  EXPECT_EQ(std::get<RunState>(result).trace.steps, 0);
  EXPECT_FALSE(std::get<RunState>(result).trace.collision.has_value());
}

class BadCheckpoint : public ::testing::TestWithParam<BadFile> {};

// Three valid body lines for cases that vary only the checkpoint's own lines.
const std::string kBodies = kGoodLine + kGoodLine + kGoodLine;

// A checkpoint's own lines, wherever they stand, are checked as its values are.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadCheckpoint,
    ::testing::Values(
        BadFile{"ClockAlone", "clock 1\n" + kBodies, 1,
                "a checkpoint gives both its clock and its step"},
        BadFile{"StepAlone", kBodies + "step 3\n", 4,
                "a checkpoint gives both its clock and its step"},
        BadFile{"TwoClocks", "clock 1\nstep 1000\n" + kBodies + "clock 2\n", 6,
                "a second \"clock\" line (the first is line 1)"},
        BadFile{"NegativeClock", "clock -0x8p-3\nstep 1\n" + kBodies, 1,
                "clock: '-0x8p-3' is negative"},
        BadFile{"InfiniteClock", "clock inf\nstep 1\n" + kBodies, 1, "clock: 'inf' is infinite"},
        BadFile{"ClockWithTwoValues", "clock 1 2\nstep 1\n" + kBodies, 1,
                "a clock line holds one value"},
        BadFile{"NegativeStep", "clock 1\nstep -1\n" + kBodies, 2,
                "step: '-1' is not a whole number from 0 to 9223372036854775807"},
        BadFile{"StepBeyondInt64", "clock 1\nstep 9223372036854775808\n" + kBodies, 2,
                "step: '9223372036854775808' is not a whole number from 0 to "
                "9223372036854775807"},
        BadFile{"FractionalStep", "clock 1\nstep 1.5\n" + kBodies, 2,
                "step: '1.5' is not a whole number from 0 to 9223372036854775807"},
        BadFile{"UnknownPair", "clock 1\nstep 1\ncollision y 2 1\n" + kBodies, 3,
                "a collision line reads \"collision A I J\": the axis x, y or z and the pair 1 2, "
                "2 3 or 3 1"},
        BadFile{"ConstantWithoutText", "clock 1\nstep 1\nconstant\n" + kBodies, 3,
                "a constant line reads \"constant TEXT\""},
        BadFile{"ConstantWithoutClock", "constant 9.8\n" + kBodies, 1,
                "a constant belongs to a checkpoint, with its clock and step"},
        BadFile{"CollisionWithoutClock", "collision x 1 2\n" + kBodies, 1,
                "a collision belongs to a checkpoint, with its clock and step"},
        BadFile{"BeyondTheFormat",
                "clock 0x8.3126e978d4fdf3bp-13\nstep 1\n1e5000 2 3 0 0 0\n" + kGoodLine + kGoodLine,
                3, "body 1, x: '1e5000' is out of range (beyond the extended format)"},
        // At step 0 nothing has moved: the initial state's bound holds.
        BadFile{"LargeAtStepZero", "clock 0\nstep 0\n1e13 2 3 0 0 0\n" + kGoodLine + kGoodLine, 3,
                "body 1, x: '1e13' is out of range (magnitude above 1e12)"},
        BadFile{"TooLong", std::string(kMaxStateFileBytes + 1, '#'), 0,
                "larger than 1048576 bytes"}),
    [](const auto& info) { return info.param.name; });

// What a checkpoint may hold: a clock that its step's steps made, and a
// complete last line.
INSTANTIATE_TEST_SUITE_P(
    Holds, BadCheckpoint,
    ::testing::Values(
        BadFile{"ClockAtStepZero", "clock 8\nstep 0\n" + kBodies, 1,
                "clock: '8' does not belong to step 0, whose clock is 0x0p+0"},
        BadFile{"ZeroClockAtStep1000", kBodies + "step 1000\nclock 0\n", 5,
                "clock: '0' does not belong to step 1000, whose clock is 0x8.00000000000004ap-3"},
        // The clock that ends end time 1, at the last step a count holds:
        // a run from it would overflow the count.
        BadFile{"LastStepWithAnEarlyClock",
                "clock 0x8.00000000000004ap-3\nstep 9223372036854775807\n" + kBodies, 1,
                "clock: '0x8.00000000000004ap-3' does not belong to step 9223372036854775807, "
                "whose clock is " +
                    HexText(ClockAtStep(INT64_MAX))},
        BadFile{"NoFinalLineBreak",
                "clock 0x8.3126e978d4fdf3bp-13\nstep 1\n" + kBodies + "7 8 9 0 0 -0.5", 6,
                "no line break at the end: a checkpoint ends with one (this one may be cut "
                "short)"}),
    [](const auto& info) { return info.param.name; });

TEST_P(BadCheckpoint, IsRefusedWithLineAndReason) {
  RunStateResult result = ParseRunState(GetParam().text);
  ASSERT_TRUE(std::holds_alternative<StateFileError>(result));
  const StateFileError& error = std::get<StateFileError>(result);
  EXPECT_EQ(error.line, GetParam().line);
  EXPECT_EQ(error.message, GetParam().message);
}

// A checkpoint cut short anywhere, in the middle of its last value too, is
// refused rather than read as another state; only the whole text is read.
TEST(ParseRunState, RefusesACheckpointCutShortAnywhere) {
  RunState saved;
  saved.system = DrawInitialState(42);
  saved.constant = "9.8";
  // An end clock of 1 with the step limit INT64_MAX gives a real checkpoint of seed 42, whose
  // clock, step, constant and full-precision bodies the loop below cuts through.
  AdvanceFrom(saved.system, FromHex("9.8"), 1, INT64_MAX, saved.trace);
  const std::string text = RunStateText(saved);
  ASSERT_TRUE(std::holds_alternative<RunState>(ParseRunState(text)));
  // Every proper prefix must be refused, from the empty text to one byte short; the last cuts only
  // the final line break, which a valid checkpoint ends with.
  for (std::size_t length = 0; length < text.size(); ++length) {
    EXPECT_TRUE(std::holds_alternative<StateFileError>(ParseRunState(text.substr(0, length))))
        << "cut to " << length << " of " << text.size() << " bytes";
  }
}

// A checkpoint holds whatever a run reached; an initial state keeps its bound.
TEST(ParseRunState, ACheckpointTakesAnyFiniteMagnitude) {
  const std::string large = "1e13 0 0 0 0 0\n" + kGoodLine + kGoodLine;
  // The clock and step 2000 make the text a checkpoint, whose bodies may exceed 1e12. The same
  // bodies without them are an initial state, and 1e13 is refused. ParseStateFile takes no
  // checkpoint lines at all, even with bodies in range.
  const std::string at2 = "clock 0x8.000000000000085p-2\nstep 2000\n";
  EXPECT_TRUE(std::holds_alternative<RunState>(ParseRunState(at2 + large)));
  EXPECT_TRUE(std::holds_alternative<StateFileError>(ParseRunState(large)));
  EXPECT_TRUE(std::holds_alternative<StateFileError>(ParseStateFile(at2 + kBodies)));
}

TEST(ReadStateFile, ReadsAFile) {
  const std::string path = testing::WriteTempFile(kGoodLine + kGoodLine + "7 8 9 0 0 -0.5\n");
  StateFileResult result = ReadStateFile(path);
  ASSERT_TRUE(std::holds_alternative<BodySystem>(result));
  // The file's last value, -0.5, is -0x8p-4, 8/16 negated, showing the file was read to its end.
  EXPECT_EQ(Hex(std::get<BodySystem>(result).bodies[2].vz), "-0x8p-4");
}

// Files that cannot be read are refused as a whole (line 0), never read forever.
TEST(ReadStateFile, RefusesWhatCannotBeRead) {
  const std::string missing = ::testing::TempDir() + "quorvane-no-such-state-file";
  const std::string too_large = testing::WriteTempFile(std::string(kMaxStateFileBytes + 1, '#'));
  // A path that does not exist, a directory, /dev/zero, which yields bytes without end so reading
  // must stop rather than hang, and a file one byte over kMaxStateFileBytes.
  for (const std::string& path :
       {missing, ::testing::TempDir(), std::string("/dev/zero"), too_large}) {
    SCOPED_TRACE(path);
    StateFileResult result = ReadStateFile(path);
    ASSERT_TRUE(std::holds_alternative<StateFileError>(result));
    EXPECT_EQ(std::get<StateFileError>(result).line, 0);
    EXPECT_FALSE(std::get<StateFileError>(result).message.empty());
  }
}

}  // namespace
}  // namespace quorvane::runs
