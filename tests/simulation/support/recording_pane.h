#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "simulation/start_run.h"

namespace quorvane::testing {

// An output pane and notice sink that keep what they are given.
class RecordingPane : public OutputPane, public NoticeSink {
 public:
  void Clear() override { lines.clear(); }
  void AddLine(std::u16string_view text) override { lines.emplace_back(text); }
  void ShowNotice(std::u16string_view text) override { notices.emplace_back(text); }

  std::vector<std::u16string> lines;
  std::vector<std::u16string> notices;
};

// UTF-8 view of UTF-16 test text, for readable failure messages.
std::string Utf8(std::u16string_view text);

}  // namespace quorvane::testing
