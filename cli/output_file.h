#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "runs/file_identity.h"

namespace quorvane::cli {

// How an output reaches its file. Whatever the kind, nothing reaches the file
// before Commit(): the bytes wait in a temporary file (kReplace) or in memory.
enum class OutputKind {
  // "-", or a name of the file that standard output already is
  // (/dev/stdout): written to standard output, which then carries nothing
  // else.
  kStandardOutput,
  // A regular file or a name that does not exist yet, in a folder where the
  // process may rename over it: written under a temporary name in that folder
  // and renamed over the target, so that the target is either as it was or
  // wholly new.
  kReplace,
  // A regular file written where it is, as a shell's '>' writes it: one with
  // other hard links (every name of it sees the new contents), one that the
  // process may write but not rename over (a sticky folder's file of another
  // owner, a folder it may not write; on Windows, a file it may not delete),
  // or one reached through another process's descriptor (/proc/PID/fd/N).
  // Its new contents are copied over it under an exclusive lock (flock; on
  // Windows, LockFileEx), and it is cut to their length.
  kRewrite,
  // Written as it is, never renamed over: a character or block device, a FIFO,
  // a socket, or an open file reached through a descriptor link. A descriptor
  // of this process (/dev/fd/N, /proc/self/fd/N) is written through itself,
  // at its position, whatever it is (pipe, socket, memfd, deleted file). On
  // Windows: a device (NUL, CON, COM1) or a named pipe (\\.\pipe\NAME).
  kInPlace,
};

}  // namespace quorvane::cli

// Where an output goes (OutputTarget) and the files that an output being
// written holds (OutputFileHandles), as each system has them.
#if defined(_WIN32)
#include "cli/output_file_windows.inc"
#else
#include "cli/output_file_posix.inc"
#endif

namespace quorvane::cli {

// Looks at `path` without changing anything and tells how it will be written
// (OutputKind). Follows symbolic links (at most 40) as text, except the
// descriptor links of /proc (/dev/fd/N, /dev/stdout, /proc/self/fd/N,
// /proc/PID/fd/N), which lead to the open file itself. `standard_output` is
// the identity of the process's standard output, if known: "-" and a name of
// that same file write to it.
//
// Refused: folders, names whose folder is missing, names ending in '/',
// existing regular files that the process may not write (as a shell's '>'
// refuses them) or that are append-only, new names in a folder that is
// append-only, a closed standard stream ("standard output is closed"), a
// descriptor that is not open or not open for writing, and another
// process's socket. On failure the reason as "ACTION: REASON", REASON as
// the C library words it ("cannot look up its folder: No such file or
// directory"), or a sentence ("new.csv/: not a folder").
//
// On Windows (output_file_windows.cpp) a name is read as Windows reads it
// ('\' or '/', drive letters, \\server\share\ names, names beyond 260
// characters); the system itself follows symbolic links and junctions. A name
// that Windows reserves for a device (NUL, CON, COM1) and a named pipe are
// written in place, a file with the read-only attribute is refused as one the
// process may not write, and there are no descriptor links.
std::variant<OutputTarget, std::string> ExamineOutput(
    const std::string& path, const std::optional<runs::FileIdentity>& standard_output);

// The descriptor of this process that `path` reaches through a descriptor
// link (/dev/stdin, /dev/fd/N, /proc/self/fd/N), after following other
// symbolic links; nullopt for any other name.
std::optional<int> OwnDescriptorOf(const std::string& path);

// Whether two outputs are the same file, by identity (for two names that do
// not exist yet: the same name in the same folder; on Windows, whatever the
// case of its letters).
bool SameFile(const OutputTarget& a, const OutputTarget& b);
// Whether two names in one folder are one name: the same bytes; on Windows,
// the same whatever the case of their letters (the system's part).
bool SameNameInFolder(const OutputTarget& a, const OutputTarget& b);

// An output being written: for kReplace a temporary file, otherwise bytes
// kept in memory (a trajectory or a plot: a few megabytes at most) until
// Commit().
//
// A temporary file is named .quorvane-XXXXXX.tmp (X random letters and
// digits), short enough beside any name the folder can hold. It is removed
// when the OutputFile is dropped without a successful Commit(), and by a stop
// signal (it is registered with RegisterTemporaryFile); only SIGKILL or a
// crash (on Windows, a process ended from outside) can leave one behind.
class OutputFile {
 public:
  // Opens the output: creates the temporary file (kReplace), opens the file
  // to write (kRewrite, kInPlace; a FIFO waits until a reader opens it) or
  // takes a copy of the descriptor. Nothing is written. On failure the
  // reason, as for ExamineOutput.
  static std::variant<OutputFile, std::string> Open(const OutputTarget& target);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  const std::string& path() const { return path_; }
  OutputKind kind() const { return kind_; }

  // Takes all of `bytes`; the reason on failure ("cannot write: ..."). Calls
  // may come from any one thread at a time.
  std::optional<std::string> Write(std::string_view bytes);

  // Makes the written bytes the file's:
  //   kStandardOutput: writes them to `standard_output` and flushes it;
  //   kInPlace: writes them and closes the file;
  //   kRewrite: waits for an exclusive lock on the file (another writer of
  //     it holds one while it writes), reserves the room, writes them over
  //     the file from its start, cuts it to their length and flushes it to
  //     disk;
  //   kReplace: gives the temporary file the target's owner (as far as the
  //     process may), extended attributes (ACLs included) and mode, flushes it
  //     to disk, renames it over the target and flushes the folder; on
  //     Windows, gives it the target's access control list and attributes,
  //     flushes it to disk and moves it over the target in one step, written
  //     through to the disk (MoveFileExW).
  // On failure the reason; `changed` then says whether the target was
  // changed all the same (a rewrite cut short), and a temporary file is
  // removed. Stop signals are the caller's to hold off (OutputSet does).
  std::optional<std::string> Commit(std::ostream& standard_output, bool& changed);

 private:
  OutputFile() = default;
  void Discard();
  std::optional<std::string> CommitInPlace();
  std::optional<std::string> CommitRewrite(bool& changed);
  std::optional<std::string> CommitReplace();

  std::string path_;
  OutputKind kind_ = OutputKind::kReplace;
  std::string kept_;  // the bytes, unless they go to a temporary file
  OutputFileHandles files_;
};

}  // namespace quorvane::cli
