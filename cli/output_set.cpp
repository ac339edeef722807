/*
 * Puts the command line's option names, messages and exit statuses around files::OutputSet. Add
 * records each option and path in order, and Examine builds the inner set with the stop,
 * temporary-file and broken-pipe hooks, adds the paths in that same order, and checks them against
 * the inputs' identities and standard output. Open and Commit then forward to the inner set.
 * Refuse turns any refusal into one line on err, naming outputs by their index in outputs_.
 * Examine must come before Open, file() or Commit, because files_ stays empty until it runs.
 */
#include "cli/output_set.h"

#include <utility>

#include "cli/standard_output.h"
#include "cli/stop_signals.h"

namespace quorvane::cli {
namespace {

// Joins with ", ": {"standard output", "--plot p.svg"} gives "standard output, --plot p.svg", and
// an empty list gives an empty string.
std::string Listed(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) {
    list += (list.empty() ? "" : ", ") + name;
  }
  return list;
}

}  // namespace

std::size_t OutputSet::Add(std::string option, std::string path) {
  outputs_.push_back({std::move(option), std::move(path)});
  // This index also addresses the same output in files_, because Examine adds the paths in this
  // order.
  return outputs_.size() - 1;
}

std::string OutputSet::Name(std::size_t index) const {
  return outputs_[index].option + " " + FileNameForMessage(outputs_[index].path);
}

int OutputSet::Refuse(const files::OutputSet::Refusal& refusal, std::span<const InputFile> inputs,
                      std::ostream& err) const {
  // An input clash is checked first, then a clash with another output; any other refusal names
  // only the file, without its option.
  if (refusal.same_as_input) {
    const InputFile& input = inputs[*refusal.same_as_input];
    return Fail(err, Name(refusal.output) + " is the same file as " + input.option + " " +
                         FileNameForMessage(input.path));
  }
  if (refusal.same_as_output) {
    return Fail(err,
                Name(refusal.output) + " is the same file as " + Name(*refusal.same_as_output));
  }
  return Fail(err,
              FileNameForMessage(outputs_[refusal.output].path) + ": " + refusal.reason.message);
}

std::optional<int> OutputSet::Examine(std::span<const InputFile> inputs, const CliContext& context,
                                      std::ostream& err) {
  files::OutputHooks hooks;
  // The pointer is captured by value and read on each call, so a stop that arrives later is seen.
  // A null pointer never requests a stop.
  hooks.stop_requested = [signal = context.stop_signal] {
    return signal != nullptr && signal->load() != 0;
  };
  hooks.temporary_files = &TemporaryFilesToRemove();
  hooks.broken_pipe = OnBrokenPipe;
  files_.emplace(std::move(hooks));
  for (const Output& output : outputs_) {
    files_->Add(output.path);
  }
  std::vector<files::FileIdentity> identities;
  for (const InputFile& input : inputs) {
    identities.push_back(input.identity);
  }
  if (const std::optional<files::OutputSet::Refusal> refusal =
          files_->Examine(identities, {.dash = true, .identity = context.standard_output})) {
    return Refuse(*refusal, inputs, err);
  }
  return std::nullopt;
}

std::optional<int> OutputSet::Open(std::ostream& err) {
  if (const std::optional<files::OutputSet::Refusal> refusal = files_->Open()) {
    return Refuse(*refusal, {}, err);
  }
  return std::nullopt;
}

// False before Examine, while files_ is still empty.
bool OutputSet::on_standard_output() const { return files_ && files_->on_standard_output(); }

files::OutputFile& OutputSet::file(std::size_t index) { return files_->file(index); }

std::optional<int> OutputSet::Commit(std::ostream& out, std::ostream& err,
                                     const CliContext& context) {
  // However the commit ends, no output is left open, nor a temporary file.
  struct DropAll {
    std::optional<files::OutputSet>& outputs;
    // Runs on every return path of Commit, so files_ is reset whether the commit succeeds, fails
    // or stops.
    ~DropAll() { outputs.reset(); }
  } const drop_all{files_};
  const DeferStopSignals defer;
  // What was written: standard output with the run's text, then the files.
  std::vector<std::string> written;
  bool file_written = false;
  const auto stop_status = [&]() -> std::optional<int> {
    const int signal = StopSignal(context);
    return signal != 0 ? std::optional(ExitStatusForSignal(signal)) : std::nullopt;
  };
  // A failure that a stop caused before any file changed ends as the stop
  // does, without a line; any other names what was already written.
  const auto fail = [&](const std::string& what, const std::string& reason) -> int {
    // A stop with no file yet changed returns its status silently. Otherwise the line is printed,
    // for example "--plot p.svg: reason (already written: standard output)", and the status is the
    // stop's or kExitRefused.
    const std::optional<int> stopped = stop_status();
    if (stopped && !file_written) {
      return *stopped;
    }
    Fail(err,
         what + reason + (written.empty() ? "" : " (already written: " + Listed(written) + ")"));
    return stopped.value_or(kExitRefused);
  };

  // A stop noticed here leaves every target untouched, because nothing has been flushed yet.
  if (const std::optional<int> stopped = stop_status()) {
    return stopped;
  }
  // The run's text, when no output takes its place on standard output. It
  // goes first: a failure after it says that it was written.
  if (!on_standard_output()) {
    // Standard output's text is flushed before any file, so a later failure can list it as already
    // written. Its own failure has no name prefix.
    out.flush();
    if (!out) {
      return fail("", WriteErrorMessage(out));
    }
    written.push_back("standard output");
  }
  const files::OutputSet::Committed committed = files_->Commit(out);
  if (committed.stopped) {
    return stop_status();
  }
  for (const std::size_t index : committed.written) {
    written.push_back(Name(index));
  }
  // Only files count here: standard output alone does not make a later stop report what was
  // written.
  file_written = !committed.written.empty();
  if (committed.failed) {
    const std::size_t index = *committed.failed;
    // When the failing output is standard output, the reason comes from the state of the stream
    // out rather than from the inner failure.
    const std::string reason = files_->kind(index) == files::OutputKind::kStandardOutput
                                   ? WriteErrorMessage(out)
                                   : committed.failure.message;
    return fail(FileNameForMessage(outputs_[index].path) + ": ", reason);
  }
  // Changed files are not undone by a late stop; the line lists them and the signal's status is
  // returned.
  if (const std::optional<int> stopped = stop_status(); stopped && file_written) {
    Fail(err, "stopped by a signal after writing " + Listed(written));
    return stopped;
  }
  return std::nullopt;
}

}  // namespace quorvane::cli
