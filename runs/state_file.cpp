/*
 * Reads and writes the text form of a run's state: either three body lines, or a checkpoint that
 * adds clock and step lines and may add constant and collision lines. ReadLines first bounds the
 * size, drops a byte order mark, checks UTF-8 and control bytes, strips '#' comments and splits
 * lines into words. ParseRunState then reads the keyword lines first, because the step decides the
 * bound on body values, and reads the body lines in a second pass. ParseStateFile narrows the
 * result to an initial state, and RunStateText writes the form ParseRunState reads.
 */
#include "runs/state_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "runs/run_start.h"
#include "runs/system_file.h"
#include "runs/utf.h"
#include "simulation/real_text.h"

namespace quorvane::runs {
namespace {

constexpr std::string_view kValueNames[6] = {"x", "y", "z", "vx", "vy", "vz"};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `lower` must already be lowercase, because only `text` is folded: "INF" matches "inf", but a
// `lower` of "Inf" matches nothing.
bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (LowerAscii(text[i]) != lower[i]) {
      return false;
    }
  }
  return true;
}

// The nearest extended value of a number text; one that overflows the format
// reads as infinity, which is out of range.
Extended ReadNumberText(std::string_view token) {
  // ParseRealText gives no value on overflow; infinity then fails ReadValue's finiteness check and
  // is reported as out of range.
  return ParseRealText(token).value_or(ExtendedInfinity());
}

// The value of one token of magnitude at most `most`, or what is wrong with it.
std::variant<Extended, std::string> ReadValue(std::string_view token, Extended most) {
  // The sign is stripped only to recognise the word, so "-inf" and "+NaN" get their own messages;
  // the whole token is still what gets parsed.
  std::string_view unsigned_part = token;
  if (!unsigned_part.empty() && (unsigned_part[0] == '+' || unsigned_part[0] == '-')) {
    unsigned_part.remove_prefix(1);
  }
  if (EqualsIgnoringCase(unsigned_part, "inf") || EqualsIgnoringCase(unsigned_part, "infinity")) {
    return QuoteForMessage(token) + " is infinite";
  }
  // Both "nan" and the "nan(...)" form with any payload are caught, in any letter case, before the
  // general number test.
  if (EqualsIgnoringCase(unsigned_part, "nan") ||
      (EqualsIgnoringCase(unsigned_part.substr(0, 4), "nan(") && unsigned_part.ends_with(')'))) {
    return QuoteForMessage(token) + " is not a number (NaN)";
  }
  if (!IsRealText(token)) {
    return QuoteForMessage(token) + " is not a number";
  }
  const Extended value = ReadNumberText(token);
  // Written as !(Abs <= most), so a value the comparison cannot order is refused too; an infinite
  // `most` picks the extended-format message.
  if (!IsFinite(value) || !(Abs(value) <= most)) {
    return QuoteForMessage(token) + (IsInf(most) ? " is out of range (beyond the extended format)"
                                                 : " is out of range (magnitude above 1e12)");
  }
  return value;
}

std::string ByteText(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// The blank-separated words of a line.
std::vector<std::string_view> SplitWords(std::string_view line) {
  // Only spaces and tabs separate words; an empty or all-blank line gives no words.
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (true) {
    pos = line.find_first_not_of(" \t", pos);
    if (pos == std::string_view::npos) {
      return words;
    }
    const std::size_t end = std::min(line.find_first_of(" \t", pos), line.size());
    words.push_back(line.substr(pos, end - pos));
    pos = end;
  }
}

int LineOfOffset(std::string_view text, std::size_t offset) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + offset, '\n'));
}

}  // namespace

namespace {

// A line of the file that holds something, as its words, with its number and
// its text (without the comment).
struct Line {
  int number;
  // Never empty, because ReadLines keeps only lines that have words, so words[0] is the line's
  // keyword.
  std::vector<std::string_view> words;
  // Keeps leading and trailing blanks, so ParseRunState can find where a constant's text begins.
  std::string_view text;
};

// The lines of `bytes` that hold something once comments are removed, or what
// is wrong with the text.
std::variant<std::vector<Line>, StateFileError> ReadLines(std::string_view bytes) {
  if (bytes.size() > kMaxStateFileBytes) {
    return StateFileError{0, "larger than " + std::to_string(kMaxStateFileBytes) + " bytes"};
  }
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // A leading byte order mark is skipped; it holds no line break, so line numbers stay those of
  // the original bytes.
  if (bytes.starts_with(kByteOrderMark)) {
    bytes.remove_prefix(kByteOrderMark.size());
  }
  if (const std::size_t bad = FindInvalidUtf8(bytes); bad != std::string_view::npos) {
    return StateFileError{
        LineOfOffset(bytes, bad),
        "not UTF-8 text (byte " + ByteText(static_cast<unsigned char>(bytes[bad])) + ")"};
  }
  std::vector<Line> lines;
  int line_number = 0;
  for (std::size_t start = 0; start < bytes.size();) {
    ++line_number;
    // A last line without a line break runs to the end: newline is npos, substr clips at the end,
    // and start jumps to the end.
    const std::size_t newline = bytes.find('\n', start);
    std::string_view line = bytes.substr(start, newline - start);
    start = newline == std::string_view::npos ? bytes.size() : newline + 1;
    // A CR LF pair counts as one line break; a CR anywhere else is a control character and is
    // refused below.
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    for (const char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte == 0) {
        return StateFileError{line_number, "NUL byte: not a text file"};
      }
      // Tab is the only control character allowed, because it separates words; DEL is refused
      // along with the range below 0x20.
      if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
        return StateFileError{line_number, "control character " + ByteText(byte)};
      }
    }
    // A '#' starts a comment anywhere on a line, so no word and no constant text can contain one.
    const std::string_view text = line.substr(0, line.find('#'));
    std::vector<std::string_view> words = SplitWords(text);
    if (!words.empty()) {
      lines.push_back({line_number, std::move(words), text});
    }
  }
  return lines;
}

// The steps of a "step" line: decimal digits, at most the largest int64.
std::optional<std::int64_t> ReadSteps(std::string_view text) {
  std::int64_t steps = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), steps);
  // from_chars accepts a leading '-', so the first-digit test refuses any sign; trailing text and
  // values above INT64_MAX are refused too.
  if (error != std::errc() || end != text.data() + text.size() || text.empty() || text[0] < '0' ||
      text[0] > '9') {
    return std::nullopt;
  }
  return steps;
}

// The collision of a "collision A I J" line's words after the keyword.
std::optional<Collision> ReadCollision(const std::vector<std::string_view>& words) {
  if (words.size() != 4) {
    return std::nullopt;
  }
  // Matches only the exact words that AxisName and PairBodies give, over three axes and three
  // pairs, so "X", or the two bodies in the other order, is refused.
  for (int axis = 0; axis < 3; ++axis) {
    for (int pair = 0; pair < 3; ++pair) {
      const auto [i, j] = PairBodies(pair);
      if (words[1] == AxisName(axis) && words[2] == std::to_string(i) &&
          words[3] == std::to_string(j)) {
        return Collision{axis, pair};
      }
    }
  }
  return std::nullopt;
}

}  // namespace

RunStateResult ParseRunState(std::string_view bytes) {
  std::variant<std::vector<Line>, StateFileError> read = ReadLines(bytes);
  if (auto* error = std::get_if<StateFileError>(&read)) {
    return std::move(*error);
  }
  const std::vector<Line>& lines = std::get<std::vector<Line>>(read);

  // The checkpoint's lines first: whether there is a clock decides the range
  // of the body values.
  RunState state;
  // The line number of each keyword, 0 while unseen; these numbers catch a second line of the same
  // kind and let the body pass skip these lines.
  int clock_line = 0;
  int step_line = 0;
  int collision_line = 0;
  int constant_line = 0;
  std::string_view clock_word;
  for (const Line& line : lines) {
    const std::string_view keyword = line.words[0];
    int* const seen = keyword == "clock"       ? &clock_line
                      : keyword == "step"      ? &step_line
                      : keyword == "collision" ? &collision_line
                      : keyword == "constant"  ? &constant_line
                                               : nullptr;
    if (seen == nullptr) {
      continue;
    }
    if (*seen != 0) {
      return StateFileError{line.number, "a second \"" + std::string(keyword) +
                                             "\" line (the first is line " + std::to_string(*seen) +
                                             ")"};
    }
    *seen = line.number;
    if (keyword == "constant") {
      // The text after the keyword and one blank, as it was given.
      const auto after =
          static_cast<std::size_t>(keyword.data() - line.text.data()) + keyword.size() + 1;
      // `after` is where the text begins: the keyword's offset in the line, plus its length, plus
      // one blank. "constant 9.8" keeps "9.8"; with two blanks the second blank belongs to the
      // text, and blanks before a '#' stay in it too.
      if (line.words.size() < 2 || after > line.text.size()) {
        return StateFileError{line.number, "a constant line reads \"constant TEXT\""};
      }
      state.constant = std::string(line.text.substr(after));
      continue;
    }
    if (keyword == "collision") {
      // The collision is stored when read; whether a clock and a step come with it is checked
      // after the loop.
      state.trace.collision = ReadCollision(line.words);
      if (!state.trace.collision) {
        return StateFileError{line.number,
                              "a collision line reads \"collision A I J\": the axis x, y or z "
                              "and the pair 1 2, 2 3 or 3 1"};
      }
      continue;
    }
    if (line.words.size() != 2) {
      return StateFileError{line.number, "a " + std::string(keyword) + " line holds one value"};
    }
    if (keyword == "step") {
      const std::optional<std::int64_t> steps = ReadSteps(line.words[1]);
      if (!steps) {
        return StateFileError{line.number, "step: " + QuoteForMessage(line.words[1]) +
                                               " is not a whole number from 0 to " +
                                               std::to_string(INT64_MAX)};
      }
      state.trace.steps = *steps;
      continue;
    }
    // A clock has no bound beyond being finite; after the loop its value is checked against its
    // step.
    std::variant<Extended, std::string> clock = ReadValue(line.words[1], ExtendedInfinity());
    if (const std::string* problem = std::get_if<std::string>(&clock)) {
      return StateFileError{line.number, "clock: " + *problem};
    }
    state.trace.clock = std::get<Extended>(clock);
    clock_word = line.words[1];
    // A negative zero gets through here: its sign bit is set, but it equals 0.
    if (SignBit(state.trace.clock) && state.trace.clock != 0) {
      return StateFileError{line.number,
                            "clock: " + QuoteForMessage(line.words[1]) + " is negative"};
    }
  }
  // An error when only one of the two is present; the sum is that line's number, since the other
  // is 0.
  if ((clock_line == 0) != (step_line == 0)) {
    return StateFileError{clock_line + step_line, "a checkpoint gives both its clock and its step"};
  }
  if (constant_line != 0 && clock_line == 0) {
    return StateFileError{constant_line,
                          "a constant belongs to a checkpoint, with its clock and "
                          "step"};
  }
  if (collision_line != 0 && clock_line == 0) {
    return StateFileError{collision_line,
                          "a collision belongs to a checkpoint, with its "
                          "clock and step"};
  }
  // A checkpoint that a run wrote ends with a line break: one cut short in
  // its last line (its last value, say) is not taken for another state.
  if (clock_line != 0 && !bytes.ends_with('\n')) {
    return StateFileError{LineOfOffset(bytes, bytes.size()),
                          "no line break at the end: a checkpoint ends with one (this one may be "
                          "cut short)"};
  }
  // The clock of a step is what the run's steps made of it, so that a run
  // goes on from a checkpoint exactly as it would have gone on at once.
  if (clock_line != 0) {
    // ClockAtStep recomputes the clock that stepping produces for this step, and the file's clock
    // must equal it: step 2000 takes clock 2.000000000000000016, not 2.
    const Extended clock = ClockAtStep(state.trace.steps);
    if (!(state.trace.clock == clock)) {
      return StateFileError{
          clock_line, "clock: " + QuoteForMessage(clock_word) + " does not belong to step " +
                          std::to_string(state.trace.steps) + ", whose clock is " + HexText(clock)};
    }
  }
  // Values beyond an initial state's bound are what a run reached: only a
  // checkpoint past step 0 holds them.
  const Extended most = state.trace.steps > 0 ? ExtendedInfinity() : kMaxStateMagnitude;

  int bodies = 0;
  for (const Line& line : lines) {
    if (line.number == clock_line || line.number == step_line || line.number == collision_line ||
        line.number == constant_line) {
      continue;
    }
    const std::vector<std::string_view>& words = line.words;
    if (bodies == 3) {
      return StateFileError{line.number, "a fourth body line; the file holds bodies 1 to 3"};
    }
    if (words.size() != 6) {
      const std::string count =
          std::to_string(words.size()) + (words.size() == 1 ? " value" : " values");
      return StateFileError{line.number, count + "; a body line holds six: x y z vx vy vz"};
    }
    BodyState& body = state.system.bodies[static_cast<std::size_t>(bodies)];
    Extended* const fields[6] = {&body.x, &body.y, &body.z, &body.vx, &body.vy, &body.vz};
    for (std::size_t i = 0; i < 6; ++i) {
      // Each value gets the bound chosen from the step: at step 0, a magnitude above
      // kMaxStateMagnitude is refused; past step 0, only values that are not finite are refused.
      std::variant<Extended, std::string> value = ReadValue(words[i], most);
      if (const std::string* problem = std::get_if<std::string>(&value)) {
        return StateFileError{line.number, "body " + std::to_string(bodies + 1) + ", " +
                                               std::string(kValueNames[i]) + ": " + *problem};
      }
      *fields[i] = std::get<Extended>(value);
    }
    ++bodies;
  }
  if (bodies < 3) {
    return StateFileError{
        0, std::to_string(bodies) + " body lines; the file must hold three, for bodies 1 to 3"};
  }
  return state;
}

StateFileResult ParseStateFile(std::string_view bytes) {
  RunStateResult result = ParseRunState(bytes);
  if (auto* error = std::get_if<StateFileError>(&result)) {
    return std::move(*error);
  }
  const RunState& state = std::get<RunState>(result);
  // A parsed state counts as an initial state only at step 0 with clock 0; any constant or
  // collision it named is left out of the returned system.
  if (state.trace.steps != 0 || state.trace.clock != 0) {
    return StateFileError{0, "a checkpoint (a clock and a step); an initial state is wanted"};
  }
  return state.system;
}

// Writes the keyword lines before the bodies, in the form ParseRunState reads, and ends with a
// line break as a checkpoint must.
std::string RunStateText(const RunState& state) {
  const RunTrace& trace = state.trace;
  std::string text = "# quorvane checkpoint: ";
  if (trace.collision) {
    text += CollisionText(trace) + "; it cannot go on\n";
  } else {
    text += "stopped after step " + std::to_string(trace.steps) + ", clock " +
            ShortestText(trace.clock) + "\n";
  }
  if (state.constant) {
    text += "constant " + *state.constant + "\n";
  }
  text += "clock " + HexText(trace.clock) + "\n";
  text += "step " + std::to_string(trace.steps) + "\n";
  if (trace.collision) {
    const auto [i, j] = PairBodies(trace.collision->pair);
    text += "collision " + std::string(AxisName(trace.collision->axis)) + " " + std::to_string(i) +
            " " + std::to_string(j) + "\n";
  }
  text += "# x y z vx vy vz of bodies 1, 2 and 3\n";
  // Bodies are written in the array's order, so reading the text back puts each body in the same
  // place.
  for (const BodyState& body : state.system.bodies) {
    text += HexText(body.x) + " " + HexText(body.y) + " " + HexText(body.z) + " " +
            HexText(body.vx) + " " + HexText(body.vy) + " " + HexText(body.vz) + "\n";
  }
  return text;
}

namespace {

// The bytes of the file at `path`, at most kMaxStateFileBytes of them.
std::variant<std::string, StateFileError> ReadStateBytes(const std::string& path,
                                                         FileIdentity* identity) {
  // One byte more than the limit tells a longer file from one at the limit.
  std::variant<std::string, FileFailure> bytes =
      ReadFileStart(path, kMaxStateFileBytes + 1, identity);
  if (const FileFailure* failure = std::get_if<FileFailure>(&bytes)) {
    return StateFileError{0, failure->message};
  }
  // Getting kMaxStateFileBytes + 1 bytes back means the file is larger than the limit.
  if (std::get<std::string>(bytes).size() > kMaxStateFileBytes) {
    return StateFileError{0, "larger than " + std::to_string(kMaxStateFileBytes) + " bytes"};
  }
  return std::move(std::get<std::string>(bytes));
}

}  // namespace

StateFileResult ReadStateFile(const std::string& path, FileIdentity* identity) {
  std::variant<std::string, StateFileError> bytes = ReadStateBytes(path, identity);
  if (auto* error = std::get_if<StateFileError>(&bytes)) {
    return std::move(*error);
  }
  return ParseStateFile(std::get<std::string>(bytes));
}

RunStateResult ReadRunState(const std::string& path, FileIdentity* identity) {
  std::variant<std::string, StateFileError> bytes = ReadStateBytes(path, identity);
  if (auto* error = std::get_if<StateFileError>(&bytes)) {
    return std::move(*error);
  }
  return ParseRunState(std::get<std::string>(bytes));
}

}  // namespace quorvane::runs
