/*
 * Turns each nonblank line of a JSON-lines file into one ensemble run's start. Next reads bytes
 * with getc up to a line break, skips blank lines and passes each line to ReadLine. ReadLine
 * checks UTF-8 and JSON and gets a state file's text, either from a string or built from three
 * body arrays by ArrayStateText and ValueWord. It then parses that text with runs::ParseRunState
 * and starts from it with runs::StartFromState. The first problem is kept in error_ with the file
 * name and line number. Every later Next returns nothing until Rewind seeks back to the start and
 * clears the error.
 */
#include "cli/states_file.h"

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>

#include "cli/cli_context.h"
#include "runs/run_start.h"
#include "runs/state_file.h"
#include "runs/system_file.h"
#include "runs/utf.h"

namespace quorvane::cli {
namespace {

using Json = nlohmann::json;

// Why a line cannot be used.
struct Refused {
  std::string message;
};

// A value of an array state as a state file's word: a string of number text,
// or a JSON integer; what is neither is refused with its reason.
std::variant<std::string, Refused> ValueWord(const Json& value, const std::string& what) {
  // A JSON integer is printed back by dump as its digits, e.g. -3 gives "-3".
  if (value.is_number_integer()) {
    return value.dump();
  }
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    // One word of number text: anything that could split it into words or
    // lines, or hide, is no number.
    if (!text.empty() &&
        text.find_first_not_of("0123456789abcdefABCDEFxXpP.+-") == std::string::npos) {
      return text;
    }
    return Refused{what + ": " + runs::QuoteForMessage(text) + " is not a number"};
  }
  // A JSON number that is not an integer gets a hint to write it as a string; anything else, such
  // as true or null, is simply not a number.
  return Refused{what + ": " + runs::QuoteForMessage(value.dump()) +
                 (value.is_number() ? " is not exact: write values other than integers as strings"
                                    : " is not a number")};
}

// The text of a state file for an array state and the line's clock and step.
std::variant<std::string, Refused> ArrayStateText(const Json& line) {
  // The value names only serve to tell a refusal which value is wrong, e.g. "body 2, vy".
  constexpr std::string_view kNames[6] = {"x", "y", "z", "vx", "vy", "vz"};
  const Json& bodies = line["state"];
  if (bodies.size() != 3) {
    return Refused{"\"state\" holds three bodies, each [x, y, z, vx, vy, vz]"};
  }
  std::string text;
  // Either key alone is refused. With neither key, the text gets no clock or step lines.
  if (line.contains("clock") != line.contains("step")) {
    return Refused{"\"clock\" and \"step\" come together"};
  }
  if (line.contains("clock")) {
    std::variant<std::string, Refused> clock = ValueWord(line["clock"], "clock");
    if (const Refused* refused = std::get_if<Refused>(&clock)) {
      return *refused;
    }
    // is_number_unsigned refuses negative and fractional values, e.g. -1 or 2.5, so the step line
    // holds only digits.
    if (!line["step"].is_number_unsigned()) {
      return Refused{"step: " + runs::QuoteForMessage(line["step"].dump()) +
                     " is not a whole number from 0"};
    }
    // The clock and step lines come before the bodies, e.g. "clock 1.5\nstep 40\n".
    text += "clock " + std::get<std::string>(clock) + "\nstep " + line["step"].dump() + "\n";
  }
  for (std::size_t body = 0; body < 3; ++body) {
    if (!bodies[body].is_array() || bodies[body].size() != 6) {
      return Refused{"body " + std::to_string(body + 1) + " is not [x, y, z, vx, vy, vz]"};
    }
    for (std::size_t i = 0; i < 6; ++i) {
      std::variant<std::string, Refused> word = ValueWord(
          bodies[body][i], "body " + std::to_string(body + 1) + ", " + std::string(kNames[i]));
      if (const Refused* refused = std::get_if<Refused>(&word)) {
        return *refused;
      }
      // Each body becomes one line of six words separated by spaces, ended by a line break.
      text += std::get<std::string>(word) + (i < 5 ? " " : "\n");
    }
  }
  return text;
}

}  // namespace

std::variant<std::unique_ptr<StatesFile>, std::string> StatesFile::Open(
    const std::string& path, std::optional<std::string> constant, std::int32_t end_time) {
  std::variant<runs::StreamFile, runs::FileFailure> file = runs::OpenStreamForReading(path);
  if (const runs::FileFailure* failure = std::get_if<runs::FileFailure>(&file)) {
    // The failure names the file as messages name it, followed by the reason.
    return FileNameForMessage(path) + ": " + failure->message;
  }
  const runs::StreamFile& opened = std::get<runs::StreamFile>(file);
  std::unique_ptr<StatesFile> states(
      new StatesFile(opened.stream, FileNameForMessage(path), std::move(constant), end_time));
  // The identity and whether the file is regular come from the stream just opened, so a regular
  // file can be rewound in place later instead of being opened again.
  states->identity_ = opened.identity;
  states->rereadable_ = opened.regular;
  return states;
}

StatesFile::~StatesFile() { std::fclose(file_); }

std::optional<std::string> StatesFile::Rewind() {
  if (std::fseek(file_, 0, SEEK_SET) != 0) {
    return name_ + ": cannot read: " + std::strerror(errno);
  }
  // fseek clears the end-of-file state; clearerr also drops a read error, so that Next can read
  // again.
  std::clearerr(file_);
  // Line numbers count again from the first line, and a kept error is dropped, so Next starts
  // over.
  line_number_ = 0;
  error_.reset();
  return std::nullopt;
}

std::optional<runs::EnsembleStart> StatesFile::Next() {
  if (error_) {
    return std::nullopt;
  }
  std::string line;
  for (;;) {
    line.clear();
    ++line_number_;
    bool ended = false;  // a line break or the end of the file ends the line
    // The loop stops at a line break or at EOF; ended tells the two apart.
    for (int c; !ended && (c = std::getc(file_)) != EOF;) {
      if (c == '\n') {
        ended = true;
      } else if (line.size() == kMaxLineBytes) {
        error_ = name_ + ":" + std::to_string(line_number_) + ": longer than " +
                 std::to_string(kMaxLineBytes) + " bytes";
        return std::nullopt;
      } else {
        line += static_cast<char>(c);
      }
    }
    // getc returns EOF for a read error as well; ferror tells the error apart from the file's end.
    if (std::ferror(file_) != 0) {
      error_ = name_ + ": cannot read: " + std::strerror(errno);
      return std::nullopt;
    }
    // A last line without a line break is still used. Only nothing at all after the last break
    // means the end.
    if (!ended && line.empty()) {
      return std::nullopt;  // the end of the file
    }
    // Lines of only spaces, tabs or carriage returns are skipped but still counted, so messages
    // name the right line.
    if (line.find_first_not_of(" \t\r") != std::string::npos) {
      break;
    }
  }
  std::variant<runs::EnsembleStart, std::string> start = ReadLine(line);
  if (const std::string* problem = std::get_if<std::string>(&start)) {
    error_ = name_ + ":" + std::to_string(line_number_) + ": " + *problem;
    return std::nullopt;
  }
  return std::get<runs::EnsembleStart>(start);
}

std::variant<runs::EnsembleStart, std::string> StatesFile::ReadLine(const std::string& line) const {
  if (runs::FindInvalidUtf8(line) != std::string::npos) {
    return std::string("not UTF-8 text");
  }
  // With exceptions off, parse returns a discarded value for bad JSON instead of throwing.
  const Json json = Json::parse(line, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    return std::string("not a JSON object");
  }
  if (!json.contains("state")) {
    return std::string("no \"state\"");
  }
  std::string text;
  // A string is taken as a state file's text as it stands.
  if (json["state"].is_string()) {
    text = json["state"].get<std::string>();
  } else if (json["state"].is_array()) {
    std::variant<std::string, Refused> array_text = ArrayStateText(json);
    if (const Refused* refused = std::get_if<Refused>(&array_text)) {
      return refused->message;
    }
    text = std::get<std::string>(array_text);
  } else {
    return std::string("\"state\" is a state file's text or an array of three bodies");
  }
  runs::RunStateResult read = runs::ParseRunState(text);
  if (const runs::StateFileError* error = std::get_if<runs::StateFileError>(&read)) {
    // The state text's own line number is added when the error names one, e.g. "state:3: ...".
    return "state" + (error->line > 0 ? ":" + std::to_string(error->line) : std::string()) + ": " +
           error->message;
  }
  const runs::RunState& state = std::get<runs::RunState>(read);
  // The line's "constant" replaces --constant for this run only.
  std::optional<std::string> constant = constant_;
  if (json.contains("constant")) {
    if (!json["constant"].is_string()) {
      return std::string("\"constant\" is text, such as \"9.8\"");
    }
    constant = json["constant"].get<std::string>();
  }
  // A checkpoint that collided or reached the end time is delivered as it
  // stands.
  std::variant<runs::RunStart, runs::StartError> start =
      runs::StartFromState(state, end_time_, constant, runs::StandingCheckpoint::kDelivered);
  if (const runs::StartError* error = std::get_if<runs::StartError>(&start)) {
    // Errors about the constant name the JSON key when the line gave one, and the command-line
    // option otherwise.
    runs::ArgumentNames names = kOptionNames;
    if (json.contains("constant")) {
      names.constant = "\"constant\"";
    }
    return runs::StartErrorText(*error, names, "\"state\"");
  }
  runs::RunStart& run = std::get<runs::RunStart>(start);
  return runs::EnsembleStart{0, run.constant.value, run.initial, run.start,
                             std::move(run.constant.text)};
}

}  // namespace quorvane::cli
