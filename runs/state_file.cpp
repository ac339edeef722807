#include "runs/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "runs/utf.h"
#include "simulation/real_text.h"

namespace quorvane::runs {
namespace {

constexpr std::string_view kValueNames[6] = {"x", "y", "z", "vx", "vy", "vz"};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (LowerAscii(text[i]) != lower[i]) {
      return false;
    }
  }
  return true;
}

// The nearest extended value of a number text; one that overflows the format
// reads as infinity, which is out of range.
Extended ReadNumberText(std::string_view token) {
  return ParseRealText(token).value_or(ExtendedInfinity());
}

// The value of one token, or what is wrong with it.
std::variant<Extended, std::string> ReadValue(std::string_view token) {
  std::string_view unsigned_part = token;
  if (!unsigned_part.empty() && (unsigned_part[0] == '+' || unsigned_part[0] == '-')) {
    unsigned_part.remove_prefix(1);
  }
  if (EqualsIgnoringCase(unsigned_part, "inf") || EqualsIgnoringCase(unsigned_part, "infinity")) {
    return QuoteForMessage(token) + " is infinite";
  }
  if (EqualsIgnoringCase(unsigned_part, "nan") ||
      (EqualsIgnoringCase(unsigned_part.substr(0, 4), "nan(") && unsigned_part.ends_with(')'))) {
    return QuoteForMessage(token) + " is not a number (NaN)";
  }
  if (!IsRealText(token)) {
    return QuoteForMessage(token) + " is not a number";
  }
  const Extended value = ReadNumberText(token);
  if (!(Abs(value) <= kMaxStateMagnitude)) {
    return QuoteForMessage(token) + " is out of range (magnitude above 1e12)";
  }
  return value;
}

std::string ByteText(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// The blank-separated words of a line.
std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (true) {
    pos = line.find_first_not_of(" \t", pos);
    if (pos == std::string_view::npos) {
      return words;
    }
    const std::size_t end = std::min(line.find_first_of(" \t", pos), line.size());
    words.push_back(line.substr(pos, end - pos));
    pos = end;
  }
}

int LineOfOffset(std::string_view text, std::size_t offset) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + offset, '\n'));
}

}  // namespace

StateFileResult ParseStateFile(std::string_view bytes) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (bytes.starts_with(kByteOrderMark)) {
    bytes.remove_prefix(kByteOrderMark.size());
  }
  if (const std::size_t bad = FindInvalidUtf8(bytes); bad != std::string_view::npos) {
    return StateFileError{
        LineOfOffset(bytes, bad),
        "not UTF-8 text (byte " + ByteText(static_cast<unsigned char>(bytes[bad])) + ")"};
  }

  BodySystem system;
  int bodies = 0;
  int line_number = 0;
  for (std::size_t start = 0; start < bytes.size();) {
    ++line_number;
    const std::size_t newline = bytes.find('\n', start);
    std::string_view line = bytes.substr(start, newline - start);
    start = newline == std::string_view::npos ? bytes.size() : newline + 1;
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    for (const char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte == 0) {
        return StateFileError{line_number, "NUL byte: not a text file"};
      }
      if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
        return StateFileError{line_number, "control character " + ByteText(byte)};
      }
    }
    line = line.substr(0, line.find('#'));
    const std::vector<std::string_view> words = SplitWords(line);
    if (words.empty()) {
      continue;
    }
    if (bodies == 3) {
      return StateFileError{line_number, "a fourth body line; the file holds bodies 1 to 3"};
    }
    if (words.size() != 6) {
      const std::string count =
          std::to_string(words.size()) + (words.size() == 1 ? " value" : " values");
      return StateFileError{line_number, count + "; a body line holds six: x y z vx vy vz"};
    }
    BodyState& body = system.bodies[static_cast<std::size_t>(bodies)];
    Extended* const fields[6] = {&body.x, &body.y, &body.z, &body.vx, &body.vy, &body.vz};
    for (std::size_t i = 0; i < 6; ++i) {
      std::variant<Extended, std::string> value = ReadValue(words[i]);
      if (const std::string* problem = std::get_if<std::string>(&value)) {
        return StateFileError{line_number, "body " + std::to_string(bodies + 1) + ", " +
                                               std::string(kValueNames[i]) + ": " + *problem};
      }
      *fields[i] = std::get<Extended>(value);
    }
    ++bodies;
  }
  if (bodies < 3) {
    return StateFileError{
        0, std::to_string(bodies) + " body lines; the file must hold three, for bodies 1 to 3"};
  }
  return system;
}

StateFileResult ReadStateFile(const std::string& path, FileIdentity* identity) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) {
    return StateFileError{0, std::string("cannot open: ") + std::strerror(errno)};
  }
  struct stat status {};
  if (identity != nullptr && ::fstat(descriptor, &status) == 0) {
    *identity = IdentityOf(status);
  }
  // One byte more than the limit tells a longer file from one at the limit.
  std::string bytes(kMaxStateFileBytes + 1, '\0');
  std::size_t read = 0;
  while (read < bytes.size()) {
    const ssize_t got = ::read(descriptor, bytes.data() + read, bytes.size() - read);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      const int error = errno;
      ::close(descriptor);
      return StateFileError{0, std::string("cannot read: ") + std::strerror(error)};
    }
    if (got == 0) {
      break;
    }
    read += static_cast<std::size_t>(got);
  }
  ::close(descriptor);
  if (read > kMaxStateFileBytes) {
    return StateFileError{0, "larger than " + std::to_string(kMaxStateFileBytes) + " bytes"};
  }
  bytes.resize(read);
  return ParseStateFile(bytes);
}

}  // namespace quorvane::runs
