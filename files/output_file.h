#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "files/file_identity.h"
#include "files/system_file.h"

// Writing one output file so that it is either as it was or wholly new, on
// every system: output_file.cpp holds what every system shares,
// output_file_posix.cpp and output_file_windows.cpp the system's calls.

namespace quorvane::files {

// How an output reaches its file. Whatever the kind, nothing reaches the file
// before Commit(): the bytes wait in a temporary file (kReplace) or in memory.
enum class OutputKind {
  // "-" (when the front end asks for it), or a name of the file that the
  // front end's standard output already is (/dev/stdout): written to the
  // standard output stream that Commit() is given, which then carries
  // nothing else.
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
  // of this process (/dev/fd/N, /dev/stdout, /proc/self/fd/N) is written
  // through itself, at its position, whatever it is (pipe, socket, memfd,
  // regular or deleted file). On Windows: a device (NUL, CON, COM1) or a
  // named pipe (\\.\pipe\NAME).
  kInPlace,
};

// What a front end tells ExamineOutput of its standard output.
struct StandardOutput {
  // Whether "-" names standard output (the command line's convention) rather
  // than a file named "-".
  bool dash = false;
  // The file that the front end's own standard output stream writes to: a
  // name of that file is then kStandardOutput. When unset (Python), such a
  // name is written as any other: a descriptor of the process in place, at
  // its position.
  std::optional<FileIdentity> identity;
};

// What each system's part alone knows of a target (its status, its name in
// the system's own form); defined in output_file_posix.cpp and
// output_file_windows.cpp.
struct SystemTarget;

// Where an output goes, found out before anything is opened or written.
struct OutputTarget {
  std::string path;  // as the front end gave it
  OutputKind kind = OutputKind::kReplace;
  // For a file in a folder: the name that is written after following
  // symbolic links (a link stays a link; the file it leads to is written),
  // split into its folder ("" for the current one, else ending in its
  // separator) and its name there. Empty for standard output, devices and
  // descriptors.
  std::string folder;
  std::string name;
  // The descriptor of this process that the output is written through
  // (/dev/fd/N), else -1.
  int descriptor = -1;
  // Whether the file exists, and then its identity (for a descriptor link,
  // the open file's; none for a device on Windows).
  bool exists = false;
  FileIdentity identity;
  // For a name that does not exist yet: the identity of its folder, so that
  // two spellings of one new name can be recognised.
  FileIdentity folder_identity;
  std::shared_ptr<const SystemTarget> system;
};

// Looks at `path` without changing anything and tells how it will be written
// (OutputKind). Follows symbolic links (at most 40) as text, except the
// descriptor links of /proc (/dev/fd/N, /dev/stdout, /proc/self/fd/N,
// /proc/PID/fd/N), which lead to the open file itself.
//
// Refused: folders, names whose folder is missing, names ending in '/' (also
// when no such file exists: nothing is created), existing regular files that
// the process may not write (as a shell's '>' refuses them) or that are
// append-only, new names in a folder that is append-only, a closed standard
// stream ("standard output is closed"), a descriptor that is not open or not
// open for writing, and another process's socket. On failure the reason as
// "ACTION: REASON" ("cannot look up its folder: No such file or directory"),
// or a sentence ("not a folder (a file's name cannot end in '/')"), with the
// errno value that says it best.
//
// On Windows (output_file_windows.cpp) a name is read as Windows reads it
// ('\' or '/', drive letters, \\server\share\ names, names beyond 260
// characters, a file's name in the device namespace \\.\C:\...); the system
// itself follows symbolic links and junctions. A name that Windows reserves
// for a device (NUL, CON, COM1) and a named pipe are written in place, a file
// with the read-only attribute is refused as one the process may not write,
// a name with a control character or one of < > : " | ? * (a stream such as
// ab.csv:alt) is refused, and there are no descriptor links.
std::variant<OutputTarget, FileFailure> ExamineOutput(const std::string& path,
                                                      const StandardOutput& standard_output = {});

// The descriptor of this process that `path` reaches through a descriptor
// link (/dev/stdin, /dev/fd/N, /proc/self/fd/N), after following other
// symbolic links; nullopt for any other name, and always on Windows.
std::optional<int> OwnDescriptorOf(const std::string& path);

// Whether two outputs are the same file, by identity (for two names that do
// not exist yet: the same name in the same folder; on Windows, whatever the
// case of its letters).
bool SameFile(const OutputTarget& a, const OutputTarget& b);

class OutputFile;

// The temporary files of the outputs being written, for a front end that
// removes them when a signal ends its process (the command line): it owns a
// registry, gives it to its outputs (OutputHooks), and its signal handler
// calls RemoveAll(). An output registers its temporary file while it exists.
// At most 16 at once; one beyond that is only not removed by a signal.
class TemporaryFiles {
 public:
  TemporaryFiles();
  ~TemporaryFiles();
  TemporaryFiles(const TemporaryFiles&) = delete;
  TemporaryFiles& operator=(const TemporaryFiles&) = delete;

  // Removes every file registered now. Async-signal-safe on POSIX systems;
  // on Windows (where a console's handler thread calls it) it keeps the
  // registry locked afterwards, since the process is ending.
  void RemoveAll();

 private:
  friend class OutputFile;
  struct Slots;  // each system's (output_file_posix.cpp, output_file_windows.cpp)
  std::unique_ptr<Slots> slots_;
};

// What a front end lends the writing of its outputs. Each member may be left
// empty.
struct OutputHooks {
  // Whether the front end was asked to stop (a signal, Ctrl+C): a wait that a
  // signal interrupts (opening a FIFO, a write into a full pipe, the lock of a
  // file being rewritten) is given up then, rather than resumed. Called on the
  // thread that writes.
  std::function<bool()> stop_requested;
  // Where temporary files are registered while they exist.
  TemporaryFiles* temporary_files = nullptr;
  // Called when a write fails because a pipe's reader went away, on Windows,
  // which has no SIGPIPE (the command line stops then as SIGPIPE stops it on
  // Linux); may end the process.
  std::function<void()> broken_pipe;
};

// What each system keeps of an output being written (defined, with its
// deleter, in output_file_posix.cpp and output_file_windows.cpp).
struct SystemOutput;
struct SystemOutputDeleter {
  void operator()(SystemOutput* output) const;
};

// An output being written: for kReplace a temporary file, otherwise bytes
// kept in memory (a trajectory, a plot or a checkpoint: a few megabytes at
// most) until Commit().
//
// A temporary file is named .quorvane-XXXXXX.tmp (X random letters and
// digits), short enough beside any name the folder can hold. It is removed
// when the OutputFile is dropped without a successful Commit(), and by the
// front end's signal handler (OutputHooks::temporary_files); only SIGKILL or
// a crash (on Windows, a process ended from outside) can leave one behind.
// Failures name what was being done and why, never the temporary name.
class OutputFile {
 public:
  // Opens the output: creates the temporary file (kReplace), opens the file
  // to write (kRewrite, kInPlace; a FIFO waits until a reader opens it) or
  // takes a copy of the descriptor. Nothing is written. On failure the
  // reason, as for ExamineOutput.
  static std::variant<OutputFile, FileFailure> Open(const OutputTarget& target,
                                                    OutputHooks hooks = {});

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  const std::string& path() const { return path_; }
  OutputKind kind() const { return kind_; }

  // Takes all of `bytes`; the reason on failure ("cannot write: ..."). Calls
  // may come from any one thread at a time.
  std::optional<FileFailure> Write(std::string_view bytes);

  // Makes the written bytes the file's:
  //   kStandardOutput: writes them to `standard_output` and flushes it (a
  //     failure says "cannot write to standard output");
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
  // removed. Stop signals are the caller's to hold off (the command line's
  // OutputSet does).
  std::optional<FileFailure> Commit(std::ostream& standard_output, bool& changed);

 private:
  OutputFile();
  // The system's part of Open(), for every kind but kStandardOutput.
  std::optional<FileFailure> OpenSystem(const OutputTarget& target);
  void Discard();
  std::optional<FileFailure> WriteTemporary(std::string_view bytes);
  std::optional<FileFailure> CommitInPlace();
  std::optional<FileFailure> CommitRewrite(bool& changed);
  std::optional<FileFailure> CommitReplace();

  std::string path_;
  OutputKind kind_ = OutputKind::kReplace;
  std::string kept_;  // the bytes, unless they go to a temporary file
  OutputHooks hooks_;
  std::unique_ptr<SystemOutput, SystemOutputDeleter> system_;
};

// Writes `bytes` as the file at `path` in one go, as an output (ExamineOutput,
// OutputFile::Open, Write, Commit), with "-" a file's name and no standard
// output of its own: how Python saves a file. The reason on failure.
std::optional<FileFailure> WriteWholeFile(const std::string& path, std::string_view bytes,
                                          const OutputHooks& hooks = {});

}  // namespace quorvane::files
