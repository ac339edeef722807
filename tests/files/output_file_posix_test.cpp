#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "files/output_file_system.h"
#include "files/posix_files.h"

namespace quorvane::files {
namespace {

namespace fs = std::filesystem;

// A fresh directory per test, removed with everything in it.
class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parameterised test's name ("Test/Case") holds a slash: one folder, not two.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    directory_ =
        fs::path(::testing::TempDir()) / ("output-file-" + std::to_string(::getpid()) + "-" + name);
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
    auto target = ExamineOutput(path.string(), {.dash = true, .identity = std::nullopt});
    if (const FileFailure* reason = std::get_if<FileFailure>(&target)) {
      ADD_FAILURE() << path << ": " << reason->message;
      return {};
    }
    return std::get<OutputTarget>(target);
  }
  // Opens, writes and commits `bytes` to `path`.
  void WriteWhole(const fs::path& path, std::string_view bytes) {
    auto opened = OutputFile::Open(Examined(path));
    ASSERT_TRUE(std::holds_alternative<OutputFile>(opened))
        << std::get<FileFailure>(opened).message;
    OutputFile& file = std::get<OutputFile>(opened);
    ASSERT_FALSE(file.Write(bytes).has_value());
    ASSERT_EQ(Commit(file), std::nullopt);
  }
  static std::optional<std::string> Commit(OutputFile& file) {
    std::ostringstream unused;
    bool changed = false;
    std::optional<FileFailure> failure = file.Commit(unused, changed);
    return failure ? std::optional(failure->message) : std::nullopt;
  }

  fs::path directory_;
};

TEST_F(OutputFileTest, AppearsOnlyWhenCommitted) {
  const fs::path target = directory_ / "out.csv";
  auto opened = OutputFile::Open(Examined(target));
  ASSERT_TRUE(std::holds_alternative<OutputFile>(opened));
  OutputFile& file = std::get<OutputFile>(opened);
  EXPECT_FALSE(file.Write("a,b\n1,2\n").has_value());
  EXPECT_FALSE(fs::exists(target));
  // The temporary file, under a short name that a person recognises.
  ASSERT_EQ(Names().size(), 1u);
  EXPECT_TRUE(Names()[0].starts_with(".quorvane-")) << Names()[0];
  EXPECT_TRUE(Names()[0].ends_with(".tmp")) << Names()[0];
  EXPECT_EQ(Names()[0].size(), 20u);
  EXPECT_FALSE(Commit(file).has_value());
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
    auto opened = OutputFile::Open(Examined(target));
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

// Extended attributes stay with the file, ACLs above all: without its ACL
// the replacement's group bits (the ACL's mask) would let in the whole group.
TEST_F(OutputFileTest, ReplacementKeepsExtendedAttributesAndTheAcl) {
  const fs::path target = directory_ / "shared.csv";
  std::ofstream(target) << "old";
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  // user::rw- user:4321:r-- group::--- mask::r-- other::---, as the kernel
  // keeps it (system.posix_acl_access, version 2, entries by tag and id).
  const auto entry = [](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &tag, 2);
    std::memcpy(bytes.data() + 2, &permissions, 2);
    std::memcpy(bytes.data() + 4, &id, 4);
    return bytes;
  };
  const std::uint32_t version = 2;
  std::string acl(reinterpret_cast<const char*>(&version), 4);
  acl += entry(0x01, 6, ~0U) + entry(0x02, 4, 4321) + entry(0x04, 0, ~0U) + entry(0x10, 4, ~0U) +
         entry(0x20, 0, ~0U);
  if (::setxattr(target.c_str(), "user.origin", "lab 3", 5, 0) != 0 ||
      ::setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes or ACLs";
  }
  const mode_t mode_with_acl = Status(target).st_mode & 07777;
  WriteWhole(target, "new");
  EXPECT_EQ(Contents(target), "new");
  char value[64] = {};
  EXPECT_EQ(::getxattr(target.c_str(), "user.origin", value, sizeof value), 5);
  EXPECT_STREQ(value, "lab 3");
  std::string kept(acl.size() + 16, '\0');
  const ssize_t size =
      ::getxattr(target.c_str(), "system.posix_acl_access", kept.data(), kept.size());
  ASSERT_GE(size, 0);
  kept.resize(static_cast<std::size_t>(size));
  EXPECT_EQ(kept, acl);
  EXPECT_EQ(Status(target).st_mode & 07777, mode_with_acl);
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

// Nothing reaches a file written in place before it is committed.
TEST_F(OutputFileTest, RewrittenFileIsUntouchedUntilCommitted) {
  const fs::path target = directory_ / "t.csv";
  std::ofstream(target) << "old";
  fs::create_hard_link(target, directory_ / "other-name.csv");
  {
    auto opened = OutputFile::Open(Examined(target));
    ASSERT_TRUE(std::holds_alternative<OutputFile>(opened));
    EXPECT_FALSE(std::get<OutputFile>(opened).Write("new rows").has_value());
    EXPECT_EQ(Contents(target), "old");
  }
  EXPECT_EQ(Contents(target), "old");
}

// A descriptor link leads to the open file, however it is spelled; its text
// ("pipe:[N]", "... (deleted)") is never taken for a name.
TEST_F(OutputFileTest, DescriptorLinksLeadToTheOpenFile) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
  const std::string deleted_path = (directory_ / "gone.csv").string();
  const int deleted = ::open(deleted_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(deleted, 0);
  ASSERT_EQ(::unlink(deleted_path.c_str()), 0);
  for (const int descriptor : {pipe_ends[1], deleted}) {
    struct stat open_file {};
    ASSERT_EQ(::fstat(descriptor, &open_file), 0);
    const std::string number = std::to_string(descriptor);
    for (const std::string& spelling : {"/dev/fd/" + number, "/proc/self/fd/" + number,
                                        "/proc/" + std::to_string(::getpid()) + "/fd/" + number}) {
      SCOPED_TRACE(spelling);
      const OutputTarget target = Examined(spelling);
      EXPECT_EQ(target.kind, OutputKind::kInPlace);
      EXPECT_EQ(target.descriptor, descriptor);
      EXPECT_EQ(target.identity, IdentityOf(open_file));
      EXPECT_EQ(OwnDescriptorOf(spelling), descriptor);
    }
  }
  EXPECT_EQ(OwnDescriptorOf((directory_ / "x").string()), std::nullopt);
  EXPECT_TRUE(Names().empty());
  for (const int descriptor : {pipe_ends[0], pipe_ends[1], deleted}) {
    ::close(descriptor);
  }
}

struct RenameCase {
  const char* name;
  RenameFacts facts;
  bool refused;
};

class RenameRule : public ::testing::TestWithParam<RenameCase> {};

// Whether a new file may be renamed over the old one, as the kernel decides:
// in a sticky folder only the file's owner, the folder's owner or a process
// with CAP_FOWNER may; append-only and immutable files and folders refuse
// everyone; so does a folder the process may not write.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenameRule,
    ::testing::Values(
        RenameCase{"PlainFolder", {.folder_owner = 0, .file_owner = 1000, .user = 1000}, false},
        RenameCase{"StickyFolderOthersFile",
                   {.folder_sticky = true, .folder_owner = 0, .file_owner = 1001, .user = 1000},
                   true},
        RenameCase{"StickyFolderOwnFile",
                   {.folder_sticky = true, .folder_owner = 0, .file_owner = 1000, .user = 1000},
                   false},
        RenameCase{"StickyFolderOfItsOwn",
                   {.folder_sticky = true, .folder_owner = 1000, .file_owner = 1001, .user = 1000},
                   false},
        RenameCase{"StickyFolderWithCapFowner",
                   {.folder_sticky = true,
                    .folder_owner = 0,
                    .file_owner = 1001,
                    .user = 1000,
                    .overrides_sticky = true},
                   false},
        RenameCase{"FolderNotWritable", {.folder_writable = false}, true},
        RenameCase{"AppendOnlyFolder", {.folder_append_only = true}, true},
        RenameCase{"ImmutableFile", {.file_immutable = true, .overrides_sticky = true}, true},
        RenameCase{"AppendOnlyFile", {.file_append_only = true}, true}),
    [](const auto& info) { return info.param.name; });

TEST_P(RenameRule, FollowsTheKernel) {
  EXPECT_EQ(WhyRenameIsRefused(GetParam().facts).has_value(), GetParam().refused);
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
                      Unwritable{"Folder", ".", "is a folder, not a file"},
                      Unwritable{"FolderWithSlash", "sub/", "is a folder, not a file"},
                      Unwritable{"MissingFolderWithSlash", "none/",
                                 "not a folder (a file's name cannot end in '/')"},
                      Unwritable{"FileWithSlash", "file/",
                                 "not a folder (a file's name cannot end in '/')"},
                      Unwritable{"UnderAFile", "file/t.csv", "cannot look up: Not a directory"},
                      Unwritable{"LinkLoop", "loop",
                                 "cannot follow the links: Too many levels of symbolic links"}),
    [](const auto& info) { return info.param.name; });

TEST_P(UnwritableTarget, GivesTheReason) {
  fs::create_directories(directory_ / "sub");
  std::ofstream(directory_ / "file") << "x";
  fs::create_symlink("loop", directory_ / "loop");
  const auto before = Names();
  auto examined = ExamineOutput((directory_ / GetParam().path).string());
  ASSERT_TRUE(std::holds_alternative<FileFailure>(examined));
  EXPECT_EQ(std::get<FileFailure>(examined).message, GetParam().reason);
  EXPECT_EQ(Names(), before);
}

}  // namespace
}  // namespace quorvane::files
