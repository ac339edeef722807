// The command line's output files on Windows: names as Windows reads them,
// devices, long names, read-only and shared files, hard links, and replacing
// with nothing left behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "files/windows_files.h"
#include "tests/cli/cli_test_support.h"

namespace quorvane::cli {
namespace {

using files::OutputKind;
using files::OutputTarget;
using files::windows::Narrow;
using files::windows::SystemPath;
using testing::CliRun;
using testing::RunInProcess;

// The report's final positions: its last 16 lines.
std::vector<std::string> FinalPositions(const std::string& report) {
  const std::vector<std::string> lines = testing::Lines(report);
  return lines.size() == 33 ? std::vector<std::string>(lines.begin() + 17, lines.end()) : lines;
}

// A fresh folder per test (with a final '\'), and what is in it.
class WindowsOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = testing::MakeTempDirectory();
    directory_.back() = '\\';
  }

  std::vector<std::string> Names() const { return NamesIn(directory_); }
  static std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((SystemPath(folder) + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
      return names;
    }
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") {
        names.push_back(Narrow(name));
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string Contents(const std::string& path) {
    const HANDLE file = CreateFileW(SystemPath(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string contents;
    char buffer[4096];
    DWORD got = 0;
    while (file != INVALID_HANDLE_VALUE && ReadFile(file, buffer, sizeof buffer, &got, nullptr) &&
           got > 0) {
      contents.append(buffer, got);
    }
    CloseHandle(file);
    return contents;
  }
  static void Write(const std::string& path, const std::string& contents) {
    const HANDLE file = CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
    CloseHandle(file);
  }
  static OutputTarget Examined(const std::string& path) {
    auto target = files::ExamineOutput(path, {.dash = true, .identity = std::nullopt});
    if (const files::FileFailure* reason = std::get_if<files::FileFailure>(&target)) {
      ADD_FAILURE() << path << ": " << reason->message;
      return {};
    }
    return std::get<OutputTarget>(target);
  }

  std::string directory_;
};

// A name that Windows reserves for a device is that device, in any case: it
// is written in place and nothing named so appears; NUL takes and drops
// everything.
TEST_F(WindowsOutput, NulDiscards) {
  for (const std::string name : {"NUL", "nul", "Nul"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Examined(name).kind, OutputKind::kInPlace);
    const CliRun run = RunInProcess({"--seed", "1", "--trajectory", name, "--format", "json"});
    EXPECT_EQ(run.status, kExitFinished);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, RunInProcess({"--seed", "1", "--format", "json"}).out);
  }
  const CliRun twice = RunInProcess({"--seed", "1", "--trajectory", "NUL", "--save", "nul"});
  EXPECT_EQ(twice.status, kExitRefused);
  EXPECT_EQ(twice.err, "quorvane-cli: --save nul is the same file as --trajectory NUL\n");
}

// '\' and '/', the drive letter's case, "." and "..", and the case of the
// letters: one file, whichever way it is spelled, new or existing.
TEST_F(WindowsOutput, SpellingsOfOneFileAreOneFile) {
  ASSERT_EQ(directory_[1], ':') << directory_;
  std::string slashes = directory_;
  std::replace(slashes.begin(), slashes.end(), '\\', '/');
  std::string small_drive = directory_;
  small_drive[0] = static_cast<char>(std::tolower(small_drive[0]));
  const std::vector<std::string> spellings = {directory_ + "t.csv", directory_ + "sub\\..\\T.CSV",
                                              slashes + "t.csv", small_drive + ".\\t.csv",
                                              R"(\\.\)" + directory_ + "t.csv"};
  for (const bool exists : {false, true}) {
    if (exists) {
      Write(directory_ + "t.csv", "old");
    }
    for (const std::string& other : std::vector(spellings.begin() + 1, spellings.end())) {
      SCOPED_TRACE(other + (exists ? " (existing)" : " (new)"));
      EXPECT_TRUE(files::SameFile(Examined(spellings[0]), Examined(other)));
      const CliRun run =
          RunInProcess({"--seed", "1", "--trajectory", spellings[0], "--save", other});
      EXPECT_EQ(run.status, kExitRefused);
      EXPECT_EQ(run.err, "quorvane-cli: --save " + other + " is the same file as --trajectory " +
                             spellings[0] + "\n");
    }
  }
  EXPECT_FALSE(files::SameFile(Examined(directory_ + "t.csv"), Examined(directory_ + "u.csv")));
}

// The state file is never written, however an output spells it: in the
// device namespace (\\.\C:\...) or as its main stream (::$DATA).
TEST_F(WindowsOutput, TheStateFileUnderAnyNameIsRefused) {
  const std::string state = directory_ + "in.txt";
  Write(state, "0 0 0 0 0 0\n1 0 0 0 0 0\n0 1 0 0 0 0\n");
  const struct {
    std::string output;
    std::string message;
  } cases[] = {
      {R"(\\.\)" + state,
       "--trajectory " + std::string(R"(\\.\)") + state + " is the same file as --state " + state},
      {state + "::$DATA",
       state + "::$DATA: Windows allows no control character nor < > : \" | ? * in a name"},
      {state + ":alt",
       state + ":alt: Windows allows no control character nor < > : \" | ? * in a name"},
  };
  for (const auto& refused : cases) {
    SCOPED_TRACE(refused.output);
    const CliRun run = RunInProcess({"--state", state, "--trajectory", refused.output});
    EXPECT_EQ(run.status, kExitRefused);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "quorvane-cli: " + refused.message + "\n");
  }
  EXPECT_EQ(Contents(state), "0 0 0 0 0 0\n1 0 0 0 0 0\n0 1 0 0 0 0\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"in.txt"});
}

// Files are written beside their target and moved over it: nothing else is
// left in the folder, and a second run replaces the first one's file.
TEST_F(WindowsOutput, ReplacesWithNothingLeftBehind) {
  const std::string state = directory_ + "at1.txt";
  for (const char* seed : {"1", "2"}) {
    const CliRun run =
        RunInProcess({"--seed", seed, "--save", state, "--trajectory", directory_ + "t.csv"});
    EXPECT_EQ(run.status, kExitFinished);
    EXPECT_EQ(Names(), (std::vector<std::string>{"at1.txt", "t.csv"}));
  }
  // The checkpoint goes on as the run taken at once.
  EXPECT_EQ(FinalPositions(RunInProcess({"--state", state, "--end-time", "2"}).out),
            FinalPositions(RunInProcess({"--seed", "2", "--end-time", "2"}).out));
}

// Names beyond 260 characters, in folders as deep, are written and read.
TEST_F(WindowsOutput, LongNames) {
  std::string folder = directory_;
  for (int i = 0; i < 5; ++i) {
    folder += std::string(60, static_cast<char>('a' + i)) + "\\";
    ASSERT_TRUE(CreateDirectoryW(SystemPath(folder).c_str(), nullptr)) << folder;
  }
  ASSERT_GT(folder.size(), 300u);
  const std::string state = folder + "state.txt";
  const CliRun saved =
      RunInProcess({"--seed", "5", "--save", state, "--trajectory", folder + "t.csv"});
  EXPECT_EQ(saved.status, kExitFinished);
  EXPECT_EQ(saved.err, "");
  EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{"state.txt", "t.csv"}));
  const CliRun continued = RunInProcess({"--state", state, "--end-time", "2"});
  EXPECT_EQ(continued.status, kExitFinished);
  EXPECT_EQ(FinalPositions(continued.out),
            FinalPositions(RunInProcess({"--seed", "5", "--end-time", "2"}).out));
}

// Names with characters outside any code page are written as they are.
TEST_F(WindowsOutput, NamesOutsideTheCodePage) {
  const std::string name = "Ωμέγα-状態-\xF0\x9F\x98\x80.txt";  // U+1F600 too
  const CliRun run = RunInProcess({"--seed", "3", "--save", directory_ + name});
  EXPECT_EQ(run.status, kExitFinished);
  EXPECT_EQ(Names(), std::vector<std::string>{name});
  EXPECT_EQ(FinalPositions(RunInProcess({"--state", directory_ + name, "--end-time", "2"}).out),
            FinalPositions(RunInProcess({"--seed", "3", "--end-time", "2"}).out));
}

struct KeptFile {
  const char* name;
  // Makes the file at the path one that the run must leave as it is; gives
  // back what undoes it.
  HANDLE (*hold)(const std::string& path);
  std::string reason;
};

class KeptOutput : public WindowsOutput, public ::testing::WithParamInterface<KeptFile> {};

// A file that cannot be written is refused before the run, with the reason
// Linux gives where it has one, and left as it was.
INSTANTIATE_TEST_SUITE_P(
    Files, KeptOutput,
    ::testing::Values(
        KeptFile{"ReadOnly",
                 [](const std::string& path) -> HANDLE {
                   SetFileAttributesW(SystemPath(path).c_str(), FILE_ATTRIBUTE_READONLY);
                   return nullptr;
                 },
                 "cannot write: Permission denied"},
        // Open without sharing its writing, as an editor may hold it.
        KeptFile{"InUse",
                 [](const std::string& path) {
                   return CreateFileW(SystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
                 },
                 "cannot write: " + files::windows::ErrorText(ERROR_SHARING_VIOLATION)}),
    [](const auto& info) { return info.param.name; });

TEST_P(KeptOutput, IsRefusedAndKept) {
  const std::string path = directory_ + "kept.csv";
  Write(path, "old\n");
  const HANDLE held = GetParam().hold(path);
  const CliRun run = RunInProcess({"--seed", "1", "--trajectory", path});
  if (held != nullptr) {
    CloseHandle(held);
  }
  SetFileAttributesW(SystemPath(path).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "quorvane-cli: " + path + ": " + GetParam().reason + "\n");
  EXPECT_EQ(Contents(path), "old\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"kept.csv"});
}

// A file with other names is rewritten where it is: every name sees the new
// contents.
TEST_F(WindowsOutput, HardLinkedFileIsRewritten) {
  const std::string path = directory_ + "t.csv";
  Write(path, std::string(100000, 'x'));
  ASSERT_TRUE(CreateHardLinkW(SystemPath(directory_ + "other.csv").c_str(),
                              SystemPath(path).c_str(), nullptr));
  EXPECT_EQ(Examined(path).kind, OutputKind::kRewrite);
  const CliRun run = RunInProcess({"--seed", "1", "--trajectory", path});
  EXPECT_EQ(run.status, kExitFinished);
  EXPECT_TRUE(Contents(path).starts_with("step,t,x1,"));
  EXPECT_EQ(Contents(directory_ + "other.csv"), Contents(path));
  EXPECT_EQ(Names(), (std::vector<std::string>{"other.csv", "t.csv"}));
}

// What Windows refuses as a name, and what a folder cannot be.
TEST_F(WindowsOutput, RefusedNamesSayWhy) {
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {directory_ + "missing\\t.csv", "cannot look up its folder: No such file or directory"},
      {directory_ + "new.csv\\", "not a folder (a file's name cannot end in '\\')"},
      {directory_, "is a folder, not a file"},
      {directory_ + "a<b.csv", "Windows allows no control character nor < > : \" | ? * in a name"},
  };
  for (const auto& refused : cases) {
    SCOPED_TRACE(refused.path);
    const CliRun run = RunInProcess({"--seed", "1", "--save", refused.path});
    EXPECT_EQ(run.status, kExitRefused);
    EXPECT_EQ(run.err, "quorvane-cli: " + refused.path + ": " + refused.reason + "\n");
  }
  EXPECT_TRUE(Names().empty());
}

}  // namespace
}  // namespace quorvane::cli
