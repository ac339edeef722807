#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "cli/cli_context.h"
#include "files/file_identity.h"
#include "files/output_set.h"

namespace quorvane::cli {

// A file that a run reads, which no output may be.
struct InputFile {
  std::string option;  // "--state"
  std::string path;    // as given
  files::FileIdentity identity;
};

// The files that one command writes, each named by an option: the command
// line's words and statuses around files::OutputSet, which examines, opens
// and commits them.
//
//   OutputSet outputs;
//   outputs.Add("--trajectory", path);   for every output option given
//   outputs.Examine(inputs, context, err);
//   outputs.Open(err);                   before the work
//   outputs.file(i).Write(...);          kept until committed
//   outputs.Commit(out, err, context);   after it: every output, or none
//
// Each step that fails writes one line to `err` and returns the exit status;
// outputs dropped before Commit() leave every target as it was.
class OutputSet {
 public:
  // Adds the output that `option` names; returns its place in the list.
  std::size_t Add(std::string option, std::string path);

  // Examines every output and refuses one that cannot be written, one that
  // is the same file as an input or as an earlier output ("--plot b.svg is
  // the same file as --trajectory ./b.svg"). "-" and the file that the
  // process's standard output is (context.standard_output) are standard
  // output. Its temporary files are the stop's to remove
  // (TemporaryFilesToRemove), and `context`'s stop signal ends a wait.
  std::optional<int> Examine(std::span<const InputFile> inputs, const CliContext& context,
                             std::ostream& err);

  // Opens every output, the temporary files first, since opening a FIFO
  // waits for its reader.
  std::optional<int> Open(std::ostream& err);

  // Whether an output goes to standard output, which then carries nothing
  // else.
  bool on_standard_output() const;

  files::OutputFile& file(std::size_t index);

  // Puts the outputs in place, last of all the run's work, with stop signals
  // held off meanwhile: first standard output's text (flushing `out`, which
  // holds the run's report or an output), then the outputs written in place,
  // then the files rewritten, and last the files renamed into place. A stop
  // signal that came before any file changed ends it with 128 + the signal
  // and every file as it was; so does a reader that went away from standard
  // output (SIGPIPE), without a message.
  //
  // On failure one line on `err` names the output and the reason and, when
  // other targets were already written, lists them, standard output with its
  // report among them ("(already written: standard output, --trajectory
  // t.csv)"); the status is 2, or 128 + the signal after a stop. A stop
  // signal that arrives once targets changed lets the commit finish (only a
  // write to a pipe that its reader does not read is given up) and then says
  // which were written. No temporary file is left afterwards.
  std::optional<int> Commit(std::ostream& out, std::ostream& err, const CliContext& context);

 private:
  struct Output {
    std::string option;
    std::string path;
  };
  std::string Name(std::size_t index) const;
  int Refuse(const files::OutputSet::Refusal& refusal, std::span<const InputFile> inputs,
             std::ostream& err) const;

  std::vector<Output> outputs_;
  std::optional<files::OutputSet> files_;
};

}  // namespace quorvane::cli
