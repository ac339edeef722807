// Output files on Windows, as files/ writes them: how names are read and
// refused, and a replacement that fails.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "files/windows_files.h"
#include "tests/runs/runs_test_support.h"

namespace quorvane::files {
namespace {

using runs::testing::DirectoryEntries;
using runs::testing::ReadWholeFile;
using windows::SystemPath;

class WindowsOutputFile : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = runs::testing::MakeTempDirectory();
    directory_.back() = '\\';
  }
  static void Write(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
  }
  static OutputTarget Examined(const std::string& path) {
    auto target = ExamineOutput(path);
    if (const FileFailure* reason = std::get_if<FileFailure>(&target)) {
      ADD_FAILURE() << path << ": " << reason->message;
      return {};
    }
    return std::get<OutputTarget>(target);
  }

  std::string directory_;
};

// A file spelled in the device namespace is that file, new or existing: its
// kind is the file's, and it is the same file as its plain spelling.
TEST_F(WindowsOutputFile, DeviceNamespaceSpellingIsTheFile) {
  const std::string plain = directory_ + "in.txt";
  const std::string device = R"(\\.\)" + plain;
  for (const bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "existing" : "new");
    if (exists) {
      Write(plain, "x");
    }
    const OutputTarget target = Examined(device);
    EXPECT_EQ(target.kind, OutputKind::kReplace);
    EXPECT_EQ(target.exists, exists);
    EXPECT_TRUE(SameFile(target, Examined(plain)));
  }
  // The volume itself, and NUL, stay devices.
  EXPECT_EQ(Examined(R"(\\.\NUL)").kind, OutputKind::kInPlace);
}

// Windows allows no stream of a file (ab.csv:alt, ab.csv::$DATA) and none of
// < > " | ? * nor control characters in a name; the drive's colon is no
// stream.
TEST_F(WindowsOutputFile, StreamsAndForbiddenCharactersAreRefused) {
  Write(directory_ + "ab.csv", "old");
  for (const std::string name :
       {"ab.csv:alt", "ab.csv::$DATA", "new.csv:alt", "a|b.csv", "a?b.csv", "sub:x\\t.csv"}) {
    SCOPED_TRACE(name);
    auto examined = ExamineOutput(directory_ + name);
    ASSERT_TRUE(std::holds_alternative<FileFailure>(examined));
    EXPECT_EQ(std::get<FileFailure>(examined).message,
              "Windows allows no control character nor < > : \" | ? * in a name");
  }
  EXPECT_EQ(ReadWholeFile(directory_ + "ab.csv"), "old");
  EXPECT_EQ(DirectoryEntries(directory_), std::vector<std::string>{"ab.csv"});
}

// When the move over the target fails (here another program keeps it from
// being removed), the target is as it was, the temporary file is gone, and
// the reason names no temporary file.
TEST_F(WindowsOutputFile, FailedReplacementKeepsTheOldFile) {
  const std::string path = directory_ + "t.csv";
  Write(path, "old\n");
  const OutputTarget target = Examined(path);
  ASSERT_EQ(target.kind, OutputKind::kReplace);
  auto opened = OutputFile::Open(target);
  ASSERT_TRUE(std::holds_alternative<OutputFile>(opened));
  OutputFile& file = std::get<OutputFile>(opened);
  EXPECT_EQ(file.Write("new\n"), std::nullopt);
  EXPECT_EQ(DirectoryEntries(directory_).size(), 2u);
  const HANDLE held =
      CreateFileW(SystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::ostringstream out;
  bool changed = true;
  const std::optional<FileFailure> failure = file.Commit(out, changed);
  CloseHandle(held);
  ASSERT_TRUE(failure.has_value());
  EXPECT_TRUE(failure->message.starts_with("cannot rename the new file over it: "))
      << failure->message;
  EXPECT_FALSE(changed);
  EXPECT_EQ(ReadWholeFile(path), "old\n");
  EXPECT_EQ(DirectoryEntries(directory_), std::vector<std::string>{"t.csv"});
}

}  // namespace
}  // namespace quorvane::files
