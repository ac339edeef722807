#include "view/run_view.h"

#include <bit>
#include <charconv>
#include <future>
#include <thread>

#include "runs/run_start.h"
#include "runs/utf.h"
#include "simulation/coordinate_format.h"
#include "simulation/real_text.h"
#include "simulation/stepping.h"
#include "view/page_assets.h"

namespace quorvane::view {
namespace {

// A row's texts are separated by blanks, which no report text holds: the
// decimal separator is never white space.
constexpr char kTextSeparator = ' ';

std::string Number(std::int64_t n) { return std::to_string(n); }

// "1,002": a count as prose writes it.
std::string Count(std::int64_t n) {
  std::string digits = std::to_string(n);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), 1, ',');
  }
  return digits;
}

// "every step", "every 2nd step", "every 10th step".
std::string EveryText(std::int64_t every) {
  if (every == 1) {
    return "every step";
  }
  const std::int64_t last_two = every % 100;
  const char* suffix = "th";
  if (last_two < 11 || last_two > 13) {
    suffix = every % 10 == 1 ? "st" : every % 10 == 2 ? "nd" : every % 10 == 3 ? "rd" : "th";
  }
  return "every " + Number(every) + suffix + " step";
}

// Text as HTML character data or an attribute's value; bytes that are not
// UTF-8 become U+FFFD.
void AppendHtml(std::string& out, std::string_view text) {
  for (const char c : runs::Utf16ToUtf8(runs::Utf8ToUtf16(text))) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

// Text (UTF-8) as a JSON string that is also safe inside a script element:
// no "<", ">" or "&" (so no "</script>" or "<!--"), and no line or paragraph
// separator.
void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;  // where the bytes not yet appended begin
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool line_break = c == 0xe2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
                            (text[i + 2] == '\xa8' || text[i + 2] == '\xa9');
    if (c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&' && !line_break) {
      continue;
    }
    out.append(text.substr(plain, i - plain));
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (line_break) {
      out += text[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
    plain = i + 1;
  }
  out.append(text.substr(plain));
  out += '"';
}

void AppendBase64(std::string& out, const std::vector<unsigned char>& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    out += kDigits[group >> 18];
    out += kDigits[(group >> 12) & 63];
    out += kDigits[(group >> 6) & 63];
    out += kDigits[group & 63];
  }
  if (const std::size_t left = bytes.size() - i; left > 0) {
    const std::uint32_t group = bytes[i] << 16 | (left == 2 ? bytes[i + 1] << 8 : 0);
    out += kDigits[group >> 18];
    out += kDigits[(group >> 12) & 63];
    out += left == 2 ? kDigits[(group >> 6) & 63] : '=';
    out += '=';
  }
}

// A double as its 8 bytes, least significant first, as the page's
// DataView reads them.
void AppendDouble(std::vector<unsigned char>& out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) {
    out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
  }
}

// A double as JSON: its shortest text, which reads back to it; null for
// what JSON cannot hold.
void AppendJsonNumber(std::string& out, double value) {
  if (value != value || value - value != 0) {
    out += "null";
    return;
  }
  char text[32];
  out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// What the rows' texts are written with: the decimal separator as it
// stands in a JSON string.
struct RowWriter {
  char16_t separator;
  std::string separator_json;  // its UTF-8, escaped as AppendJsonString escapes it
  bool with_velocities;

  // " REPORT HEX": the value as the report prints it and exactly. The
  // report's text is ASCII ("-", digits, "inf", "nan") but for the
  // separator.
  void AppendValue(std::string& out, Extended value) const {
    out += kTextSeparator;
    for (const char16_t c : FormatCoordinate(value, separator)) {
      if (c == separator) {
        out += separator_json;
      } else {
        out += static_cast<char>(c);
      }
    }
    out += kTextSeparator;
    char hex[kMaxRealTextSize];
    out.append(hex, WriteHexText(value, hex));
  }

  // A row as a JSON string: "STEP", then the clock, the positions (and
  // velocities) of bodies 1 to 3 as " REPORT HEX" each.
  void AppendRow(std::string& out, const ViewRow& row) const {
    out += '"';
    out += Number(row.step);
    AppendValue(out, row.clock);
    for (const BodyState& body : row.system.bodies) {
      for (const Extended value : {body.x, body.y, body.z}) {
        AppendValue(out, value);
      }
      if (with_velocities) {
        for (const Extended value : {body.vx, body.vy, body.vz}) {
          AppendValue(out, value);
        }
      }
    }
    out += '"';
  }
};

// The rows' texts, the JSON list "rows". Most of a page's making is the
// report's texts (FormatCoordinate), so a page of many rows has the later
// half of its rows written on a second thread meanwhile.
void AppendRowTexts(std::string& out, std::span<const ViewRow> rows, bool with_velocities,
                    char16_t decimal_separator) {
  std::string separator_json;
  AppendJsonString(separator_json, runs::Utf16ToUtf8(std::u16string(1, decimal_separator)));
  const RowWriter writer{decimal_separator, separator_json.substr(1, separator_json.size() - 2),
                         with_velocities};
  const auto append_rows = [&writer](std::string& text, std::span<const ViewRow> part) {
    for (const ViewRow& row : part) {
      text += ',';
      writer.AppendRow(text, row);
    }
  };
  constexpr std::size_t kRowsForTwoThreads = 256;
  const std::size_t half =
      rows.size() >= kRowsForTwoThreads && std::thread::hardware_concurrency() > 1 ? rows.size() / 2
                                                                                   : rows.size();
  std::future<std::string> later;
  if (half < rows.size()) {
    later = std::async(std::launch::async, [&append_rows, rest = rows.subspan(half)] {
      std::string text;
      text.reserve(rest.size() * 900);
      append_rows(text, rest);
      return text;
    });
  }
  const std::size_t start = out.size();
  append_rows(out, rows.first(half));
  if (later.valid()) {
    out += later.get();
  }
  // The list opens where the first row's comma went.
  if (out.size() > start) {
    out[start] = '[';
  } else {
    out += '[';
  }
  out += ']';
}

// The positions of every row for the drawing, x1 y1 z1 ... z3 per row as
// doubles.
void AppendPoints(std::string& out, std::span<const ViewRow> rows) {
  std::vector<unsigned char> bytes;
  bytes.reserve(rows.size() * 9 * 8);
  for (const ViewRow& row : rows) {
    for (const BodyState& body : row.system.bodies) {
      AppendDouble(bytes, ToDouble(body.x));
      AppendDouble(bytes, ToDouble(body.y));
      AppendDouble(bytes, ToDouble(body.z));
    }
  }
  out += '"';
  AppendBase64(out, bytes);
  out += '"';
}

// Where a run collided and how the page words it.
struct CollisionMark {
  std::int64_t step = 0;
  std::string text;
  // The two bodies where the test fired, and their midpoint.
  double bodies[2][3] = {};
  double place[3] = {};
};

// What a page holds besides its rows.
struct PageContent {
  std::string title;   // plain text
  std::string header;  // HTML
  bool with_velocities = true;
  std::optional<CollisionMark> collision;
};

std::string Page(const PageContent& content, std::span<const ViewRow> rows,
                 char16_t decimal_separator) {
  const auto& pieces = detail::kPagePieces;
  std::string page;
  page.reserve(pieces[0].size() + pieces[1].size() + pieces[2].size() + pieces[3].size() +
               content.header.size() + 2 * content.title.size() + 64 + rows.size() * 900);
  page += pieces[0];
  AppendHtml(page, content.title);
  page += pieces[1];
  page += content.header;
  page += pieces[2];
  page += "{\"velocities\":";
  page += content.with_velocities ? "true" : "false";
  page += ",\"collision\":";
  if (const std::optional<CollisionMark>& collision = content.collision) {
    page += "{\"step\":" + Number(collision->step) + ",\"text\":";
    AppendJsonString(page, collision->text);
    const auto append_point = [&page](const double(&point)[3]) {
      page += '[';
      for (int axis = 0; axis < 3; ++axis) {
        page += axis > 0 ? "," : "";
        AppendJsonNumber(page, point[axis]);
      }
      page += ']';
    };
    page += ",\"place\":";
    append_point(collision->place);
    page += ",\"bodies\":[";
    append_point(collision->bodies[0]);
    page += ',';
    append_point(collision->bodies[1]);
    page += "]}";
  } else {
    page += "null";
  }
  page += ",\"rows\":";
  AppendRowTexts(page, rows, content.with_velocities, decimal_separator);
  page += ",\"points\":";
  AppendPoints(page, rows);
  page += '}';
  page += pieces[3];
  return page;
}

// "The page holds 1,002 of the run's steps: step 0, every 10th step and step
// 10000." (and why, for a chosen interval).
std::string SamplingText(std::span<const ViewRow> rows, std::optional<ViewSampling> sampling,
                         bool collided) {
  if (rows.empty()) {
    return "The page holds none of the run's steps.";
  }
  std::string text =
      "The page holds " + Count(static_cast<std::int64_t>(rows.size())) + " of the run's steps: ";
  const std::int64_t first = rows.front().step;
  const std::int64_t last = rows.back().step;
  std::string last_text = "step " + Number(last);
  if (collided) {
    last_text += ", the last complete one";
  }
  if (rows.size() == 1) {
    text += "step " + Number(first);
  } else if (rows.size() == 2) {
    text += "step " + Number(first) + " and " + last_text;
  } else if (sampling) {
    text += "step " + Number(first) + ", " + EveryText(sampling->every) + " and " + last_text;
  } else {
    text += "from step " + Number(first) + " to " + last_text;
  }
  text += '.';
  if (sampling && sampling->chosen && rows.size() > 2) {
    text += " The interval is chosen to keep the page small.";
  }
  return text;
}

std::string Paragraph(std::string_view css_class, std::string_view text) {
  std::string html = "<p class=\"" + std::string(css_class) + "\">";
  AppendHtml(html, text);
  return html + "</p>";
}

}  // namespace

std::int64_t ChooseViewEvery(std::int64_t steps) {
  for (std::int64_t scale = 1;; scale *= 10) {
    for (const std::int64_t every : {scale, 2 * scale, 5 * scale}) {
      if (steps / every <= kChosenRows) {
        return every;
      }
    }
  }
}

std::string RunPage(const RunRecord& record, std::string_view constant_text,
                    std::optional<std::uint32_t> seed, std::span<const ViewRow> rows,
                    std::optional<ViewSampling> sampling, char16_t decimal_separator) {
  PageContent content;
  content.title = "Quorvane: G = " + std::string(constant_text) + ", ";
  if (seed) {
    content.title += "seed " + Number(*seed);
  } else if (record.start.steps > 0) {
    content.title += "going on from step " + Number(record.start.steps);
  } else {
    content.title += "a given initial state";
  }
  const bool collided = record.outcome == RunOutcome::Collided && record.trace.collision;
  std::string outcome;
  if (collided) {
    const Collision& collision = *record.trace.collision;
    const auto [i, j] = PairBodies(collision.pair);
    CollisionMark& mark = content.collision.emplace();
    mark.step = record.trace.steps;
    mark.text = runs::Utf16ToUtf8(kCollisionNotice) + " " + runs::CollisionText(record.trace);
    // Where the test fired: the axes before the collision's axis had moved
    // in the colliding step, the others had not (the run's final system).
    for (int k = 0; k < 2; ++k) {
      const BodyState& body = record.final.bodies[static_cast<std::size_t>((k == 0 ? i : j) - 1)];
      mark.bodies[k][0] = ToDouble(body.x);
      mark.bodies[k][1] = ToDouble(body.y);
      mark.bodies[k][2] = ToDouble(body.z);
    }
    for (int axis = 0; axis < 3; ++axis) {
      mark.place[axis] = (mark.bodies[0][axis] + mark.bodies[1][axis]) / 2;
    }
    outcome = mark.text + ".";
  } else {
    outcome = "Finished after " + Number(record.trace.steps) + " steps, at clock " +
              ShortestText(record.trace.clock) + ".";
  }
  std::string html = "<h1>";
  AppendHtml(html, content.title);
  html += "</h1>";
  html += Paragraph(collided ? "outcome collided" : "outcome", outcome);
  html += Paragraph("sampling", SamplingText(rows, sampling, collided));
  content.header = std::move(html);
  return Page(content, rows, decimal_separator);
}

std::string RowsPage(std::span<const ViewRow> rows, bool with_velocities,
                     char16_t decimal_separator) {
  PageContent content;
  content.with_velocities = with_velocities;
  content.title = "Quorvane: a trajectory of " + Count(static_cast<std::int64_t>(rows.size())) +
                  (rows.size() == 1 ? " row" : " rows");
  std::string what = rows.empty()
                         ? std::string("No steps")
                         : "Steps " + Number(rows.front().step) + " to " + Number(rows.back().step);
  what += with_velocities ? "; positions and velocities."
                          : "; positions only (the trajectory kept no velocities).";
  std::string html = "<h1>";
  AppendHtml(html, content.title);
  html += "</h1>" + Paragraph("sampling", what);
  content.header = std::move(html);
  return Page(content, rows, decimal_separator);
}

std::string FramedPage(std::string_view page, std::string_view title) {
  std::string html = "<iframe class=\"quorvane-view\" sandbox=\"allow-scripts\" title=\"";
  AppendHtml(html, title);
  html += "\" style=\"width: 100%; height: 640px; border: 1px solid #ddd;\" srcdoc=\"";
  html.reserve(html.size() + page.size() + page.size() / 8 + 16);
  AppendHtml(html, page);
  html += "\"></iframe>";
  return html;
}

}  // namespace quorvane::view
