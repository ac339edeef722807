#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "files/file_identity.h"
#include "files/output_file.h"
#include "files/system_file.h"

namespace quorvane::files {

// The files that one piece of work writes, from examining them before the
// work to putting them in place after it:
//
//   OutputSet outputs(hooks);
//   outputs.Add(path);                   for every output
//   outputs.Examine(inputs, standard_output);
//   outputs.Open();                      before the work
//   outputs.file(i).Write(...);          kept until committed
//   outputs.Commit(out);                 after it: every output, or none
//
// Outputs dropped before Commit() leave every target as it was. The front
// end words the refusals and failures, which name outputs by their place.
class OutputSet {
 public:
  explicit OutputSet(OutputHooks hooks = {});

  // Adds an output; returns its place in the list.
  std::size_t Add(std::string path);

  // Why an output cannot be written: its own reason (ExamineOutput's,
  // OutputFile::Open's), or that it is the same file as an input or as an
  // earlier output.
  struct Refusal {
    std::size_t output = 0;
    FileFailure reason;  // empty message for a same-file refusal
    std::optional<std::size_t> same_as_input;
    std::optional<std::size_t> same_as_output;
  };

  // Examines every output (ExamineOutput) and refuses the first that cannot
  // be written, or that is the same file as one of `inputs` or as an earlier
  // output (by identity: two names of one file, two descriptors of one pipe).
  std::optional<Refusal> Examine(std::span<const FileIdentity> inputs,
                                 const StandardOutput& standard_output);

  // Opens every output (OutputFile::Open), the temporary files first, since
  // opening a FIFO waits for its reader.
  std::optional<Refusal> Open();

  // Whether an output goes to standard output, which then carries nothing
  // else.
  bool on_standard_output() const;

  OutputFile& file(std::size_t index) { return *outputs_[index].file; }
  OutputKind kind(std::size_t index) const { return outputs_[index].target->kind; }

  // How Commit() ended.
  struct Committed {
    // The outputs that changed, in the order they were committed.
    std::vector<std::size_t> written;
    // The output whose commit failed, and why; nothing was committed after
    // it.
    std::optional<std::size_t> failed;
    FileFailure failure;
    // A stop was asked for (OutputHooks::stop_requested) before any output
    // changed: none did.
    bool stopped = false;
  };

  // Puts the outputs in place, last of all the work: first the output that
  // goes to `standard_output`, then those written in place, then the files
  // rewritten, and last the files renamed into place, which can hardly fail
  // once their files are complete. A stop asked for before any output changed
  // ends it with every target as it was; once one changed, the rest are
  // committed all the same (a write to a pipe that its reader does not read
  // is given up). Every output is closed afterwards, and no temporary file
  // is left.
  Committed Commit(std::ostream& standard_output);

 private:
  struct Output {
    std::string path;
    std::optional<OutputTarget> target;
    std::optional<OutputFile> file;
  };

  OutputHooks hooks_;
  std::vector<Output> outputs_;
};

}  // namespace quorvane::files
