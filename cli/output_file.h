#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "runs/file_identity.h"

namespace quorvane::cli {

// How an output reaches its file.
enum class OutputKind {
  // "-", or the file that standard output already is: written to standard
  // output, which then carries nothing else.
  kStandardOutput,
  // A regular file or a name that does not exist yet: written under a
  // temporary name in the same folder and renamed over the target when
  // complete, so that the target is either as it was or wholly new.
  kReplace,
  // A regular file with other hard links: written under a temporary name
  // first and, when complete, copied over the file itself, so that every
  // name of it sees the new contents.
  kRewrite,
  // A character or block device, a FIFO or a socket: opened and written as
  // it is, never renamed over.
  kInPlace,
};

// Where an output goes, found out before anything is opened or written.
struct OutputTarget {
  std::string path;  // as the command line gave it
  OutputKind kind = OutputKind::kReplace;
  // The name that is written after following symbolic links (a link stays a
  // link; the file it leads to is replaced), split into its folder ("" for
  // the current one, else ending in '/') and its name in that folder.
  std::string folder;
  std::string name;
  // Whether the file exists, and then its identity and status (mode, owner).
  bool exists = false;
  runs::FileIdentity identity;
  struct stat status {};
  // For a name that does not exist yet: the identity of its folder, so that
  // two spellings of one new name can be recognised.
  runs::FileIdentity folder_identity;
};

// Looks at `path` without changing anything: follows symbolic links (at most
// 40), refuses folders, names whose folder is missing and existing regular
// files that the process may not write, and tells how the file will be
// written. `standard_output` is the identity of the process's standard
// output, if known: "-" and a path to that same file write to it. On failure
// the reason as "ACTION: REASON", REASON as the C library words it
// ("cannot look up its folder: No such file or directory").
std::variant<OutputTarget, std::string> ExamineOutput(
    const std::string& path, const std::optional<runs::FileIdentity>& standard_output);

// Whether two outputs are the same file, by identity (for two names that do
// not exist yet: the same name in the same folder).
bool SameFile(const OutputTarget& a, const OutputTarget& b);

// An output being written: for kReplace and kRewrite a temporary file, for
// kInPlace the file itself, for kStandardOutput the stream given to Open.
//
// A temporary file is named .quorvane-XXXXXX.tmp (X random letters and
// digits), short enough beside any name the folder can hold. It is removed
// when the OutputFile is dropped without a successful Commit(), and by a stop
// signal (it is registered with RegisterTemporaryFile); only SIGKILL or a
// crash can leave one behind.
class OutputFile {
 public:
  // Opens the output; may wait, for a FIFO, until a reader opens it. On
  // failure the reason, as for ExamineOutput.
  static std::variant<OutputFile, std::string> Open(const OutputTarget& target,
                                                    std::ostream& standard_output);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  const std::string& path() const { return path_; }

  // Writes all of `bytes`; the reason on failure ("cannot write: ...").
  // Calls may come from any one thread at a time.
  std::optional<std::string> Write(std::string_view bytes) const;

  // Makes the written bytes the file's: for a temporary file, gives it the
  // target's mode and owner (as far as the process may), flushes it to disk,
  // renames it over the target (kReplace) or copies it over the target
  // (kRewrite), and flushes the folder; for standard output, flushes the
  // stream. Stop signals wait until this is done. On failure the temporary
  // file is removed and the reason returned.
  std::optional<std::string> Commit();

 private:
  OutputFile() = default;
  void Discard();
  std::optional<std::string> CommitTemporary();

  std::string path_;
  OutputKind kind_ = OutputKind::kReplace;
  int descriptor_ = -1;
  std::ostream* stream_ = nullptr;
  // For a temporary file: the folder, open, the temporary name and the
  // target's name in it, the target's status and the registration slot.
  int folder_ = -1;
  std::string temporary_name_;
  std::string target_name_;
  std::string folder_for_messages_;
  bool target_exists_ = false;
  struct stat target_status_ {};
  int slot_ = -1;
};

}  // namespace quorvane::cli
