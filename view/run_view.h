#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runs/trajectory.h"
#include "simulation/body_system.h"
#include "simulation/extended.h"
#include "simulation/start_run.h"

namespace quorvane::view {

// One row of a page: a kept step and the system after it.
struct ViewRow {
  std::int64_t step = 0;
  Extended clock = 0;
  BodySystem system;
};

// Keeps a run's rows for its page, as its observer: the steps that a
// trajectory with the same interval keeps (runs::TrajectoryRows), with their
// positions and velocities.
class ViewRows final : public runs::TrajectoryRows {
 public:
  using TrajectoryRows::TrajectoryRows;
  const std::vector<ViewRow>& rows() const { return rows_; }
  // Makes room for the rows of a run of about `steps` steps, so that keeping
  // them copies none.
  void Reserve(std::int64_t steps) {
    rows_.reserve(static_cast<std::size_t>(std::max<std::int64_t>(steps / every(), 0) + 2));
  }

 private:
  void Keep(std::int64_t step, Extended clock, const BodySystem& system) override {
    rows_.push_back({step, clock, system});
  }
  std::vector<ViewRow> rows_;
};

// The most rows between a run's start and its end that a page holds when its
// interval is chosen for it: about 0.43 MB of page, written in about the
// time the run's CSV trajectory takes.
inline constexpr std::int64_t kChosenRows = 500;

// The interval of a page whose interval is not given, for a run of about
// `steps` steps: the smallest of 1, 2, 5, 10, 20, 50, 100, ... whose rows
// after the start (one every that many steps) number at most kChosenRows.
std::int64_t ChooseViewEvery(std::int64_t steps);

// How the page came by its rows, which it says: every `every`th step, given
// by the user (kGiven) or chosen by ChooseViewEvery (kChosen).
struct ViewSampling {
  std::int64_t every = 1;
  bool chosen = false;
};

// The page of a run: one self-contained HTML file (it loads nothing, and
// its policy lets it load nothing) that shows the bodies in 3D with their
// trails, the axes and the centre of mass, lets the reader turn, zoom and
// play the run, and shows the shown row's step, clock, positions and
// velocities both as the report prints them (FormatCoordinate with
// `decimal_separator`) and as their exact hex-float text (HexText). Every
// text of the panel is written here from the exact values; the page's
// scripts only draw, from double-precision copies of the positions.
//
// `rows` are the run's kept steps in order, as ViewRows keeps them; the page
// says which steps they are (`sampling`, or, when absent, only the first and
// the last). The heading names the constant (`constant_text`), the seed or
// the start the run went on from, and the outcome; a collided run's page
// marks the place of the collision (the pair's midpoint where the test
// fired) and words it as "天体碰撞! collided in step N (A axis, bodies I and
// J)". Text of any bytes is safe in the page: it is escaped, and bytes that
// are not UTF-8 become U+FFFD.
std::string RunPage(const RunRecord& record, std::string_view constant_text,
                    std::optional<std::uint32_t> seed, std::span<const ViewRow> rows,
                    std::optional<ViewSampling> sampling, char16_t decimal_separator);

// The page of rows on their own, without the run they came from: the same
// view, headed by the rows' count and steps; velocities are shown only
// `with_velocities` (otherwise the rows' velocities are not read).
std::string RowsPage(std::span<const ViewRow> rows, bool with_velocities,
                     char16_t decimal_separator);

// A page inside an inline frame (an iframe whose srcdoc holds it), for a
// document that shows several pages, as a notebook does: each runs in a
// frame of its own, so no id, name or script of one meets another's.
std::string FramedPage(std::string_view page, std::string_view title);

}  // namespace quorvane::view
