/*
 * Writes bytes to a Windows handle in one of two ways, chosen by IsConsole's GetConsoleMode test.
 * A console gets UTF-16 text through WriteConsoleW, and a UTF-8 character cut short at the end is
 * held back so the caller can send it with its next write. Anything else gets the raw bytes
 * through WriteFile, in pieces. CompleteCharacters finds where the cut character starts.
 */
#include "cli/console_windows.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "runs/windows_files.h"

namespace quorvane::cli {
namespace {

// The length of `bytes` without a UTF-8 sequence that their end cuts short.
std::size_t CompleteCharacters(std::string_view bytes) {
  std::size_t start = bytes.size();
  std::size_t continuations = 0;
  // Steps back over at most three trailing continuation bytes (10xxxxxx). For "a" E2 82 it stops
  // with start 2 after one continuation.
  while (start > 0 && continuations < 3 &&
         (static_cast<unsigned char>(bytes[start - 1]) & 0xC0U) == 0x80U) {
    --start;
    ++continuations;
  }
  // Only continuation bytes, or no bytes: no lead byte is in reach, so nothing is held back.
  if (start == 0) {
    return bytes.size();
  }
  const auto lead = static_cast<unsigned char>(bytes[start - 1]);
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                                                            : 1;
  // In the example the lead E2 needs 3 bytes but only 2 are present, so 1 is returned and E2 82
  // wait for the next write.
  return continuations + 1 < length ? start - 1 : bytes.size();
}

}  // namespace

bool IsConsole(void* handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

unsigned long WriteToHandle(void* handle, std::string_view bytes, std::size_t& taken) {
  taken = 0;
  if (IsConsole(handle)) {
    const std::size_t complete = CompleteCharacters(bytes);
    const std::wstring text = runs::windows::Widen(bytes.substr(0, complete));
    // A console takes a limited amount at once.
    constexpr std::size_t kChunk = 8192;
    for (std::size_t at = 0; at < text.size();) {
      // Counts UTF-16 units; advancing by `written` resumes after a partial write.
      const auto count = static_cast<DWORD>(std::min(kChunk, text.size() - at));
      DWORD written = 0;
      if (!WriteConsoleW(handle, text.data() + at, count, &written, nullptr) || written == 0) {
        return GetLastError();
      }
      at += written;
    }
    // Set only once the whole text is out, so a console error leaves it 0.
    taken = complete;
    return 0;
  }
  while (taken < bytes.size()) {
    // Pieces of at most 2^30 bytes keep the count within a DWORD.
    const auto count =
        static_cast<DWORD>(std::min<std::size_t>(bytes.size() - taken, std::size_t{1} << 30U));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data() + taken, count, &written, nullptr)) {
      return GetLastError();
    }
    taken += written;
  }
  return 0;
}

}  // namespace quorvane::cli
