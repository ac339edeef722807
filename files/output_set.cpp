/*
 * Carries each output of one piece of work through three passes over a single list: Examine gives
 * each entry its target and refuses clashes with inputs or earlier outputs, Open turns each target
 * into an open OutputFile, and Commit puts the outputs in place by rank and then closes them all.
 * Entries keep the place that Add returned, so refusals and commit results name outputs by that
 * place. Open dereferences every entry's target and Commit every entry's file, so they rely on
 * Examine, then Open, having succeeded first.
 */
#include "files/output_set.h"

#include <algorithm>
#include <utility>
#include <variant>

namespace quorvane::files {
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
  // Reached only for a value outside the four enumerators, and such a kind is ranked with the
  // renames, last.
  return 3;
}

}  // namespace

OutputSet::OutputSet(OutputHooks hooks) : hooks_(std::move(hooks)) {}

std::size_t OutputSet::Add(std::string path) {
  outputs_.push_back({std::move(path), std::nullopt, std::nullopt});
  // Entries are only ever appended, so this place stays valid for file(), kind() and every Refusal
  // or Committed that names the output.
  return outputs_.size() - 1;
}

std::optional<OutputSet::Refusal> OutputSet::Examine(std::span<const FileIdentity> inputs,
                                                     const StandardOutput& standard_output) {
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    Output& output = outputs_[i];
    std::variant<OutputTarget, FileFailure> target = ExamineOutput(output.path, standard_output);
    // The first output that cannot be examined stops the pass, and later outputs keep no target.
    if (FileFailure* reason = std::get_if<FileFailure>(&target)) {
      return Refusal{i, std::move(*reason), std::nullopt, std::nullopt};
    }
    output.target = std::move(std::get<OutputTarget>(target));
    for (std::size_t j = 0; j < inputs.size(); ++j) {
      // For example, output 2 on an existing file whose identity equals input 0 gives Refusal{2,
      // {}, 0, nullopt}.
      if (output.target->kind != OutputKind::kStandardOutput && output.target->exists &&
          output.target->identity == inputs[j]) {
        return Refusal{i, {}, j, std::nullopt};
      }
    }
    // Every earlier output already got its target in an earlier turn, so each pair is checked
    // once; outputs 0 and 2 naming one file refuse output 2 with same_as_output 0.
    for (std::size_t j = 0; j < i; ++j) {
      if (SameFile(*outputs_[j].target, *output.target)) {
        return Refusal{i, {}, std::nullopt, j};
      }
    }
  }
  return std::nullopt;
}

std::optional<OutputSet::Refusal> OutputSet::Open() {
  // On the first pass only kReplace outputs (the temporary files) are opened, and on the second
  // every other kind, so any wait on a FIFO's reader comes after every temporary file exists.
  for (const bool temporary : {true, false}) {
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
      Output& output = outputs_[i];
      if ((output.target->kind == OutputKind::kReplace) != temporary) {
        continue;
      }
      std::variant<OutputFile, FileFailure> file = OutputFile::Open(*output.target, hooks_);
      // Outputs opened before the failing one keep their open files in this set.
      if (FileFailure* reason = std::get_if<FileFailure>(&file)) {
        return Refusal{i, std::move(*reason), std::nullopt, std::nullopt};
      }
      output.file.emplace(std::move(std::get<OutputFile>(file)));
    }
  }
  return std::nullopt;
}

bool OutputSet::on_standard_output() const {
  return std::any_of(outputs_.begin(), outputs_.end(), [](const Output& output) {
    // An entry without a target, as after a refusal by Examine, does not count.
    return output.target && output.target->kind == OutputKind::kStandardOutput;
  });
}

OutputSet::Committed OutputSet::Commit(std::ostream& standard_output) {
  // However the commit ends, no output is left open, nor a temporary file.
  struct DropAll {
    std::vector<Output>& outputs;
    ~DropAll() {
      // Outputs committed in the loop were already reset, and resetting an empty optional does
      // nothing.
      for (Output& output : outputs) {
        output.file.reset();
      }
    }
  } const drop_all{outputs_};
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    order.push_back(i);
  }
  // stable_sort keeps the order of Add within a rank: kinds kReplace, kInPlace and kReplace at
  // places 0, 1 and 2 commit as 1, 0, 2.
  std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
    return CommitRank(outputs_[a].target->kind) < CommitRank(outputs_[b].target->kind);
  });

  Committed committed;
  for (const std::size_t i : order) {
    // The hook is asked only while written is empty, so after a commit that changed nothing it is
    // still asked before the next output.
    if (committed.written.empty() && hooks_.stop_requested && hooks_.stop_requested()) {
      committed.stopped = true;
      return committed;
    }
    bool changed = false;
    std::optional<FileFailure> failure = outputs_[i].file->Commit(standard_output, changed);
    // Each output is closed right after its own commit, before the next one starts.
    outputs_[i].file.reset();
    // A failed output's own line says whether it changed.
    if (failure) {
      committed.failed = i;
      committed.failure = std::move(*failure);
      return committed;
    }
    // An output whose commit left its target unchanged is not listed.
    if (changed) {
      committed.written.push_back(i);
    }
  }
  return committed;
}

}  // namespace quorvane::files
