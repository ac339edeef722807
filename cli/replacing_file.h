#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quorvane::cli {

// A file that appears under its name only once it is complete.
//
// Create() makes a new temporary file next to the target (in the same
// directory, so that the final rename stays on one file system); the bytes go
// there, and Commit() closes it and renames it over the target in one step. A
// file that is dropped without a successful Commit() is removed, so a failed
// or interrupted write leaves the target as it was and no temporary file
// behind. The finished file gets the permissions a newly created file would
// have (0666 less the process's umask).
class ReplacingFile {
 public:
  // The reason the target cannot be written, as the C library words it
  // ("No such file or directory", "Is a directory", ...).
  static std::variant<ReplacingFile, std::string> Create(const std::string& path);

  ReplacingFile(ReplacingFile&& other) noexcept;
  ReplacingFile& operator=(ReplacingFile&& other) noexcept;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile();

  // The open temporary file, for writing.
  int descriptor() const { return descriptor_; }
  const std::string& path() const { return path_; }

  // Writes all of `bytes`, retrying after interruptions; the reason on failure.
  std::optional<std::string> Write(std::string_view bytes) const;

  // Closes the temporary file and puts it in place of the target; on failure
  // removes it and returns the reason.
  std::optional<std::string> Commit();

 private:
  ReplacingFile(std::string path, std::string temporary_path, int descriptor);
  void Discard();

  std::string path_;
  std::string temporary_path_;
  int descriptor_ = -1;
};

}  // namespace quorvane::cli
