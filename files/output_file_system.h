#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Between output_file.cpp and its system parts (output_file_posix.cpp,
// output_file_windows.cpp); the tests of a system's part include it too.

namespace quorvane::files {

// Whether two names in one folder are one name: the same bytes; on Windows,
// the same whatever the case of their letters. The system's part.
bool SameNameInFolder(std::string_view a, std::string_view b);

// What decides whether the process may rename a new file over an existing
// one in its folder, as a POSIX kernel decides it.
struct RenameFacts {
  bool folder_writable = true;  // the process may add and remove names there
  bool folder_sticky = false;   // S_ISVTX: only owners may remove names
  bool folder_append_only = false;
  bool folder_immutable = false;
  std::uint32_t folder_owner = 0;
  std::uint32_t file_owner = 0;
  bool file_append_only = false;
  bool file_immutable = false;
  std::uint32_t user = 0;         // the process's effective user
  bool overrides_sticky = false;  // CAP_FOWNER
};

// Why renaming over the file is not allowed ("the folder is sticky and
// neither it nor the file belongs to the process"), or nullopt when it is.
std::optional<std::string> WhyRenameIsRefused(const RenameFacts& facts);

// The name of a new temporary file, .quorvane-XXXXXX.tmp, X drawn from
// letters and digits.
std::string TemporaryName();

}  // namespace quorvane::files
