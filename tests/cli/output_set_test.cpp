#include "cli/output_set.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "files/posix_files.h"
#include "tests/cli/cli_test_support.h"

namespace quorvane::cli {
namespace {

using testing::DirectoryEntries;
using testing::ReadWholeFile;

// A commit that fails or is stopped part way. Outputs "--first DIR/a.csv"
// and "--second DIR/b.csv" get "new a" and "new b"; `prepare` makes the
// folder beforehand, `meddle` changes it between Open() and Commit().
struct CommitCase {
  const char* name;
  std::function<void(const std::string& dir)> prepare;
  std::function<void(const std::string& dir)> meddle;
  bool out_fails;   // standard output cannot be written
  int stop_signal;  // received before the commit, 0 for none
  int status;
  std::string err;  // a pattern; DIR stands for the folder
  std::vector<std::string> entries;
  std::string a;  // what DIR/a.csv holds afterwards ("" when missing)
};

const CommitCase kCases[] = {
    // Standard output comes first: when it cannot be written, no file
    // changes.
    {"StandardOutputFails",
     [](const std::string& dir) { std::ofstream(dir + "a.csv") << "old a"; },
     [](const std::string&) {},
     true,
     0,
     kExitRefused,
     "quorvane-cli: cannot write to standard output\n",
     {"a.csv"},
     "old a"},
    // A stop before the commit changes nothing and says nothing.
    {"StoppedBeforehand",
     [](const std::string& dir) { std::ofstream(dir + "a.csv") << "old a"; },
     [](const std::string&) {},
     false,
     SIGTERM,
     ExitStatusForSignal(SIGTERM),
     "",
     {"a.csv"},
     "old a"},
    // The second rename fails after the first: the message says that
    // standard output and the first file were written.
    {"SecondRenameRefused",
     [](const std::string&) {},
     [](const std::string& dir) { ::mkdir((dir + "b.csv").c_str(), 0755); },
     false,
     0,
     kExitRefused,
     "quorvane-cli: DIR/b.csv: cannot rename the new file over it: Is a directory \\(already "
     "written: standard output, --first DIR/a.csv\\)\n",
     {"a.csv", "b.csv"},
     "new a"},
    // A file rewritten in place goes before any rename, whatever the order of
    // the options: a failing rename then names it.
    {"RewriteGoesBeforeTheRenames",
     [](const std::string& dir) {
       std::ofstream(dir + "b.csv") << "old b";
       EXPECT_EQ(::link((dir + "b.csv").c_str(), (dir + "b-link.csv").c_str()), 0);
     },
     [](const std::string& dir) { ::mkdir((dir + "a.csv").c_str(), 0755); },
     false,
     0,
     kExitRefused,
     "quorvane-cli: DIR/a.csv: cannot rename the new file over it: Is a directory \\(already "
     "written: standard output, --second DIR/b.csv\\)\n",
     {"a.csv", "b-link.csv", "b.csv"},
     ""},
};

class CommitFailure : public ::testing::TestWithParam<CommitCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, CommitFailure, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

TEST_P(CommitFailure, StatusMessageAndTargets) {
  const CommitCase& row = GetParam();
  const std::string dir = testing::MakeTempDirectory();
  row.prepare(dir);
  OutputSet outputs;
  const std::size_t a = outputs.Add("--first", dir + "a.csv");
  const std::size_t b = outputs.Add("--second", dir + "b.csv");
  std::ostringstream err;
  const CliContext plain;
  ASSERT_EQ(outputs.Examine({}, plain, err), std::nullopt) << err.str();
  ASSERT_EQ(outputs.Open(err), std::nullopt) << err.str();
  ASSERT_FALSE(outputs.file(a).Write("new a").has_value());
  ASSERT_FALSE(outputs.file(b).Write("new b").has_value());
  row.meddle(dir);

  std::ostringstream good_out;
  std::ostream bad_out(nullptr);
  std::ostream& out = row.out_fails ? bad_out : good_out;
  const std::atomic<int> stop{row.stop_signal};
  CliContext context;
  context.stop_signal = &stop;
  EXPECT_EQ(outputs.Commit(out, err, context), row.status);
  EXPECT_TRUE(testing::MatchesInFolder(err.str(), row.err, dir)) << err.str();
  EXPECT_EQ(DirectoryEntries(dir), row.entries);
  struct stat status {};
  if (::stat((dir + "a.csv").c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    EXPECT_EQ(ReadWholeFile(dir + "a.csv"), row.a);
  } else {
    EXPECT_EQ(row.a, "");
  }
}

// An output that is an input, or another output, is refused by identity.
TEST(OutputSet, RefusesAnInputAndTwoNamesOfOneFile) {
  const std::string dir = testing::MakeTempDirectory();
  std::ofstream(dir + "state.txt") << "x";
  ASSERT_EQ(::link((dir + "state.txt").c_str(), (dir + "other.txt").c_str()), 0);
  struct stat state {};
  ASSERT_EQ(::stat((dir + "state.txt").c_str(), &state), 0);
  const InputFile inputs[] = {{"--state", dir + "state.txt", files::IdentityOf(state)}};

  OutputSet as_input;
  as_input.Add("--trajectory", dir + "other.txt");
  std::ostringstream err;
  EXPECT_EQ(as_input.Examine(inputs, {}, err), kExitRefused);
  EXPECT_EQ(err.str(), "quorvane-cli: --trajectory " + dir +
                           "other.txt is the same file as --state " + dir + "state.txt\n");

  OutputSet twice;
  twice.Add("--trajectory", dir + "new.csv");
  twice.Add("--plot", dir + "./new.csv");
  err.str("");
  EXPECT_EQ(twice.Examine({}, {}, err), kExitRefused);
  EXPECT_EQ(err.str(), "quorvane-cli: --plot " + dir +
                           "./new.csv is the same file as --trajectory " + dir + "new.csv\n");
  EXPECT_EQ(DirectoryEntries(dir), (std::vector<std::string>{"other.txt", "state.txt"}));
}

}  // namespace
}  // namespace quorvane::cli
