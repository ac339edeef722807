/*
 * The shared half of output writing, used on every system. Open copies the examined target's path
 * and kind and, for every kind but standard output, has the system's part open it. Write sends the
 * bytes of a kReplace output straight to its temporary file and keeps every other kind's bytes in
 * memory. Commit then delivers them by kind and always ends with Discard. WriteWholeFile chains
 * ExamineOutput, Open, Write and Commit.
 */
#include "files/output_file.h"

#include <cerrno>
#include <random>
#include <utility>

#include "files/output_file_system.h"

// What an output file does alike on every system; the system's own part is
// output_file_posix.cpp or output_file_windows.cpp.

namespace quorvane::files {

// Standard output matches only standard output. An existing file never matches a new name. New
// names match by folder identity and by name in that folder.
bool SameFile(const OutputTarget& a, const OutputTarget& b) {
  if (a.kind == OutputKind::kStandardOutput || b.kind == OutputKind::kStandardOutput) {
    return a.kind == b.kind;
  }
  if (a.exists != b.exists) {
    return false;
  }
  return a.exists ? a.identity == b.identity
                  : a.folder_identity == b.folder_identity && SameNameInFolder(a.name, b.name);
}

// The first fact that applies is the reason, folder facts before file facts; an immutable folder
// that is also unwritable reports "the folder is immutable". nullopt means the rename is allowed.
std::optional<std::string> WhyRenameIsRefused(const RenameFacts& facts) {
  if (facts.folder_immutable) {
    return "the folder is immutable";
  }
  if (facts.folder_append_only) {
    return "the folder is append-only";
  }
  if (!facts.folder_writable) {
    return "the process may not write the folder";
  }
  if (facts.file_immutable) {
    return "the file is immutable";
  }
  if (facts.file_append_only) {
    return "the file is append-only";
  }
  if (facts.folder_sticky && facts.user != facts.file_owner && facts.user != facts.folder_owner &&
      !facts.overrides_sticky) {
    return "the folder is sticky and neither it nor the file belongs to the process";
  }
  return std::nullopt;
}

std::string TemporaryName() {
  constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Drawn afresh each time, so that processes forked from one another draw
  // different names.
  std::random_device device;
  // sizeof counts the terminating NUL, so the 62 letters sit at indices 0 to 61.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string name = ".quorvane-XXXXXX.tmp";
  // ".quorvane-" is 10 characters, so indices 10 to 15 are the six X's.
  for (std::size_t i = 10; i < 16; ++i) {
    name[i] = kLetters[pick(device)];
  }
  return name;
}

OutputFile::OutputFile() = default;

std::variant<OutputFile, FileFailure> OutputFile::Open(const OutputTarget& target,
                                                       OutputHooks hooks) {
  OutputFile file;
  file.path_ = target.path;
  file.kind_ = target.kind;
  file.hooks_ = std::move(hooks);
  if (target.kind != OutputKind::kStandardOutput) {
    // Returning here destroys `file`, whose destructor discards whatever OpenSystem had already
    // opened or created.
    if (std::optional<FileFailure> failure = file.OpenSystem(target)) {
      return std::move(*failure);
    }
  }
  return file;
}

OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

// Discard comes first, so this output's own temporary file and descriptors are released before it
// takes over the other's.
OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    Discard();
    path_ = std::move(other.path_);
    kind_ = other.kind_;
    kept_ = std::move(other.kept_);
    hooks_ = std::move(other.hooks_);
    system_ = std::move(other.system_);
  }
  return *this;
}

OutputFile::~OutputFile() { Discard(); }

std::optional<FileFailure> OutputFile::Write(std::string_view bytes) {
  if (kind_ != OutputKind::kReplace) {
    kept_.append(bytes);
    return std::nullopt;
  }
  return WriteTemporary(bytes);
}

std::optional<FileFailure> OutputFile::Commit(std::ostream& standard_output, bool& changed) {
  changed = false;
  std::optional<FileFailure> failure;
  switch (kind_) {
    case OutputKind::kStandardOutput:
      standard_output.write(kept_.data(), static_cast<std::streamsize>(kept_.size()));
      standard_output.flush();
      // A commit of no bytes counts as unchanged.
      changed = !kept_.empty();
      if (!standard_output) {
        failure = FileFailure{"cannot write to standard output", EIO};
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
      // A replace counts as changed only when every step succeeded.
      changed = !failure.has_value();
      break;
  }
  // Discard runs after every kind, so a failed replace leaves no temporary file behind.
  Discard();
  return failure;
}

std::optional<FileFailure> WriteWholeFile(const std::string& path, std::string_view bytes,
                                          const OutputHooks& hooks) {
  std::variant<OutputTarget, FileFailure> target = ExamineOutput(path);
  if (FileFailure* refused = std::get_if<FileFailure>(&target)) {
    return std::move(*refused);
  }
  std::variant<OutputFile, FileFailure> opened =
      OutputFile::Open(std::get<OutputTarget>(target), hooks);
  if (FileFailure* refused = std::get_if<FileFailure>(&opened)) {
    return std::move(*refused);
  }
  OutputFile& file = std::get<OutputFile>(opened);
  if (std::optional<FileFailure> failure = file.Write(bytes)) {
    return failure;
  }
  // No output here is standard output's, so the stream is never written.
  std::ostream no_standard_output(nullptr);
  bool changed = false;
  return file.Commit(no_standard_output, changed);
}

}  // namespace quorvane::files
