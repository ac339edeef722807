#include "cli/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quorvane::cli {
namespace {

namespace fs = std::filesystem;

// A fresh directory per test, removed with everything in it.
class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::path(::testing::TempDir()) /
                 ("output-file-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static struct stat Status(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status;
  }
  static OutputTarget Examined(const fs::path& path) {
    auto target = ExamineOutput(path.string(), std::nullopt);
    if (const std::string* reason = std::get_if<std::string>(&target)) {
      ADD_FAILURE() << path << ": " << *reason;
      return {};
    }
    return std::get<OutputTarget>(target);
  }
  // Opens, writes and commits `bytes` to `path`.
  void WriteWhole(const fs::path& path, std::string_view bytes) {
    std::ostringstream unused;
    auto opened = OutputFile::Open(Examined(path), unused);
    ASSERT_TRUE(std::holds_alternative<OutputFile>(opened)) << std::get<std::string>(opened);
    OutputFile& file = std::get<OutputFile>(opened);
    ASSERT_FALSE(file.Write(bytes).has_value());
    ASSERT_EQ(file.Commit(), std::nullopt);
  }

  fs::path directory_;
};

TEST_F(OutputFileTest, AppearsOnlyWhenCommitted) {
  const fs::path target = directory_ / "out.csv";
  std::ostringstream unused;
  auto opened = OutputFile::Open(Examined(target), unused);
  ASSERT_TRUE(std::holds_alternative<OutputFile>(opened));
  OutputFile& file = std::get<OutputFile>(opened);
  EXPECT_FALSE(file.Write("a,b\n1,2\n").has_value());
  EXPECT_FALSE(fs::exists(target));
  // The temporary file, under a short name that a person recognises.
  ASSERT_EQ(Names().size(), 1u);
  EXPECT_TRUE(Names()[0].starts_with(".quorvane-")) << Names()[0];
  EXPECT_TRUE(Names()[0].ends_with(".tmp")) << Names()[0];
  EXPECT_EQ(Names()[0].size(), 20u);
  EXPECT_FALSE(file.Commit().has_value());
  EXPECT_EQ(Names(), std::vector<std::string>{"out.csv"});
  EXPECT_EQ(Contents(target), "a,b\n1,2\n");
  // Readable as any new file, not only by its owner.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(Status(target).st_mode & 0777, 0666 & ~mask);
}

TEST_F(OutputFileTest, DroppedFileLeavesTheOldOneAndNoTemporary) {
  const fs::path target = directory_ / "plot.svg";
  std::ofstream(target) << "old";
  {
    std::ostringstream unused;
    auto opened = OutputFile::Open(Examined(target), unused);
    ASSERT_TRUE(std::holds_alternative<OutputFile>(opened));
    EXPECT_FALSE(std::get<OutputFile>(opened).Write("half of a new").has_value());
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"plot.svg"});
  EXPECT_EQ(Contents(target), "old");
}

// The replacement keeps what the user set on the file: its mode, with the
// special bits, and (where the process may set it) its owner.
TEST_F(OutputFileTest, ReplacementKeepsModeAndOwner) {
  const fs::path target = directory_ / "private.csv";
  std::ofstream(target) << "old";
  ASSERT_EQ(::chmod(target.c_str(), 02640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(target.c_str(), 4321, 8765), 0);
  }
  WriteWhole(target, "new");
  const struct stat status = Status(target);
  EXPECT_EQ(Contents(target), "new");
  EXPECT_EQ(status.st_mode & 07777, 02640u);
  if (root) {
    EXPECT_EQ(status.st_uid, 4321u);
    EXPECT_EQ(status.st_gid, 8765u);
  }
}

// The temporary name is short whatever the target's: the longest name the
// folder can hold is written all the same.
TEST_F(OutputFileTest, LongestNameIsWritten) {
  const long longest = ::pathconf(directory_.c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 20);
  const fs::path target = directory_ / std::string(static_cast<std::size_t>(longest), 'n');
  WriteWhole(target, "rows");
  EXPECT_EQ(Contents(target), "rows");
  EXPECT_EQ(Names().size(), 1u);
}

// A file with other names is rewritten where it is: all its names see the
// new contents, and it stays one file.
TEST_F(OutputFileTest, HardLinkedFileIsRewrittenForAllItsNames) {
  const fs::path target = directory_ / "t.csv";
  std::ofstream(target) << "old and longer than the new contents";
  fs::create_hard_link(target, directory_ / "other-name.csv");
  EXPECT_EQ(Examined(target).kind, OutputKind::kRewrite);
  WriteWhole(target, "new");
  EXPECT_EQ(Contents(directory_ / "other-name.csv"), "new");
  EXPECT_EQ(Status(target).st_nlink, 2u);
  EXPECT_EQ(Status(target).st_ino, Status(directory_ / "other-name.csv").st_ino);
  EXPECT_EQ(Names(), (std::vector<std::string>{"other-name.csv", "t.csv"}));
}

struct Examined {
  const char* name;
  std::string path;  // under the test's directory
  OutputKind kind;
  std::string written;  // the name that gets written, under the test's directory
};

class ExaminedTarget : public OutputFileTest, public ::testing::WithParamInterface<Examined> {};

// Links are followed to the name that is replaced; what is not a regular file
// is written in place.
INSTANTIATE_TEST_SUITE_P(
    Targets, ExaminedTarget,
    ::testing::Values(Examined{"NewName", "new.csv", OutputKind::kReplace, "new.csv"},
                      Examined{"RegularFile", "file", OutputKind::kReplace, "file"},
                      Examined{"LinkToAFile", "link", OutputKind::kReplace, "sub/file"},
                      Examined{"LinkToALink", "link-to-link", OutputKind::kReplace, "sub/file"},
                      Examined{"DanglingLink", "dangling", OutputKind::kReplace, "sub/missing"},
                      Examined{"Fifo", "fifo", OutputKind::kInPlace, "fifo"},
                      Examined{"Dash", "-", OutputKind::kStandardOutput, ""}),
    [](const auto& info) { return info.param.name; });

TEST_P(ExaminedTarget, FollowsLinksAndTellsTheKind) {
  fs::create_directories(directory_ / "sub");
  std::ofstream(directory_ / "file") << "x";
  std::ofstream(directory_ / "sub/file") << "x";
  fs::create_symlink("sub/file", directory_ / "link");
  fs::create_symlink(directory_ / "link", directory_ / "link-to-link");
  fs::create_symlink("sub/missing", directory_ / "dangling");
  ASSERT_EQ(::mkfifo((directory_ / "fifo").c_str(), 0600), 0);
  const fs::path path = GetParam().path == "-" ? fs::path("-") : directory_ / GetParam().path;
  const OutputTarget target = Examined(path);
  EXPECT_EQ(target.kind, GetParam().kind);
  if (!GetParam().written.empty()) {
    EXPECT_EQ(fs::path(target.folder + target.name).lexically_normal(),
              (directory_ / GetParam().written).lexically_normal());
  }
}

// Two spellings of one file, existing or not, are the same file.
TEST_F(OutputFileTest, SameFileComparesFilesNotNames) {
  std::ofstream(directory_ / "a") << "x";
  fs::create_hard_link(directory_ / "a", directory_ / "b");
  fs::create_directories(directory_ / "sub");
  const auto same = [&](const std::string& x, const std::string& y) {
    return SameFile(Examined(directory_ / x), Examined(directory_ / y));
  };
  EXPECT_TRUE(same("a", "b"));
  EXPECT_TRUE(same("new", "sub/../new"));
  EXPECT_FALSE(same("new", "other"));
  EXPECT_FALSE(same("a", "new"));
}

struct Unwritable {
  const char* name;
  std::string path;  // under the test's directory
  std::string reason;
};

class UnwritableTarget : public OutputFileTest, public ::testing::WithParamInterface<Unwritable> {};

// Targets that cannot be written are refused before anything is written,
// with what was being done and why it failed.
INSTANTIATE_TEST_SUITE_P(
    Targets, UnwritableTarget,
    ::testing::Values(Unwritable{"MissingFolder", "no/such/folder/t.csv",
                                 "cannot look up its folder: No such file or directory"},
                      Unwritable{"Folder", ".", "cannot write: Is a directory"},
                      Unwritable{"FolderWithSlash", "sub/", "cannot write: Is a directory"},
                      Unwritable{"MissingFolderWithSlash", "none/", "cannot write: Is a directory"},
                      Unwritable{"UnderAFile", "file/t.csv", "cannot look up: Not a directory"},
                      Unwritable{"LinkLoop", "loop",
                                 "cannot follow the links: Too many levels of symbolic links"}),
    [](const auto& info) { return info.param.name; });

TEST_P(UnwritableTarget, GivesTheReason) {
  fs::create_directories(directory_ / "sub");
  std::ofstream(directory_ / "file") << "x";
  fs::create_symlink("loop", directory_ / "loop");
  const auto before = Names();
  auto examined = ExamineOutput((directory_ / GetParam().path).string(), std::nullopt);
  ASSERT_TRUE(std::holds_alternative<std::string>(examined));
  EXPECT_EQ(std::get<std::string>(examined), GetParam().reason);
  EXPECT_EQ(Names(), before);
}

}  // namespace
}  // namespace quorvane::cli
