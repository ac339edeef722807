#include "cli/output_set.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "cli/standard_output.h"
#include "cli/stop_signals.h"

namespace quorvane::cli {
namespace {

// The order of committing: what can fail on a reader or a full device first,
// the renames, which can hardly fail once their files are complete, last.
int CommitRank(OutputKind kind) {
  switch (kind) {
    case OutputKind::kStandardOutput:
      return 0;
    case OutputKind::kInPlace:
      return 1;
    case OutputKind::kRewrite:
      return 2;
    case OutputKind::kReplace:
      return 3;
  }
  return 3;
}

std::string Listed(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) {
    list += (list.empty() ? "" : ", ") + name;
  }
  return list;
}

}  // namespace

std::size_t OutputSet::Add(std::string option, std::string path) {
  outputs_.push_back({std::move(option), std::move(path), std::nullopt, std::nullopt});
  return outputs_.size() - 1;
}

std::string OutputSet::Name(const Output& output) {
  return output.option + " " + FileNameForMessage(output.path);
}

std::optional<int> OutputSet::Examine(std::span<const InputFile> inputs, const CliContext& context,
                                      std::ostream& err) {
  for (Output& output : outputs_) {
    std::variant<OutputTarget, std::string> target =
        ExamineOutput(output.path, context.standard_output);
    if (const std::string* reason = std::get_if<std::string>(&target)) {
      return Fail(err, FileNameForMessage(output.path) + ": " + *reason);
    }
    output.target = std::move(std::get<OutputTarget>(target));
    for (const InputFile& input : inputs) {
      if (output.target->kind != OutputKind::kStandardOutput && output.target->exists &&
          output.target->identity == input.identity) {
        return Fail(err, Name(output) + " is the same file as " + input.option + " " +
                             FileNameForMessage(input.path));
      }
    }
    for (const Output& earlier : outputs_) {
      if (&earlier == &output) {
        break;
      }
      if (SameFile(*earlier.target, *output.target)) {
        return Fail(err, Name(output) + " is the same file as " + Name(earlier));
      }
    }
  }
  return std::nullopt;
}

std::optional<int> OutputSet::Open(std::ostream& err) {
  for (const bool temporary : {true, false}) {
    for (Output& output : outputs_) {
      if ((output.target->kind == OutputKind::kReplace) != temporary) {
        continue;
      }
      std::variant<OutputFile, std::string> file = OutputFile::Open(*output.target);
      if (const std::string* reason = std::get_if<std::string>(&file)) {
        return Fail(err, FileNameForMessage(output.path) + ": " + *reason);
      }
      output.file.emplace(std::move(std::get<OutputFile>(file)));
    }
  }
  return std::nullopt;
}

bool OutputSet::on_standard_output() const {
  return std::any_of(outputs_.begin(), outputs_.end(), [](const Output& output) {
    return output.target && output.target->kind == OutputKind::kStandardOutput;
  });
}

std::optional<int> OutputSet::Commit(std::ostream& out, std::ostream& err,
                                     const CliContext& context) {
  // However the commit ends, no output is left open, nor a temporary file.
  struct DropAll {
    std::vector<Output>& outputs;
    ~DropAll() {
      for (Output& output : outputs) {
        output.file.reset();
      }
    }
  } const drop_all{outputs_};
  const DeferStopSignals defer;
  std::vector<Output*> order;
  for (Output& output : outputs_) {
    order.push_back(&output);
  }
  std::stable_sort(order.begin(), order.end(), [](const Output* a, const Output* b) {
    return CommitRank(a->target->kind) < CommitRank(b->target->kind);
  });

  std::vector<std::string> written;
  const auto stop_status = [&]() -> std::optional<int> {
    const int signal = StopSignal(context);
    return signal != 0 ? std::optional(ExitStatusForSignal(signal)) : std::nullopt;
  };
  const auto fail = [&](const std::string& what, const std::string& reason) -> int {
    const std::optional<int> stopped = stop_status();
    if (stopped && written.empty()) {
      return *stopped;
    }
    Fail(err,
         what + reason + (written.empty() ? "" : " (already written: " + Listed(written) + ")"));
    return stopped.value_or(kExitRefused);
  };

  if (const std::optional<int> stopped = stop_status()) {
    return stopped;
  }
  // The run's text, when no output takes its place on standard output.
  if (!on_standard_output()) {
    out.flush();
    if (!out) {
      return fail("", WriteErrorMessage(out));
    }
  }
  for (Output* output : order) {
    if (written.empty()) {
      if (const std::optional<int> stopped = stop_status()) {
        return stopped;
      }
    }
    bool changed = false;
    const std::optional<std::string> failure = output->file->Commit(out, changed);
    output->file.reset();
    if (failure) {
      return fail(FileNameForMessage(output->path) + ": ", *failure);
    }
    if (changed) {
      written.push_back(Name(*output));
    }
  }
  if (const std::optional<int> stopped = stop_status(); stopped && !written.empty()) {
    Fail(err, "stopped by a signal after writing " + Listed(written));
    return stopped;
  }
  return std::nullopt;
}

}  // namespace quorvane::cli
