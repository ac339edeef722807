/*
 * Holds what an output file does the same on every system: telling whether two targets are one
 * file, moving an OutputFile, and committing its bytes by handing each kind to its own commit
 * step, after which the handles are always discarded.
 */
#include "cli/output_file.h"

#include <utility>

#include "cli/standard_output.h"

// What an output file does alike on every system; the system's own part is
// output_file_posix.cpp or output_file_windows.cpp.

namespace quorvane::cli {

bool SameFile(const OutputTarget& a, const OutputTarget& b) {
  // Standard output matches only standard output, never a named file.
  if (a.kind == OutputKind::kStandardOutput || b.kind == OutputKind::kStandardOutput) {
    return a.kind == b.kind;
  }
  if (a.exists != b.exists) {
    return false;
  }
  // Names not created yet have no file identity, so they match by folder and name.
  return a.exists ? a.identity == b.identity
                  : a.folder_identity == b.folder_identity && SameNameInFolder(a, b);
}

OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    // An uncommitted output being assigned over is discarded first, removing its temporary file.
    Discard();
    path_ = std::move(other.path_);
    kind_ = other.kind_;
    kept_ = std::move(other.kept_);
    // Leaves `other` with empty handles, so its destructor's Discard removes nothing.
    files_ = std::exchange(other.files_, OutputFileHandles{});
  }
  return *this;
}

OutputFile::~OutputFile() { Discard(); }

std::optional<std::string> OutputFile::Commit(std::ostream& standard_output, bool& changed) {
  changed = false;
  std::optional<std::string> failure;
  switch (kind_) {
    case OutputKind::kStandardOutput:
      standard_output.write(kept_.data(), static_cast<std::streamsize>(kept_.size()));
      standard_output.flush();
      changed = !kept_.empty();
      if (!standard_output) {
        failure = WriteErrorMessage(standard_output);
      }
      break;
    case OutputKind::kInPlace:
      changed = !kept_.empty();
      failure = CommitInPlace();
      break;
    case OutputKind::kRewrite:
      failure = CommitRewrite(changed);
      break;
    case OutputKind::kReplace:
      failure = CommitReplace();
      // A replace touches the target only at the rename, so a failure leaves it unchanged.
      changed = !failure.has_value();
      break;
  }
  // Runs on success and failure alike, releasing the handles.
  Discard();
  return failure;
}

}  // namespace quorvane::cli
