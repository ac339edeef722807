/*
 * Gives the window's own widgets accessible interfaces. A factory, registered with Qt on the first
 * call of InstallAccessibleInterfaces, recognises each widget by dynamic_cast and returns an
 * adapter for it, or null for any other object so that Qt's own interface serves. Each adapter
 * keeps no state: it reaches its widget through widget() and reads or changes it on every call.
 * The spin field's adapter answers the value, text and editable-text queries through the field's
 * line-edit methods, while the announcer's keeps its hidden widget visible to assistive
 * technology.
 */
#include "ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

#include "ui/announcer.h"
#include "ui/picture_box.h"
#include "ui/spin_field.h"
#include "ui/tbody.h"

namespace quorvane {

namespace {

// Adapter for SpinField, presented as a spin box; interface_cast below is what lets Qt find the
// three extra interfaces it inherits.
class SpinFieldAccessible : public QAccessibleWidget,
                            public QAccessibleValueInterface,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface {
 public:
  explicit SpinFieldAccessible(SpinField* field) : QAccessibleWidget(field, QAccessible::SpinBox) {}

  // The static_casts yield the pointer adjusted to each base inside this object, which a plain
  // cast of this to void* would not give.
  void* interface_cast(QAccessible::InterfaceType type) override {
    switch (type) {
      case QAccessible::ValueInterface:
        return static_cast<QAccessibleValueInterface*>(this);
      case QAccessible::TextInterface:
        return static_cast<QAccessibleTextInterface*>(this);
      case QAccessible::EditableTextInterface:
        return static_cast<QAccessibleEditableTextInterface*>(this);
      default:
        return QAccessibleWidget::interface_cast(type);
    }
  }

  // Editable and selectable text let readers treat the field as a text entry as well as a value.
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.selectableText = true;
    return state;
  }

  // The Value text is the field's text as it stands; the name, description and other kinds come
  // from the base class.
  QString text(QAccessible::Text type) const override {
    if (type == QAccessible::Value) return Field()->text();
    return QAccessibleWidget::text(type);
  }

  // Values.
  QVariant currentValue() const override { return Field()->Value(); }
  // The value is clamped before it is written, so kMaximum + 5 writes kMaximum; a variant that
  // toInt cannot convert gives 0, then clamped.
  void setCurrentValue(const QVariant& value) override {
    Field()->setText(
        QString::number(std::clamp(value.toInt(), SpinField::kMinimum, SpinField::kMaximum)));
  }
  QVariant maximumValue() const override { return SpinField::kMaximum; }
  QVariant minimumValue() const override { return SpinField::kMinimum; }
  QVariant minimumStepSize() const override { return 1; }

  // Actions: a step up or down beside Qt's own.
  QStringList actionNames() const override {
    return QAccessibleWidget::actionNames() << QAccessibleActionInterface::increaseAction()
                                            << QAccessibleActionInterface::decreaseAction();
  }
  // Names other than increase and decrease, such as set-focus, go on to the base class.
  void doAction(const QString& name) override {
    if (name == QAccessibleActionInterface::increaseAction()) {
      Field()->Step(+1);
    } else if (name == QAccessibleActionInterface::decreaseAction()) {
      Field()->Step(-1);
    } else {
      QAccessibleWidget::doAction(name);
    }
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    if (name == QAccessibleActionInterface::increaseAction()) return {QStringLiteral("Up")};
    if (name == QAccessibleActionInterface::decreaseAction()) return {QStringLiteral("Down")};
    return QAccessibleWidget::keyBindingsForAction(name);
  }

  // Text: one selection at most, as the line edit has.
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    // Only index 0 can exist; any other index, or no selection, leaves the empty range 0 to 0.
    if (index != 0 || !Field()->hasSelectedText()) return;
    *start = Field()->selectionStart();
    *end = *start + Field()->selectionLength();
  }
  int selectionCount() const override { return Field()->hasSelectedText() ? 1 : 0; }
  // Routed to index 0, so a new selection replaces the one the line edit holds.
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) Field()->deselect();
  }
  void setSelection(int index, int start, int end) override {
    // Qt passes start and end offsets, the line edit takes a start and a length: selecting 1 to 3
    // passes 1 and 2.
    if (index == 0) Field()->setSelection(start, end - start);
  }
  int cursorPosition() const override { return Field()->cursorPosition(); }
  void setCursorPosition(int position) override { Field()->setCursorPosition(position); }
  QString text(int start, int end) const override {
    const QString text = Field()->text();
    // A negative end means the end of the text; the length is kept at 0 or more, so an end before
    // start gives an empty string.
    if (end < 0) end = static_cast<int>(text.size());
    return text.mid(start, std::max(0, end - start));
  }
  int characterCount() const override { return static_cast<int>(Field()->text().size()); }
  // The character's box on the screen, measured along the text as the field
  // lays it out from its left edge.
  QRect characterRect(int offset) const override {
    const SpinField* field = Field();
    const QString text = field->text();
    // Offsets outside the text give an empty rectangle.
    if (offset < 0 || offset >= text.size()) return {};
    QStyleOptionFrame option;
    option.initFrom(field);
    const QRect contents =
        field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    const QFontMetrics metrics(field->font());
    // The left edge adds the contents rectangle, the left text margin, a fixed 2 pixels and the
    // advance of the text before the offset; for offset 2 of "125" that is the width of "12".
    const int left = contents.left() + field->textMargins().left() + 2 +
                     metrics.horizontalAdvance(text.left(offset));
    const QRect box(left, contents.top(), metrics.horizontalAdvance(text.at(offset)),
                    contents.height());
    // The box is in field coordinates; only its corner is mapped, as the size stays the same on
    // the screen.
    return QRect(field->mapToGlobal(box.topLeft()), box.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    return Field()->cursorPositionAt(Field()->mapFromGlobal(point));
  }
  void scrollToSubstring(int start, int end) override {
    // Setting the cursor scrolls the line edit to show it; end goes first so that the cursor
    // finishes at start.
    Field()->setCursorPosition(end);
    Field()->setCursorPosition(start);
  }
  // No attributes are reported, as one run over the whole text.
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

  // Editing, as a paste does: the key filter does not apply.
  void deleteText(int start, int end) override {
    Field()->setText(Field()->text().remove(start, end - start));
  }
  void insertText(int offset, const QString& text) override {
    Field()->setText(Field()->text().insert(offset, text));
  }
  void replaceText(int start, int end, const QString& text) override {
    Field()->setText(Field()->text().replace(start, end - start, text));
  }

 private:
  // widget() is the SpinField passed to the constructor, so the static_cast holds.
  SpinField* Field() const { return static_cast<SpinField*>(widget()); }
};

class SpinArrowAccessible : public QAccessibleWidget {
 public:
  explicit SpinArrowAccessible(SpinArrow* arrow) : QAccessibleWidget(arrow, QAccessible::Button) {}

  QStringList actionNames() const override { return {QAccessibleActionInterface::pressAction()}; }
  // Press clicks the arrow once; any other name does nothing.
  void doAction(const QString& name) override {
    if (name == QAccessibleActionInterface::pressAction())
      static_cast<SpinArrow*>(widget())->Click();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// Adapter for PictureBox, whose image interface repeats the widget's description, size and
// top-left corner in screen coordinates.
class PictureAccessible : public QAccessibleWidget, public QAccessibleImageInterface {
 public:
  explicit PictureAccessible(PictureBox* picture)
      : QAccessibleWidget(picture, QAccessible::Graphic) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ImageInterface) return static_cast<QAccessibleImageInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString imageDescription() const override { return widget()->accessibleDescription(); }
  QSize imageSize() const override { return widget()->size(); }
  QPoint imagePosition() const override { return widget()->mapToGlobal(QPoint(0, 0)); }
};

// The announcer's widget is never shown; to assistive technology its
// messages are.
class AnnouncerAccessible : public QAccessibleWidget {
 public:
  explicit AnnouncerAccessible(Announcer* announcer)
      : QAccessibleWidget(announcer, QAccessible::Notification) {}

  // The widget is always hidden, so the base state would mark it invisible and readers could skip
  // it.
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.invisible = false;
    return state;
  }
};

// The class name Qt passes is ignored; the casts are tried in this order and the first match picks
// the adapter.
QAccessibleInterface* CreateInterface(const QString&, QObject* object) {
  if (auto* field = dynamic_cast<SpinField*>(object)) return new SpinFieldAccessible(field);
  if (auto* arrow = dynamic_cast<SpinArrow*>(object)) return new SpinArrowAccessible(arrow);
  if (auto* picture = dynamic_cast<PictureBox*>(object)) return new PictureAccessible(picture);
  if (auto* announcer = dynamic_cast<Announcer*>(object)) return new AnnouncerAccessible(announcer);
  // The window needs only the Window role, so the generic adapter serves.
  if (auto* window = dynamic_cast<TTBodyForm*>(object)) {
    return new QAccessibleWidget(window, QAccessible::Window);
  }
  return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() {
  // A function-local static runs its lambda only on the first call, even if two threads make that
  // call at once, so the factory is registered once however often this is called.
  static const bool installed = [] {
    QAccessible::installFactory(&CreateInterface);
    return true;
  }();
  // Casting to void uses the flag so that compilers do not warn it is unused.
  static_cast<void>(installed);
}

}  // namespace quorvane
