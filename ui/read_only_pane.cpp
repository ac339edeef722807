/*
 * Sets up a focusable, read-only, wrapping text pane and implements the OutputPane calls: AddLine
 * appends at the document's end, and Lines reads every block before the trailing empty one.
 */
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

void ReadOnlyPane::Clear() { clear(); }

void ReadOnlyPane::AddLine(std::u16string_view text) {
  QScrollBar* const scroll_bar = verticalScrollBar();
  // Checked before inserting: only a view already scrolled to the end follows the new line, so a
  // user reading higher up is not pulled down.
  const bool at_bottom = scroll_bar->value() == scroll_bar->maximum();
  // The document always ends with an empty block: each line goes into it and
  // is closed by a line break, which opens the next one.
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
  cursor.insertBlock();
  if (at_bottom) scroll_bar->setValue(scroll_bar->maximum());
}

QStringList ReadOnlyPane::Lines() const {
  QStringList lines;
  // Stops before lastBlock, the empty block AddLine always leaves open; after Clear the document
  // holds only that block, so the list is empty.
  for (QTextBlock block = document()->begin(); block != document()->lastBlock();
       block = block.next()) {
    lines.append(block.text());
  }
  return lines;
}

}  // namespace quorvane
