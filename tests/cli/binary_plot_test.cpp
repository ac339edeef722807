// The built program draws the plots it is asked for, with its own plot module.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QXmlStreamReader>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/cli_test_support.h"

namespace quorvane::cli {
namespace {

using testing::RunBinary;
using testing::WriteTempFile;

// The program loads its plot module by itself and writes the file.
TEST(QuorvaneCliPlot, WritesThePngItIsAskedFor) {
  const std::string path = WriteTempFile("") + ".png";
  const testing::ProcessResult run =
      RunBinary({"--seed", "42", "--plot", path, "--plot-size", "640x300"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const QImage image(QString::fromStdString(path), "PNG");
  EXPECT_EQ(image.size(), QSize(640, 300));
  std::remove(path.c_str());
}

// The picture is the same bytes whatever Qt's scaling variables say, and
// "-" with --plot-format sends those bytes to standard output.
TEST(QuorvaneCliPlot, BytesDoNotDependOnQtsScaling) {
  const std::string dir = testing::MakeTempDirectory();
  for (const char* format : {"png", "svg"}) {
    SCOPED_TRACE(format);
    const std::vector<std::string> args = {"--seed", "42", "--plot-size", "640x300"};
    const auto plot = [&](const std::string& file, const std::string& variable) {
      std::vector<std::string> with_file = args;
      with_file.insert(with_file.end(), {"--plot", file, "--plot-format", format});
      std::vector<std::string> environment = {"LC_ALL=C"};
      if (!variable.empty()) {
        environment.push_back(variable);
      }
      return RunBinary(with_file, environment);
    };
    const std::string reference = dir + "reference." + format;
    ASSERT_EQ(plot(reference, "").status, 0);
    const std::string expected = testing::ReadWholeFile(reference);
    for (const char* variable :
         {"QT_SCALE_FACTOR=2", "QT_FONT_DPI=200", "QT_SCREEN_SCALE_FACTORS=1.5",
          "QT_ENABLE_HIGHDPI_SCALING=0", "QT_USE_PHYSICAL_DPI=1"}) {
      SCOPED_TRACE(variable);
      const std::string scaled = dir + "scaled." + format;
      EXPECT_EQ(plot(scaled, variable).status, 0);
      EXPECT_TRUE(testing::ReadWholeFile(scaled) == expected);
    }
    const testing::ProcessResult to_out = plot("-", "");
    EXPECT_EQ(to_out.status, 0) << to_out.err;
    EXPECT_TRUE(to_out.out == expected) << to_out.out.size() << " bytes";
  }
}

struct HostileName {
  const char* name;
  std::string file_name;    // of the state file
  std::string description;  // how the SVG's description ends the file's name
};

class HostileStateFileName : public ::testing::TestWithParam<HostileName> {};

// Names that XML must escape, or cannot hold at all, reach the SVG's text as
// characters: the file reads back with an XML parser.
INSTANTIATE_TEST_SUITE_P(
    Names, HostileStateFileName,
    ::testing::Values(HostileName{"Ampersand", "R&D.txt", "R&D.txt"},
                      HostileName{"Markup", "<svg onload=x>.txt", "<svg onload=x>.txt"},
                      HostileName{"Quotes", "\"it's\".txt", "\"it's\".txt"},
                      HostileName{"CdataEnd", "]]>.txt", "]]>.txt"},
                      HostileName{"Noncharacter", "\xEF\xBF\xBF.txt", "\xEF\xBF\xBD.txt"},
                      HostileName{"Escape", "\x1B[31m.txt", "/\\x1b[31m.txt'"}),
    [](const auto& info) { return info.param.name; });

TEST_P(HostileStateFileName, SvgReadsBackAsXml) {
  const std::string dir = testing::MakeTempDirectory();
  const std::string state = dir + GetParam().file_name;
  std::ofstream(state) << "1 2 3 0 0 0\n4 5 6 0 0 0\n7 8 9 1 0 0\n";
  const testing::ProcessResult run = RunBinary({"--state", state, "--plot", dir + "p.svg"});
  ASSERT_EQ(run.status, 0) << run.err;

  QXmlStreamReader xml(QByteArray::fromStdString(testing::ReadWholeFile(dir + "p.svg")));
  QString description;
  int texts = 0;
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement) {
      if (xml.name() == QStringLiteral("desc")) {
        description = xml.readElementText();
      } else if (xml.name() == QStringLiteral("text")) {
        ++texts;
      }
    }
  }
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line "
                               << xml.lineNumber();
  const std::string expected = GetParam().description + "   finished after 1000 steps";
  EXPECT_NE(description.toStdString().find(expected), std::string::npos)
      << description.toStdString();
  EXPECT_GT(texts, 10);
}

}  // namespace
}  // namespace quorvane::cli
