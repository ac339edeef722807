#pragma once

#include <QPlainTextEdit>
#include <string_view>

#include "simulation/start_run.h"

namespace quorvane {

// A multi-line text pane that the user cannot edit but can focus, select in
// with the mouse and the keyboard, and copy from. Lines wrap at word
// boundaries (anywhere inside a run of CJK text or an over-long word); Tab and
// Shift+Tab leave the pane. As an OutputPane, each AddLine appends one line
// ending with a line break, so the pane's text (and a copy of all of it) ends
// with one too.
class ReadOnlyPane : public QPlainTextEdit, public OutputPane {
 public:
  // `vertical_scroll_bar` chooses between a permanent vertical scroll bar and
  // none; there is never a horizontal one.
  enum class ScrollBar { kNone, kVertical };

  explicit ReadOnlyPane(ScrollBar vertical_scroll_bar, QWidget* parent = nullptr);

  void Clear() override;
  void AddLine(std::u16string_view text) override;

  // The pane's lines, top to bottom; none after Clear.
  QStringList Lines() const;
};

}  // namespace quorvane
