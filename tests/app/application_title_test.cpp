#include "app/application_title.h"

#include <gtest/gtest.h>

#include <QString>
#include <ostream>

namespace quorvane {
namespace {

struct TitleCase {
  const char* path;  // UTF-8
  const char* title;
};

void PrintTo(const TitleCase& c, std::ostream* os) {
  *os << '"' << c.path << "\" -> \"" << c.title << '"';
}

class ApplicationTitleTest : public testing::TestWithParam<TitleCase> {};

TEST_P(ApplicationTitleTest, FollowsTheExecutableName) {
  EXPECT_EQ(ApplicationTitle(QString::fromUtf8(GetParam().path)),
            QString::fromUtf8(GetParam().title));
}

// The folder goes, whatever it is called.
INSTANTIATE_TEST_SUITE_P(Folders, ApplicationTitleTest,
                         testing::Values(TitleCase{"quorvane", "quorvane"},
                                         TitleCase{"/usr/bin/quorvane", "quorvane"},
                                         TitleCase{"./quorvane", "quorvane"},
                                         TitleCase{"/opt/Q.App/BIN/Quorvane", "Quorvane"},
                                         TitleCase{"/tmp/", ""}));

// The name is cut before its first dot, however many follow.
INSTANTIATE_TEST_SUITE_P(Dots, ApplicationTitleTest,
                         testing::Values(TitleCase{"ABC.EXE", "Abc"}, TitleCase{"a.b.c", "a"},
                                         TitleCase{"/x/quorvane.tar.gz", "quorvane"},
                                         TitleCase{"quorvane.", "quorvane"}));

// Nothing before the first dot: an empty title.
INSTANTIATE_TEST_SUITE_P(EmptyBeforeTheDot, ApplicationTitleTest,
                         testing::Values(TitleCase{".hidden", ""},
                                         TitleCase{"/usr/bin/.quorvane", ""},
                                         TitleCase{"/opt/..quorvane.EXE", ""},
                                         TitleCase{"/opt/.", ""}));

// Only the first character keeps its case.
INSTANTIATE_TEST_SUITE_P(Case, ApplicationTitleTest,
                         testing::Values(TitleCase{"QUORVANE", "Quorvane"},
                                         TitleCase{"qUORVANE", "quorvane"},
                                         TitleCase{"QuorVane2D", "Quorvane2d"},
                                         TitleCase{"_SIM", "_sim"}));

// Unicode case mapping, whole code points, no locale rules (the Turkish
// dotted I lower-cases as Unicode says, not as the Turkish locale would).
INSTANTIATE_TEST_SUITE_P(NonAscii, ApplicationTitleTest,
                         testing::Values(TitleCase{"/usr/bin/ÉCOLE.bin", "École"},
                                         TitleCase{"ÉCOLE", "École"}, TitleCase{"éCOLE", "école"},
                                         TitleCase{"ΣΟΦΙΑ", "Σοφια"}, TitleCase{"三体.EXE", "三体"},
                                         TitleCase{"𝐀BC", "𝐀bc"},
                                         TitleCase{"D\u0130YARBAKIR", "Di\u0307yarbakir"}));

}  // namespace
}  // namespace quorvane
