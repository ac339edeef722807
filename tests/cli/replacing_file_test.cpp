/*
 * Tests ReplacingFile, which stages output in a temporary file beside the target and puts it in
 * place only on Commit. Create gives either a ReplacingFile or a string reason; Write and Commit
 * give an empty optional on success. Each test runs in its own folder and checks the folder's
 * listing, so a temporary file left behind or a target that appears too early makes the test fail.
 */
#include "cli/replacing_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quorvane::cli {
namespace {

namespace fs = std::filesystem;

// A fresh directory per test, removed with everything in it.
class ReplacingFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep concurrent processes and different tests out of each
    // other's folders; removing first clears anything left under the same name.
    directory_ = fs::path(::testing::TempDir()) /
                 ("replacing-file-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  // Entries come in the iterator's order, unsorted, so callers compare a count, a one-entry
  // listing, or a listing taken the same way before.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  // Read in binary so the bytes are compared exactly, with no newline translation.
  static std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path directory_;
};

TEST_F(ReplacingFileTest, AppearsOnlyWhenCommitted) {
  const fs::path target = directory_ / "out.csv";
  auto created = ReplacingFile::Create(target.string());
  ASSERT_TRUE(std::holds_alternative<ReplacingFile>(created));
  ReplacingFile& file = std::get<ReplacingFile>(created);
  EXPECT_FALSE(file.Write("a,b\n1,2\n").has_value());
  EXPECT_FALSE(fs::exists(target));
  // Before Commit the data sits in a file under another name, and the target does not exist yet.
  ASSERT_EQ(Names().size(), 1u);  // the temporary file, under another name
  EXPECT_FALSE(file.Commit().has_value());
  EXPECT_EQ(Names(), std::vector<std::string>{"out.csv"});
  EXPECT_EQ(Contents(target), "a,b\n1,2\n");
  // Readable as any new file, not only by its owner.
  struct stat status {};
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  // The umask can only be read by setting it, so it is restored at once; with umask 022 the
  // expected mode is 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

TEST_F(ReplacingFileTest, DroppedFileLeavesTheOldOneAndNoTemporary) {
  const fs::path target = directory_ / "plot.svg";
  std::ofstream(target) << "old";
  {
    auto created = ReplacingFile::Create(target.string());
    ASSERT_TRUE(std::holds_alternative<ReplacingFile>(created));
    EXPECT_FALSE(std::get<ReplacingFile>(created).Write("half of a new").has_value());
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"plot.svg"});
  EXPECT_EQ(Contents(target), "old");
}

TEST_F(ReplacingFileTest, CommitReplacesTheOldFile) {
  const fs::path target = directory_ / "t.csv";
  std::ofstream(target) << "old";
  auto created = ReplacingFile::Create(target.string());
  ASSERT_TRUE(std::holds_alternative<ReplacingFile>(created));
  // Moving the ReplacingFile out of the variant checks that the moved object still writes and
  // commits.
  ReplacingFile file = std::move(std::get<ReplacingFile>(created));
  EXPECT_FALSE(file.Write("new").has_value());
  EXPECT_FALSE(file.Commit().has_value());
  EXPECT_EQ(Contents(target), "new");
  EXPECT_EQ(Names().size(), 1u);
}

struct Unwritable {
  const char* name;
  std::string path;  // under the test's directory
  std::string reason;
};

class UnwritableTarget : public ReplacingFileTest,
                         public ::testing::WithParamInterface<Unwritable> {};

// Targets that cannot be written are refused before anything is written.
INSTANTIATE_TEST_SUITE_P(Targets, UnwritableTarget,
                         ::testing::Values(Unwritable{"MissingFolder", "no/such/folder/t.csv",
                                                      "No such file or directory"},
                                           Unwritable{"Folder", ".", "Is a directory"},
                                           Unwritable{"FolderWithSlash", "sub/", "Is a directory"},
                                           Unwritable{"UnderAFile", "file/t.csv",
                                                      "Not a directory"}),
                         [](const auto& info) { return info.param.name; });

TEST_P(UnwritableTarget, GivesTheReason) {
  // These make "sub/" name a folder and "file/t.csv" lie under a regular file; `before` is taken
  // only after they exist.
  fs::create_directories(directory_ / "sub");
  std::ofstream(directory_ / "file") << "x";
  const auto before = Names();
  auto created = ReplacingFile::Create((directory_ / GetParam().path).string());
  ASSERT_TRUE(std::holds_alternative<std::string>(created));
  // The reason is the system's error text alone, with no path.
  EXPECT_EQ(std::get<std::string>(created), GetParam().reason);
  EXPECT_EQ(Names(), before);
}

}  // namespace
}  // namespace quorvane::cli
