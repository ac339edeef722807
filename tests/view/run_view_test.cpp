#include "view/run_view.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "runs/trajectory.h"
#include "runs/utf.h"
#include "simulation/start_run.h"
#include "tests/runs/runs_test_support.h"
#include "tests/simulation/support/hex.h"
#include "tests/simulation/support/recording_pane.h"

namespace quorvane::view {
namespace {

using quorvane::testing::FromHex;

// The run's data as the page holds it: the JSON object of its data script.
nlohmann::json PageData(const std::string& page) {
  const std::string open = "<script type=\"application/json\" id=\"run-data\">";
  const std::size_t begin = page.find(open);
  EXPECT_NE(begin, std::string::npos);
  const std::size_t end = page.find("</script>", begin);
  return nlohmann::json::parse(page.substr(begin + open.size(), end - begin - open.size()));
}

// The fields of `text` that `separator` separates.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string::npos;
       at = text.find(separator, start)) {
    fields.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  fields.push_back(text.substr(start));
  return fields;
}

// A row's blank-separated texts.
std::vector<std::string> Texts(const nlohmann::json& row) {
  return Split(row.get<std::string>(), ' ');
}

class StringSink final : public runs::ByteSink {
 public:
  std::optional<std::string> Write(std::string_view bytes) override {
    text.append(bytes);
    return std::nullopt;
  }
  std::string text;
};

// The golden run that collides: bodies 1 and 2 on the y axis in step 251.
struct CollidedRun {
  Extended constant;
  BodySystem initial;
};
CollidedRun GoldenCollidedRun() {
  for (const nlohmann::json& run : runs::testing::GoldenRuns()) {
    if (run["outcome"] == "collided") {
      BodySystem initial;
      for (std::size_t i = 0; i < 3; ++i) {
        BodyState& body = initial.bodies[i];
        Extended* values[] = {&body.x, &body.y, &body.z, &body.vx, &body.vy, &body.vz};
        for (std::size_t k = 0; k < 6; ++k) {
          *values[k] = FromHex(run["initial"][i][k].get<std::string>());
        }
      }
      return {*AdmitConstant(runs::Utf8ToUtf16(run["constant"].get<std::string>())), initial};
    }
  }
  ADD_FAILURE() << "no collided golden run";
  return {};
}

// The chosen interval keeps the multiples of itself among the steps to at
// most 500, and is 1, 2 or 5 times a power of ten.
TEST(ChooseViewEvery, KeepsAtMostFiveHundredRoundIntervals) {
  const std::pair<std::int64_t, std::int64_t> cases[] = {{1, 1},
                                                         {500, 1},
                                                         {501, 2},
                                                         {1000, 2},
                                                         {1002, 5},
                                                         {2505, 10},
                                                         {10000, 20},
                                                         {10020, 50},
                                                         {1000000, 2000},
                                                         {1002000, 5000},
                                                         {2147483647000, 5000000000}};
  for (const auto& [steps, every] : cases) {
    EXPECT_EQ(ChooseViewEvery(steps), every) << steps;
  }
}

// Every text of the panel is the exact value's: each row's hex texts are the
// exact trajectory's fields at the same step, and the report's texts of the
// first and last rows are the report's lines, with the run's separator.
TEST(RunPage, RowsHoldTheExactTrajectoryAndTheReportsTexts) {
  const Extended constant = *AdmitConstant(u"9.8");
  const BodySystem initial = runs::DrawInitialState(42);
  ViewRows rows(7);
  StringSink csv;
  runs::TrajectoryWriter trajectory(csv, {7, true, true});
  rows.Begin(initial);
  trajectory.Begin(initial);
  struct Both final : StepObserver {
    Both(StepObserver& a, StepObserver& b) : a(a), b(b) {}
    void OnStep(const BodySystem& s, std::int64_t step, Extended clock) override {
      a.OnStep(s, step, clock);
      b.OnStep(s, step, clock);
    }
    StepObserver& a;
    StepObserver& b;
  } both(rows, trajectory);
  const RunRecord record = RecordRun(constant, initial, 2, &both, 7);
  rows.FinishRows(record);
  ASSERT_EQ(trajectory.Finish(record), std::nullopt);

  const nlohmann::json data =
      PageData(RunPage(record, "9.8", 42, rows.rows(), ViewSampling{7, false}, u','));
  std::vector<std::string> lines = runs::testing::Lines(csv.text);
  lines.erase(lines.begin());
  ASSERT_EQ(data["rows"].size(), lines.size());
  ASSERT_EQ(lines.size(), 2000 / 7 + 2);
  for (std::size_t r = 0; r < lines.size(); ++r) {
    const std::vector<std::string> csv_fields = Split(lines[r], ',');
    const std::vector<std::string> texts = Texts(data["rows"][r]);
    ASSERT_EQ(texts.size(), 1 + 2 * 19);
    EXPECT_EQ(texts[0], csv_fields[0]);
    // The page lists each body's position and velocity together; the CSV
    // all positions, then all velocities.
    EXPECT_EQ(texts[2], csv_fields[1]) << "clock, row " << r;
    for (std::size_t body = 0; body < 3; ++body) {
      for (std::size_t k = 0; k < 6; ++k) {
        const std::size_t column = 2 + (k < 3 ? 3 * body + k : 9 + 3 * body + k - 3);
        EXPECT_EQ(texts[2 + 2 * (1 + 6 * body + k)], csv_fields[column]) << "row " << r;
      }
    }
  }

  quorvane::testing::RecordingPane pane;
  WriteReport(pane, record, u',');
  ASSERT_EQ(pane.lines.size(), 33u);
  for (const auto& [row, first_line] :
       {std::pair<std::size_t, std::size_t>{0, 3}, {lines.size() - 1, 20}}) {
    const std::vector<std::string> texts = Texts(data["rows"][row]);
    for (std::size_t body = 0; body < 3; ++body) {
      for (std::size_t axis = 0; axis < 3; ++axis) {
        EXPECT_EQ("  " + texts[1 + 2 * (1 + 6 * body + axis)],
                  quorvane::testing::Utf8(pane.lines[first_line + 5 * body + axis]));
      }
    }
  }
  EXPECT_EQ(data["velocities"], true);
  EXPECT_TRUE(data["collision"].is_null());
  // The drawing's doubles: 9 positions a row, as base64 (4 letters per 3 bytes).
  EXPECT_EQ(data["points"].get<std::string>().size(), (lines.size() * 72 + 2) / 3 * 4);
}

// A collided run's page words the collision as the report states it, marks
// its place, and ends with the last complete step.
TEST(RunPage, CollidedRunIsWordedAndMarked) {
  const CollidedRun run = GoldenCollidedRun();
  ViewRows rows(1);
  rows.Begin(run.initial);
  const RunRecord record = RecordRun(run.constant, run.initial, 1, &rows, rows.every());
  rows.FinishRows(record);
  ASSERT_EQ(record.outcome, RunOutcome::Collided);
  const std::string page =
      RunPage(record, "3", std::nullopt, rows.rows(), ViewSampling{1, false}, u'.');
  const nlohmann::json data = PageData(page);
  EXPECT_EQ(data["collision"]["step"], 251);
  EXPECT_EQ(data["collision"]["text"], "天体碰撞! collided in step 251 (y axis, bodies 1 and 2)");
  EXPECT_EQ(Texts(data["rows"].back())[0], "250");
  EXPECT_EQ(data["rows"].size(), 251u);
  // Bodies 1 and 2 are level on y where the test fired.
  EXPECT_EQ(data["collision"]["bodies"][0][1], data["collision"]["bodies"][1][1]);
  EXPECT_NE(page.find("<h1>Quorvane: G = 3, a given initial state</h1><p class=\"outcome "
                      "collided\">天体碰撞! collided in step 251 (y axis, bodies 1 and 2).</p>"),
            std::string::npos);
  EXPECT_NE(page.find("The page holds 251 of the run&#39;s steps: step 0, every step and step "
                      "250, the last complete one."),
            std::string::npos);
}

// Whatever text the page is given, it stays text: markup in the constant is
// escaped, a separator that JSON or HTML would take for its own stays data.
TEST(RunPage, TextNeverBecomesMarkup) {
  const BodySystem initial = runs::DrawInitialState(7);
  ViewRows rows(100);
  rows.Begin(initial);
  const RunRecord record = RecordRun(*AdmitConstant(u"2"), initial, 1, &rows, 100);
  rows.FinishRows(record);
  for (const char16_t separator : {u'<', u'"', u'\\', u'&'}) {
    const std::string page = RunPage(record, "</script><script>alert(1)</script>\xff", 7,
                                     rows.rows(), ViewSampling{100, false}, separator);
    std::size_t scripts = 0;
    for (std::size_t at = page.find("</script"); at != std::string::npos;
         at = page.find("</script", at + 1)) {
      ++scripts;
    }
    EXPECT_EQ(scripts, 2u) << "the data's and the code's own";
    EXPECT_NE(page.find("<title>Quorvane: G = &lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;"
                        "\xef\xbf\xbd, seed 7</title>"),
              std::string::npos);
    const nlohmann::json data = PageData(page);
    EXPECT_EQ(Texts(data["rows"][0])[1],
              "0" + runs::Utf16ToUtf8(std::u16string(1, separator)) + "00000");
  }
}

// The rows on their own: positions only unless velocities were kept.
TEST(RowsPage, ShowsVelocitiesOnlyWhenKept) {
  std::vector<ViewRow> rows(3);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].step = static_cast<std::int64_t>(10 * i);
    rows[i].system.bodies[0].x = static_cast<Extended>(i);
  }
  for (const bool velocities : {false, true}) {
    const std::string page = RowsPage(rows, velocities, u'.');
    const nlohmann::json data = PageData(page);
    EXPECT_EQ(data["velocities"], velocities);
    EXPECT_EQ(Texts(data["rows"][2]).size(), velocities ? 39u : 21u);
    EXPECT_EQ(Texts(data["rows"][2])[4], "0x8p-2");
    EXPECT_NE(page.find("<title>Quorvane: a trajectory of 3 rows</title>"), std::string::npos);
  }
}

// A framed page is the page itself once the frame's attribute is read.
TEST(FramedPage, HoldsThePageAsItsSourceDocument) {
  const std::string page = "<p class=\"a\">Tom & Jerry's <b>'x'</b></p>";
  const std::string frame = FramedPage(page, "A \"title\"");
  const std::string open = "srcdoc=\"";
  const std::size_t begin = frame.find(open) + open.size();
  const std::size_t end = frame.find('"', begin);
  std::string source = frame.substr(begin, end - begin);
  for (const auto& [entity, character] : {std::pair<std::string, std::string>{"&quot;", "\""},
                                          {"&#39;", "'"},
                                          {"&lt;", "<"},
                                          {"&gt;", ">"},
                                          {"&amp;", "&"}}) {
    for (std::size_t at = source.find(entity); at != std::string::npos;
         at = source.find(entity, at + 1)) {
      source.replace(at, entity.size(), character);
    }
  }
  EXPECT_EQ(source, page);
  EXPECT_EQ(frame.substr(end), "\"></iframe>");
  EXPECT_NE(frame.find("sandbox=\"allow-scripts\" title=\"A &quot;title&quot;\""),
            std::string::npos);
}

}  // namespace
}  // namespace quorvane::view
