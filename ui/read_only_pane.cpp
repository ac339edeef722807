#include "ui/read_only_pane.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace quorvane {

ReadOnlyPane::ReadOnlyPane(ScrollBar vertical_scroll_bar, QWidget* parent)
    : QPlainTextEdit(parent) {
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFocusPolicy(Qt::StrongFocus);
  setTabChangesFocus(true);
  setUndoRedoEnabled(false);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(vertical_scroll_bar == ScrollBar::kVertical ? Qt::ScrollBarAlwaysOn
                                                                         : Qt::ScrollBarAlwaysOff);
}

void ReadOnlyPane::Clear() {
  clear();
  has_lines_ = false;
}

void ReadOnlyPane::AddLine(std::u16string_view text) {
  QScrollBar* const scroll_bar = verticalScrollBar();
  const bool at_bottom = scroll_bar->value() == scroll_bar->maximum();
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  // The first line goes into the empty document's one block; every later line opens its own,
  // so that empty lines are kept as lines.
  if (has_lines_) cursor.insertBlock();
  cursor.insertText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
  has_lines_ = true;
  if (at_bottom) scroll_bar->setValue(scroll_bar->maximum());
}

QStringList ReadOnlyPane::Lines() const {
  QStringList lines;
  if (!has_lines_) return lines;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    lines.append(block.text());
  }
  return lines;
}

}  // namespace quorvane
